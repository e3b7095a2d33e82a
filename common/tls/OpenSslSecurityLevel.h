#pragma once

#include <optional>

#include <openssl/ssl.h>

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace cert
{

// Bit of the setting's value that lets SHA-1 certificate signatures through with a warning; the low ten
// bits are OpenSSL's security level.
inline constexpr int kWeakSignatureWarningBit = 0x400;
inline constexpr int kSecurityLevelMask = 0x3FF;

// Common.OpenSslSecurityLevel: "Level0".."Level5", "Level1WithSha1" (or "0.5"), "Level2WithSha1" in any
// case, or one of their numbers. Nothing when the setting is absent, does not match, or asks for
// OpenSSL's default ("DefaultLevel").
std::optional<int> getOpenSslSecurityLevel(const utils::ConfigurationManager* configuration);

// The set-up step of every TLS context the server creates, before the context is used. It also raises
// the context's lowest protocol version to TLS 1.2.
void applyOpenSslSecurityLevel(SSL_CTX* context, const utils::ConfigurationManager* configuration);
// The same with the setting's value given. Nothing keeps OpenSSL's default level; level 0 is applied
// with a warning in `reporting` and a notification to the current security notification handler.
void applyOpenSslSecurityLevel(SSL_CTX* context, std::optional<int> value, IReporting& reporting);

}  // namespace cert
