#pragma once

#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "console/connector/TalisoConnectionSettings.h"

namespace utils
{
class ConfigurationManager;
}

namespace console
{

// The on-premises connector's settings: the connection settings plus the library's and the session's own.
struct TalisoDispatcherSettings : TalisoConnectionSettings
{
    boost::uuids::uuid vqServerUuid{};
    std::optional<std::string> libraryLogDirectory;  // only when library logging is on
    bool verifyCerts = true;
    std::string certsPath;
    bool isDomainUser = false;
    utils::Ticks maxDisconnnectWait = std::chrono::seconds(10);
    utils::Ticks disconnnectWaitStep = std::chrono::milliseconds(200);

    // `serverIdentity` is this server's identity towards the console (the console agent's instance id).
    static TalisoDispatcherSettings read(const utils::ConfigurationManager& configuration,
                                         const std::string& serverBaseUrl, const boost::uuids::uuid& serverIdentity);

    std::string toString() const;
};

// The console agent's "ProductInstanceID" from the machine's registry; nil when missing or not a UUID.
boost::uuids::uuid readConsoleAgentInstanceId();

}  // namespace console
