#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dbc
{

// One record for both back ends; each reads only its own fields. The password is never logged.
struct ConnectionSettings
{
    std::string host;
    std::string database;
    std::string user;
    std::string password;
    std::uint16_t port = 0;  // 0: the driver's default
    // Microsoft SQL Server
    std::string driver;
    bool useWindowsAuthentication = false;
    // MySQL
    std::uint32_t groupConcatMaxLen = 256000;  // 0 leaves the server's value
    bool useSsl = false;
    // Directory of the client library's authentication plug-ins: empty for the library's own, else absolute.
    std::string pluginPath;
    // TLS: the server's certificate must chain to this CA file or directory (the machine's roots when
    // neither is set) and name the host.
    std::string sslCa;
    std::string sslCaPath;
    // Local socket instead of TCP (test set-ups and local servers); empty uses host and port.
    std::string unixSocket;
    // How long connecting, a read or a write may wait on the server, in whole seconds; 0: the library's own. A server
    // that stops answering without closing (frozen, or cut off by the network) is then a lost connection
    // for the retry policy. Threads that answer agents use their own, short one (FailFast).
    std::uint32_t readTimeoutSeconds = 0;
};

// Why a MySQL plug-in directory cannot be used, or nothing: only the library's own (empty) or an
// absolute path can be, since a relative one would load code from wherever the process runs.
std::optional<std::string> mySqlPluginPathError(const std::string& path);

}  // namespace dbc
