/*
 * Chooses the grid statement for an object type and, for the alarms of one group, the extra filter
 * that goes with it. Both functions work on the same request body and both go by "alarmsByGroup"
 * under type 1, so a change to that test in one has to be made in the other.
 */
#include "web/handlers/AlarmsGrouping.h"

#include "common/json/JsonObject.h"

namespace web
{

std::optional<ESqlStatement> getAlarmsGrouping(std::int32_t objectType, const utils::JsonValuePtr& body)
{
    if (!body)
        throw utils::JsonParserError(0, "The value can not be converted to object type");
    const utils::JsonObject& object = body->asObject();
    switch (objectType)
    {
    case 0:
        return dbc::sqlStatement<"executables">();
    case 1:
        // The member's value is not read here, and it wins over "alarmsGroupedByOccurrences",
        // which has to be true as well as present.
        if (object.find("alarmsByGroup"))
            return dbc::sqlStatement<"alarmsByGroup">();
        if (auto grouped = object.find("alarmsGroupedByOccurrences"); grouped && grouped->asBool())
            return dbc::sqlStatement<"alarmsGroupedByOccurrences">();
        return dbc::sqlStatement<"alarms">();
    case 2:
        return dbc::sqlStatement<"scripts">();
    case 3:
        return dbc::sqlStatement<"machines">();
    case 4:
        return dbc::sqlStatement<"processes">();
    case 5:
        return dbc::sqlStatement<"rules">();
    case 6:
        return dbc::sqlStatement<"exclusions">();
    case 7:
        return dbc::sqlStatement<"backgroundTasks">();
    case 8:
        return dbc::sqlStatement<"bannedHashes">();
    case 12:
        return dbc::sqlStatement<"processLoadedModules">();
    case 13:
        return dbc::sqlStatement<"incidents">();
    default:
        return std::nullopt;
    }
}

void collectAlarmsByGroupIds(std::int32_t objectType, const utils::JsonValuePtr& body,
                             std::vector<ExtraGridFilter>& filters)
{
    // A null body is passed over quietly here, while getAlarmsGrouping throws for it. The filters
    // are then left as they came.
    if (objectType != 1 || !body)
        return;
    auto group = body->asObject().find("alarmsByGroup");
    if (!group)
        return;
    const auto groupId = static_cast<std::int32_t>(group->asInt());
    filters.push_back(ExtraGridFilter{"ALARM.ID", std::to_string(groupId), extraGridFilterEquals});
}

}  // namespace web
