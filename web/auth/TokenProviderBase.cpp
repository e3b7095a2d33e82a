#include "web/auth/TokenProviderBase.h"

#include <optional>

#include "common/config/ConfigurationManager.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"

namespace web
{

TokenProviderBase::TokenProviderBase(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                     utils::ITimeSource& time, utils::Ticks defaultPurgeInterval)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_time(time),
      m_purgeInterval(utils::durationOrDefault(configuration.findStringAtPath("Server.SessionsPurgeInterval"),
                                               defaultPurgeInterval))
{
}

std::string TokenProviderBase::getClientName(const utils::ConfigurationManager& configuration, const jwt::Token& token)
{
    std::string clientId = token.claims().get<std::string>("client_id");
    const std::string uuid = utils::toUuidString(token.getUserUuid());
    std::optional<std::string> name = configuration.findString("ClientNameSubstitution", uuid);
    if (!name)
    {
        std::string compact;
        for (char c : uuid)
            if (c != '-')
                compact += c;
        name = configuration.findString("ClientNameSubstitution", compact);
    }
    return name ? *name : clientId;
}

}  // namespace web
