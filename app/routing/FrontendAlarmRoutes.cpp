#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendAlarmRoutes()
{
    using web::FrontendHandler;
    const taliso::AccessRight resolve{web::consoleRightId(0x7022, 0x10), taliso::AccessType::Write};
    const taliso::AccessRight priority{web::consoleRightId(0x7022, 0x11), taliso::AccessType::Write};
    return {
        {"POST", "/FRONTEND/ALARMS/RESOLVED", {}, &FrontendHandler::markAlarmsAsResolved, {resolve}},
        {"POST", "/FRONTEND/ALARMS/UNRESOLVED", {}, &FrontendHandler::markAlarmsAsUnresolved, {resolve}},
        {"POST", "/FRONTEND/ALARMS/PRIORITY_0", {}, &FrontendHandler::markAlarmsAsPriority0, {priority}},
        {"POST", "/FRONTEND/ALARMS/PRIORITY_1", {}, &FrontendHandler::markAlarmsAsPriority1, {priority}},
        {"POST", "/FRONTEND/ALARMS/PRIORITY_2", {}, &FrontendHandler::markAlarmsAsPriority2, {priority}},
        {"POST", "/FRONTEND/ALARMS/PRIORITY_3", {}, &FrontendHandler::markAlarmsAsPriority3, {priority}},
        // The global mark changes the alarm for every computer's users: the same right as resolving it.
        {"POST", "/FRONTEND/ALARMS/GLOBAL", {}, &FrontendHandler::markAlarmsAsGlobal, {resolve}},
        {"GET|POST", "/FRONTEND/ALARMS/(\\d+)", {"PAGE"}, &FrontendHandler::alarms, {}},
        {"POST", "/FRONTEND/ALARMS/COUNT", {}, &FrontendHandler::alarmsCount, {}},
        {"GET|POST", "/FRONTEND/ALARMS/GROUPS/(\\d+)", {"PAGE"}, &FrontendHandler::alarmsGroups, {}},
        {"GET|POST",
         "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/(\\d+)",
         {"PAGE"},
         &FrontendHandler::alarmsGroupedByOccurrences,
         {}},
        {"GET|POST", "/FRONTEND/ALARMSBYGROUP/(\\d+)/(\\d+)", {"ALARM", "PAGE"}, &FrontendHandler::alarmsByGroup, {}},
        {"GET|POST",
         "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/COUNT",
         {},
         &FrontendHandler::alarmsGroupedByOccurrencesCount,
         {}},
        {"GET|POST", "/FRONTEND/ALARMSBYGROUP/(\\d+)/COUNT", {"ALARM"}, &FrontendHandler::alarmsByGroupCount, {}},
        {"GET|POST",
         "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/GROUPS/(\\d+)",
         {"PAGE"},
         &FrontendHandler::alarmsGroupedByOccurrencesGroups,
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSBYGROUP/(\\d+)/GROUPS/(\\d+)",
         {"ALARM", "PAGE"},
         &FrontendHandler::alarmsByGroupGroups,
         {}},
        {"POST", "/FRONTEND/EXPECTEDCOUNT", {}, &FrontendHandler::expectedCount, {}},
    };
}

}  // namespace application
