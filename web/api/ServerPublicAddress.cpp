#include "web/api/ServerPublicAddress.h"

#include "common/config/ConfigurationManager.h"
#include "common/system/ComputerName.h"

namespace api_helper
{

ServerPublicAddress readServerPublicAddress(const utils::ConfigurationManager& configuration, std::uint16_t defaultPort)
{
    ServerPublicAddress address;
    address.https = configuration.getBoolAtPath("Server.PublicHttps", true);
    address.port = configuration.getUShortAtPath("Server.PublicPort", defaultPort);
    address.hostname = configuration.getStringAtPath("Server.PublicHostname", "");
    if (address.hostname.empty())
        address.hostname = utils::getComputerFqdn().value_or("localhost");
    return address;
}

}  // namespace api_helper
