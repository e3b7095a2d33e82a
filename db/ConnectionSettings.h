#pragma once

#include <cstdint>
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
    std::string pluginPath;  // directory of the client library's authentication plug-ins
    // TLS verification: when a CA file or directory is given the server's certificate is verified.
    std::string sslCa;
    std::string sslCaPath;
    // Local socket instead of TCP (test set-ups and local servers); empty uses host and port.
    std::string unixSocket;
};

}  // namespace dbc
