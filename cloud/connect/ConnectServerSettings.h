#pragma once

#include <optional>
#include <string>

#include "common/utils/ConfiguredFile.h"

namespace utils
{
class CredentialsStore;
}
class IReporting;
namespace utils
{
class ConfigurationManager;
}

namespace vq::server::connect_integration
{

// What the client's certificate is asked for (ServerKorvanConnectGrpc.clientVerification).
enum class ClientVerification : int
{
    NotRequested = 0,
    NotRequired = 1,
    DoNotVerify = 2,
    Verify = 3,
};

// The settings of the connect API's gRPC server, section ServerKorvanConnectGrpc.
struct ConnectServerSettings
{
    // "host:port" as the gRPC library takes it, an IPv6 host in brackets.
    std::string listenAddress = "127.0.0.1:8677";
    // The host names this machine only (127.0.0.0/8, ::1, localhost).
    bool loopback = true;
    bool useTls = true;
    // Plain text on an address that is not loopback carries the callers' bearer tokens in clear: the host
    // refuses it unless the operator says so (ServerKorvanConnectGrpc.AllowPlainTextFromRemoteHosts).
    bool allowPlainTextFromRemoteHosts = false;
    bool disableJwtAuthentication = false;
    ClientVerification clientVerification = ClientVerification::NotRequested;
    // The server's PKCS#12 container: CertificateFile, else the web console's Server.CertificateFileForWeb.
    std::optional<utils::ConfiguredFile> certificate;
    // Never logged.
    std::string certificatePassword;
};

// Reads the section; a value that cannot be used is reported (Error for addrUri, Info for
// clientVerification) and its default used. The passwords come from the credential store first (credentials
// may be null), then from the configuration.
ConnectServerSettings readConnectServerSettings(const utils::ConfigurationManager& configuration,
                                                utils::CredentialsStore* credentials, IReporting& reporting);

// The listening address, TLS choice and loopback flag of an addrUri text: scheme "http" and "ws" serve
// plain text, every other scheme TLS; a missing port is 8677. Nothing for a text that is no absolute URI
// with a host.
struct ListenAddress
{
    std::string address;
    bool useTls = true;
    bool loopback = true;
};
std::optional<ListenAddress> parseListenUri(const std::string& text);

}  // namespace vq::server::connect_integration
