#pragma once

#include <cstdint>
#include <string>

class ConfigurationManager;

// The address under which this server is reached from outside.
struct ServerPublicAddress
{
    bool https = true;
    std::string hostName;
    std::uint16_t port = 0;
};

// Server.PublicHttps, Server.PublicPort (default `defaultPort`) and Server.PublicHostname, else the computer's
// fully qualified name, else "localhost".
ServerPublicAddress readServerPublicAddress(const ConfigurationManager& configuration, std::uint16_t defaultPort);
