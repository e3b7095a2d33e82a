/*
 * Lists the console's alarm routes in two groups: marking alarms, which needs a write right, and
 * listing or counting them, which names no right here. Marking goes to one route family and the
 * lists to another. The entries are plain data until the caller registers them, and the type of
 * the bound handler then decides how the login gate is applied.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendAlarmListRoutes.h"
#include "web/handlers/frontend/FrontendAlarmMarkingRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendAlarmRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    // Both families are taken from the one shared object, which is dereferenced at once, so it
    // must not be null.
    const auto alarmMarking = shareFamily(families, families->alarmMarking());
    const auto alarmList = shareFamily(families, families->alarmList());
    // Resolving and its reversal share this right, so a user who may resolve an alarm may also
    // reopen it.
    const taliso::AccessRight resolve{web::consoleRightId(0x7022, 0x10), taliso::AccessType::Write};
    // One right covers the four priority levels; there is no separate right for a single level.
    const taliso::AccessRight priority{web::consoleRightId(0x7022, 0x11), taliso::AccessType::Write};
    // The priority level is a template argument and not a capture, so it is fixed per path:
    // PRIORITY_2 calls markAlarmsAsPriority<2>, and a further level needs its own entry. Page
    // numbers match digits alone, which keeps /FRONTEND/ALARMS/COUNT apart from
    // /FRONTEND/ALARMS/(\d+). With two groups the names follow their order:
    // /FRONTEND/ALARMSBYGROUP/12/3 gives ALARM 12 and PAGE 3, and so does
    // /FRONTEND/ALARMSBYGROUP/12/GROUPS/3, though it goes to another handler.
    return {
        {"POST",
         "/FRONTEND/ALARMS/RESOLVED",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsResolved, alarmMarking),
         {resolve}},
        {"POST",
         "/FRONTEND/ALARMS/UNRESOLVED",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsUnresolved, alarmMarking),
         {resolve}},
        {"POST",
         "/FRONTEND/ALARMS/PRIORITY_0",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsPriority<0>, alarmMarking),
         {priority}},
        {"POST",
         "/FRONTEND/ALARMS/PRIORITY_1",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsPriority<1>, alarmMarking),
         {priority}},
        {"POST",
         "/FRONTEND/ALARMS/PRIORITY_2",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsPriority<2>, alarmMarking),
         {priority}},
        {"POST",
         "/FRONTEND/ALARMS/PRIORITY_3",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsPriority<3>, alarmMarking),
         {priority}},
        // The global mark changes the alarm for every computer's users: the same right as resolving it.
        {"POST",
         "/FRONTEND/ALARMS/GLOBAL",
         {},
         bindHandler(&web::FrontendAlarmMarkingRoutes::markAlarmsAsGlobal, alarmMarking),
         {resolve}},
        {"GET|POST",
         "/FRONTEND/ALARMS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendAlarmListRoutes::alarms, alarmList),
         {}},
        {"POST", "/FRONTEND/ALARMS/COUNT", {}, bindHandler(&web::FrontendAlarmListRoutes::alarmsCount, alarmList), {}},
        {"GET|POST",
         "/FRONTEND/ALARMS/GROUPS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsGroups, alarmList),
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsGroupedByOccurrences, alarmList),
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSBYGROUP/(\\d+)/(\\d+)",
         {"ALARM", "PAGE"},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsByGroup, alarmList),
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/COUNT",
         {},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsGroupedByOccurrencesCount, alarmList),
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSBYGROUP/(\\d+)/COUNT",
         {"ALARM"},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsByGroupCount, alarmList),
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/GROUPS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsGroupedByOccurrencesGroups, alarmList),
         {}},
        {"GET|POST",
         "/FRONTEND/ALARMSBYGROUP/(\\d+)/GROUPS/(\\d+)",
         {"ALARM", "PAGE"},
         bindHandler(&web::FrontendAlarmListRoutes::alarmsByGroupGroups, alarmList),
         {}},
        {"POST",
         "/FRONTEND/EXPECTEDCOUNT",
         {},
         bindHandler(&web::FrontendAlarmListRoutes::expectedCount, alarmList),
         {}},
    };
}

}  // namespace application
