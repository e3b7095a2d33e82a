#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendServerRoutes()
{
    using web::FrontendHandler;
    return {
        {"GET", "/FRONTEND/ABOUT", {}, &FrontendHandler::about, {}},
        // The query decides what a user without the audit log right sees: the user's own actions.
        {"GET|POST", "/FRONTEND/AUDIT/(\\d+)", {"PAGE"}, &FrontendHandler::getActionHistory, {}},
        // Both check the Probelog rights on the computer themselves.
        {"GET", "/FRONTEND/PBLOGS/(\\d+)", {"MACHINE"}, &FrontendHandler::getProbelogLogs, {}},
        {"POST",
         "/FRONTEND/PBLOG/(\\d+)/(\\d+)",
         {"MACHINE", "CSN"},
         &FrontendHandler::receiveProbelogLogsFromMendrix,
         {}},
        {"POST", "/FRONTEND/HEARTBEAT", {}, &FrontendHandler::heartbeat, {}},
        {"GET|POST", "/FRONTEND/STATS/MEMORY/(\\d+)", {"INTERVAL"}, &FrontendHandler::getMemoryStats, {}},
        {"GET|POST", "/FRONTEND/STATS/CPU/(\\d+)", {"INTERVAL"}, &FrontendHandler::getCPUStats, {}},
        {"GET", "/FRONTEND/STATS/NETWORK/(\\d+)", {"INTERVAL"}, &FrontendHandler::getNetworkStats, {}},
        {"GET|POST", "/FRONTEND/STATS/DB_QUEUE_LENGTH/(\\d+)", {"INTERVAL"}, &FrontendHandler::getDBQueueStats, {}},
        {"GET|POST", "/FRONTEND/STATS/DB_EVENT_RATE/(\\d+)", {"INTERVAL"}, &FrontendHandler::getDBEventStats, {}},
    };
}

}  // namespace application
