#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace utils
{
class ConfigurationManager;
}

namespace remote_syslog
{

// Where and how the audit trail goes to the customer's syslog server; read once at start-up.
struct RemoteSyslogSettings
{
    std::string address;                      // Server.RemoteSyslogServerAddress
    std::uint16_t port = 0;                   // Server.RemoteSyslogServerDataPort
    bool useSecureConnection = false;         // Server.RemoteSyslogServerUseSecureConnection
    std::optional<std::string> caStorePath;   // Server.RemoteSyslogServerCaStorePath; absent when empty
    std::string certificateAuthority;         // PEM text of CA certificates (the setting holds it in Base64)
    std::optional<int> openSslSecurityLevel;  // Common.OpenSslSecurityLevel; absent keeps OpenSSL's default
};

// The settings, or nothing when the address is empty or the port is not set. A certificate authority
// that is not Base64 throws base64::decode_error.
std::optional<RemoteSyslogSettings> readRemoteSyslogSettings(const utils::ConfigurationManager& configuration);

// The server identity (TalisoServer.VqUuid, else Server.DatabaseId) as a UUID, with or without braces;
// nothing when it is absent, not a UUID or the nil UUID.
std::optional<boost::uuids::uuid> readSyslogServerIdentity(const utils::ConfigurationManager& configuration);

}  // namespace remote_syslog
