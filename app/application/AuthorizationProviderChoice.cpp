/*
 * Decides once where users and their rights come from, by testing first for the console's users
 * and a connector, then for the cloud edition. The caller owns the result, while the references
 * given here are passed on to it.
 */
#include "app/application/AuthorizationProviderChoice.h"

#include <cstdint>

#include "common/config/ConfigurationManager.h"
#include "common/utils/Ticks.h"
#include "web/auth/IniFileAuthorizationProvider.h"
#include "web/auth/KorvanOrvelAuthorizationProvider.h"
#include "web/auth/KorvanOrvelCloudAuthorizationProvider.h"

namespace application
{

std::unique_ptr<web::AuthorizationProvider>
chooseAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration, bool cloud,
                            bool talisoUsers, web::IConsoleRightsConnector* connector,
                            groups::IGroupsManager& groupsManager, utils::ITimeSource& timeSource)
{
    // Both are needed: a console setting without a connector falls through to the INI file.
    if (talisoUsers && connector)
    {
        if (cloud)
            return web::createKorvanOrvelCloudAuthorizationProvider(reporting, configuration, *connector,
                                                                    &groupsManager, timeSource);
        // Seconds, held in 64 bits so that the conversion to ticks is done in 64 bits; the default
        // 60 becomes 60 * kTicksPerSecond.
        const std::int64_t interval = configuration.getIntAtPath("TalisoServer.UpdateInterval", 60);
        return std::make_unique<web::KorvanOrvelAuthorizationProvider>(
            reporting, configuration, *connector, &groupsManager, timeSource,
            utils::Ticks(interval * utils::kTicksPerSecond),
            configuration.getIntAtPath("TalisoServer.MaxRetryCount", 5));
    }
    // Without the console's users the INI file lists them; the connector, if any, stays for groups and logs.
    return web::createIniFileAuthorizationProvider(reporting, configuration, groupsManager, timeSource);
}

}  // namespace application
