#include "app/application/ConsoleBaseAddress.h"

#include <fmt/format.h>

#include "app/application/Configuration.h"
#include "common/config/ConfigurationManager.h"
#include "common/system/ComputerName.h"

namespace application
{

std::string consoleBaseAddress(const utils::ConfigurationManager& configuration, const Configuration& snapshot)
{
    std::string host = configuration.getStringAtPath("Server.PublicHostname", "");
    if (host.empty())
        host = utils::getComputerFqdn().value_or("localhost");
    const bool plain = configuration.getBoolAtPath("Server.useUnsecureConnection", false);
    return fmt::format("http{}://{}:{}", plain ? "" : "s", host,
                       plain ? snapshot.plainListener.port : snapshot.webConsoleListener.port);
}

}  // namespace application
