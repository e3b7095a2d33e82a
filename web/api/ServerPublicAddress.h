#pragma once

#include <cstdint>
#include <string>

namespace utils
{
class ConfigurationManager;
}

namespace api_helper
{

// The address under which the server is reached from outside, as configured: Server.PublicHttps
// (default true), Server.PublicHostname (default this computer's fully qualified name, else
// "localhost") and Server.PublicPort (default the caller's port).
struct ServerPublicAddress
{
    bool https = true;
    std::uint16_t port = 0;
    std::string hostname;
};

ServerPublicAddress readServerPublicAddress(const utils::ConfigurationManager& configuration,
                                            std::uint16_t defaultPort);

}  // namespace api_helper
