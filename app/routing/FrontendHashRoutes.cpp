#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendHashRoutes()
{
    using web::FrontendHandler;
    const taliso::AccessRight blockModule{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write};
    const taliso::AccessRight cleanModule{web::consoleRightId(0x7022, 0x7), taliso::AccessType::Write};
    return {
        // Hash checking, blocking, cleaning and unblocking.
        {"POST", "/FRONTEND/HASHES/CHECK", {}, &FrontendHandler::checkHashes, {}},
        {"PUT", "/FRONTEND/HASHES/BLOCK", {}, &FrontendHandler::blockHash, {blockModule}},
        {"PUT", "/FRONTEND/HASHES/CLEAN", {}, &FrontendHandler::cleanHash, {cleanModule}},
        {"GET|POST", "/FRONTEND/HASHES/BLOCKED/(\\d+)", {"PAGE"}, &FrontendHandler::blockedHashes, {}},
        {"PUT", "/FRONTEND/HASHES/UNBLOCK", {}, &FrontendHandler::unblockHash, {blockModule}},
        {"POST", "/FRONTEND/EXECUTABLES/UNBLOCK", {}, &FrontendHandler::unblockModule, {blockModule}},

        // Dashboard statistics and the reputation wait (the grid-query dashboards are with the dashboards).
        {"GET|POST", "/FRONTEND/DASHBOARD/ALARMS/TIMELINE", {}, &FrontendHandler::dashboardAlarmsTimeline, {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS",
         {},
         &FrontendHandler::dashboardComputersPercentageByReceivedEvents,
         {}},
        {"GET", "/FRONTEND/DASHBOARD/PURGE/TIMELINE", {}, &FrontendHandler::dashboardPurgeTimeline, {}},
        {"GET", "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE", {}, &FrontendHandler::dashboardEstimatedDbSize, {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE",
         {},
         &FrontendHandler::dashboardEventsPerExecutable,
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE_PER_INSTANCE",
         {},
         &FrontendHandler::dashboardEventsPerExecutablePerInstance,
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY",
         {},
         &FrontendHandler::dashboardModulesPopularity,
         {}},
        {"GET|POST", "/FRONTEND/DASHBOARD/ALARMS2", {}, &FrontendHandler::dashboardResolvedUnresolvedAlarms, {}},
        {"GET", "/FRONTEND/WAIT_FOR_REPUNET", {}, &FrontendHandler::waitForRepunet, {}},
    };
}

}  // namespace application
