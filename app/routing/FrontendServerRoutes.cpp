/*
 * Lists the console's routes about the server itself: the about page, the action history, Probelog
 * logs, the heartbeat and the load statistics. Three handler families supply the members. The
 * table names no right in any row, so a limit on what a user may see has to come from the member
 * or its query.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "web/handlers/frontend/FrontendAboutRoutes.h"
#include "web/handlers/frontend/FrontendActionHistoryRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendServerStatisticRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendServerRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto about = shareFamily(families, families->about());
    // Serves more than the action history: the Probelog and heartbeat rows are members of this
    // family too.
    const auto actionHistory = shareFamily(families, families->actionHistory());
    const auto serverStatistic = shareFamily(families, families->serverStatistic());
    // The number that ends a path means something different from row to row: a page for AUDIT, a
    // computer for PBLOGS, an interval for STATS. Only the capture name tells the member which:
    // /FRONTEND/PBLOG/12/345 gives MACHINE 12 and CSN 345, and /FRONTEND/STATS/CPU/60 gives
    // INTERVAL 60.
    return {
        {"GET", "/FRONTEND/ABOUT", {}, bindHandler(&web::FrontendAboutRoutes::about, about), {}},
        // The query decides what a user without the audit log right sees: the user's own actions.
        {"GET|POST",
         "/FRONTEND/AUDIT/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendActionHistoryRoutes::getActionHistory, actionHistory),
         {}},
        // Both check the Probelog rights on the computer themselves.
        {"GET",
         "/FRONTEND/PBLOGS/(\\d+)",
         {"MACHINE"},
         bindHandler(&web::FrontendActionHistoryRoutes::getProbelogLogs, actionHistory),
         {}},
        {"POST",
         "/FRONTEND/PBLOG/(\\d+)/(\\d+)",
         {"MACHINE", "CSN"},
         bindHandler(&web::FrontendActionHistoryRoutes::receiveProbelogLogsFromMendrix, actionHistory),
         {}},
        {"POST",
         "/FRONTEND/HEARTBEAT",
         {},
         bindHandler(&web::FrontendActionHistoryRoutes::heartbeat, actionHistory),
         {}},
        {"GET|POST",
         "/FRONTEND/STATS/MEMORY/(\\d+)",
         {"INTERVAL"},
         bindHandler(&web::FrontendServerStatisticRoutes::getMemoryStats, serverStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/STATS/CPU/(\\d+)",
         {"INTERVAL"},
         bindHandler(&web::FrontendServerStatisticRoutes::getCPUStats, serverStatistic),
         {}},
        {"GET",
         "/FRONTEND/STATS/NETWORK/(\\d+)",
         {"INTERVAL"},
         bindHandler(&web::FrontendServerStatisticRoutes::getNetworkStats, serverStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/STATS/DB_QUEUE_LENGTH/(\\d+)",
         {"INTERVAL"},
         bindHandler(&web::FrontendServerStatisticRoutes::getDBQueueStats, serverStatistic),
         {}},
        {"GET|POST",
         "/FRONTEND/STATS/DB_EVENT_RATE/(\\d+)",
         {"INTERVAL"},
         bindHandler(&web::FrontendServerStatisticRoutes::getDBEventStats, serverStatistic),
         {}},
    };
}

}  // namespace application
