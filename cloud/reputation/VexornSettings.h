#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cloudutils
{

// Process-wide settings of the reputation protocol layer. The client factory writes them before the
// first query; queries only read them.

// The service host used when no private server is set: a reserved name that resolves nowhere, so that
// nothing is sent anywhere until the deployment names the service's host (RepunetConnection.ServerName).
inline constexpr const char* kVexornDefaultHost = "query.repun1.example";

// A private server's host name (cut to 255 bytes); empty clears it.
void vexornSetCustomServerName(const std::string& name);
std::string vexornCustomServerName();
// A private server's 32-byte Ed25519 public key; empty input clears it. False for any other length.
bool vexornSetCustomServerKey(const std::uint8_t* key, std::size_t length);
std::optional<std::array<std::uint8_t, 32>> vexornCustomServerKey();
// The key replies are verified with: the private server's when set, else the built-in one.
std::array<std::uint8_t, 32> vexornVerificationKey();

void vexornSetSslEnabled(bool enabled);
bool vexornIsSslEnabled();

// The service host when no private server is set (the built-in host unless configured otherwise), and
// a port that replaces 80 and 443 (0 keeps them).
void vexornSetDefaultServer(const std::string& host, std::uint16_t port);
std::string vexornDefaultServer();
std::uint16_t vexornServerPort();

// The newest server time accepted from a reply (seconds since 1970), 0 when none yet.
std::int64_t vexornRememberedServerTime();
void vexornRememberServerTime(std::int64_t seconds);

// Back to the state of a new process.
void vexornResetSettings();

// Decoding of a reply item's bytes.
std::uint32_t vexornAgeDays(std::uint8_t value);
std::uint32_t vexornReputation(std::uint8_t value);
std::uint64_t vexornVolume(std::uint8_t value);

}  // namespace cloudutils
