/*
 * Works out the scheme, port and host name of the public address from configuration, with
 * fallbacks that keep the host name from ever being empty.
 */
#include "console/connector/ServerPublicAddress.h"

#include "common/config/ConfigurationManager.h"
#include "common/system/ComputerName.h"

ServerPublicAddress readServerPublicAddress(const ConfigurationManager& configuration, std::uint16_t defaultPort)
{
    ServerPublicAddress address;
    address.https = configuration.getBoolAtPath("Server.PublicHttps", true);
    address.port = configuration.getUShortAtPath("Server.PublicPort", defaultPort);
    // A configured but empty name counts as not configured.
    if (std::optional<std::string> configured = configuration.findStringAtPath("Server.PublicHostname");
        configured && !configured->empty())
        address.hostName = *configured;
    else
        address.hostName = getComputerFqdn().value_or("localhost");
    // value_or lets an empty computer name through, so it is caught here.
    if (address.hostName.empty())
        address.hostName = "localhost";
    return address;
}
