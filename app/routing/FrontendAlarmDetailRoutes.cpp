#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendAlarmDetailRoutes()
{
    using web::FrontendHandler;
    return {
        {"GET", "/FRONTEND/ALARM/(\\d+)", {"ALARM"}, &FrontendHandler::getAlarm, {}},
        {"GET", "/FRONTEND/ALARM/(\\d+)/OBJECTS", {"ALARM"}, &FrontendHandler::getAlarmObjects, {}},
        {"GET", "/FRONTEND/ALARM/(\\d+)/REMEDIATION", {"ALARM"}, &FrontendHandler::getAlarmRemediationData, {}},
        // Public: followed from links the server hands out; the link's one-time token identifies the user.
        {"GET", "/FRONTEND/ALARMBYUUID/([\\w-]+)(\\?.+)?", {"UUID", "QUERY"}, &FrontendHandler::getAlarmByUuid, {}},
        {"POST", "/FRONTEND/ALARMS/EXCLUSION", {}, &FrontendHandler::getAlarmsExclusion, {}},
        {"POST", "/FRONTEND/SCRIPTS/EXCLUSION", {}, &FrontendHandler::getScriptsExclusion, {}},
    };
}

}  // namespace application
