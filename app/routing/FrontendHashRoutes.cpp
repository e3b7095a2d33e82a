/*
 * Lists two unrelated sets of routes: checking, blocking and cleaning hashes, and the dashboard
 * statistics with the reputation wait. The first set is bound to the hash family and the second to
 * the dashboard statistic family. Rights stand on the routes that change a hash's or module's
 * state; checks, lists and statistics name none.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendDashboardStatisticRoutes.h"
#include "web/handlers/frontend/FrontendHashRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendHashRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    // The table takes its handlers from the families object without a null check, so the caller
    // has to pass a filled pointer.
    const auto hash = shareFamily(families, families->hash());
    const auto dashboardStatistic = shareFamily(families, families->dashboardStatistic());
    // Covers both directions: blocking a hash and unblocking it, by hash or by executable, need
    // this same right.
    const taliso::AccessRight blockModule{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write};
    // Separate from the blocking right, so a user can be allowed to block without being allowed to
    // clean, and the other way round.
    const taliso::AccessRight cleanModule{web::consoleRightId(0x7022, 0x7), taliso::AccessType::Write};
    // The method is part of the route: blocking, cleaning and unblocking a hash are registered for
    // PUT, while unblocking an executable is registered for POST. BLOCKED takes a page number, so
    // /FRONTEND/HASHES/BLOCKED/2 lists with PAGE 2 and does not meet the BLOCK route. The
    // statistics have fixed paths without captures, so their filters can't come from the path.
    // EXECUTABLES/POPULARITY shares its prefix with a paged route of the dashboard table, which
    // accepts digits alone in that place.
    return {
        // Hash checking, blocking, cleaning and unblocking.
        {"POST", "/FRONTEND/HASHES/CHECK", {}, bindHandler(&web::FrontendHashRoutes::checkHashes, hash), {}},
        {"PUT", "/FRONTEND/HASHES/BLOCK", {}, bindHandler(&web::FrontendHashRoutes::blockHash, hash), {blockModule}},
        {"PUT", "/FRONTEND/HASHES/CLEAN", {}, bindHandler(&web::FrontendHashRoutes::cleanHash, hash), {cleanModule}},
        {"GET|POST",
         "/FRONTEND/HASHES/BLOCKED/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendHashRoutes::blockedHashes, hash),
         {}},
        {"PUT",
         "/FRONTEND/HASHES/UNBLOCK",
         {},
         bindHandler(&web::FrontendHashRoutes::unblockHash, hash),
         {blockModule}},
        {"POST",
         "/FRONTEND/EXECUTABLES/UNBLOCK",
         {},
         bindHandler(&web::FrontendHashRoutes::unblockModule, hash),
         {blockModule}},

        // Dashboard statistics and the reputation wait (the grid-query dashboards are with the dashboards).
        {"GET|POST",
         "/FRONTEND/DASHBOARD/ALARMS/TIMELINE",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardAlarmsTimeline, dashboardStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardComputersPercentageByReceivedEvents,
                     dashboardStatistic),
         {}},
        {"GET",
         "/FRONTEND/DASHBOARD/PURGE/TIMELINE",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardPurgeTimeline, dashboardStatistic),
         {}},
        {"GET",
         "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardEstimatedDbSize, dashboardStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardEventsPerExecutable, dashboardStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE_PER_INSTANCE",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardEventsPerExecutablePerInstance,
                     dashboardStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardModulesPopularity, dashboardStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/ALARMS2",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::dashboardResolvedUnresolvedAlarms, dashboardStatistic),
         {}},
        {"GET",
         "/FRONTEND/WAIT_FOR_REPUNET",
         {},
         bindHandler(&web::FrontendDashboardStatisticRoutes::waitForRepunet, dashboardStatistic),
         {}},
    };
}

}  // namespace application
