#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/utils/ConfiguredFile.h"
#include "common/utils/Ticks.h"

namespace web
{

// What every listener is built from. threadCount is asked again at each thread maintenance, so a
// changed setting takes effect without a restart.
struct ListenerConfiguration
{
    std::function<std::uint32_t()> threadCount;
    std::uint16_t port = 0;
    std::uint64_t connectionTimeout = 90;              // seconds
    std::uint64_t connectionBufferMaxSize = 67108864;  // largest request body, bytes
    bool connectionLogging = false;
    utils::Ticks maintainPeriod{60 * utils::kTicksPerSecond};
    // The local IP address (IPv4 or IPv6 text) to listen on; empty: every interface.
    std::string bindAddress;
    std::uint64_t requestLineMaxSize = 8192;    // bytes, CR LF included; longer lines get 414
    std::uint64_t requestHeadMaxSize = 65536;   // bytes of the whole head; larger heads get 431
    std::uint64_t requestHeaderMaxCount = 100;  // header fields; more get 431
    // Memory that the bodies still coming in on the listener's connections may hold together; past it
    // bodies get 503.
    std::uint64_t requestBodiesMaxMemory = 268435456;
    // Connections the listener keeps open at once; past it a new one is closed as soon as it is accepted,
    // so that clients cannot take every descriptor of the process.
    std::uint64_t maxConnections = 20000;
    // The threads that run the sockets; 0: one a usable processor, at most threadCount at start.
    std::uint32_t socketThreadCount = 0;
};

inline constexpr const char* kDefaultListenerCipherList =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-SHA384:ECDHE-ECDSA-AES128-SHA256";

// The key exchanges a TLS listener agrees to: the two with OpenSSL's fast constant-time arithmetic, which every
// TLS 1.3 client offers (P-256 is mandatory). A client that sends its key share for P-384 or P-521 first is asked
// again for one of these: the curves of generic arithmetic cost the server some 2 ms of each connection, and an
// agent reconnects for every status poll.
inline constexpr const char* kDefaultListenerKeyExchangeGroups = "X25519:P-256";

// A TLS listener adds its certificate (a PKCS#12 file and its password) and its TLS choices.
struct SecureListenerConfiguration : ListenerConfiguration
{
    std::string certificatePassword;
    utils::ConfiguredFile certificate;
    std::optional<std::string> dhParamsFile;  // PEM file of Diffie-Hellman parameters
    std::string cipherList = kDefaultListenerCipherList;
    std::string keyExchangeGroups = kDefaultListenerKeyExchangeGroups;
    // Directory of CA certificates trusted for clients' certificates; empty: no client certificates.
    std::string clientCaStorePath;
    // Common.OpenSslSecurityLevel as read (low ten bits the level, 0x400 the weak-signature warning);
    // nothing keeps OpenSSL's default level.
    std::optional<int> openSslSecurityLevel;
};

}  // namespace web
