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
        return ESqlStatement::executables;
    case 1:
        if (object.find("alarmsByGroup"))
            return ESqlStatement::alarmsByGroup;
        if (auto grouped = object.find("alarmsGroupedByOccurrences"); grouped && grouped->asBool())
            return ESqlStatement::alarmsGroupedByOccurrences;
        return ESqlStatement::alarms;
    case 2:
        return ESqlStatement::scripts;
    case 3:
        return ESqlStatement::machines;
    case 4:
        return ESqlStatement::processes;
    case 5:
        return ESqlStatement::rules;
    case 6:
        return ESqlStatement::exclusions;
    case 7:
        return ESqlStatement::backgroundTasks;
    case 8:
        return ESqlStatement::bannedHashes;
    case 12:
        return ESqlStatement::processLoadedModules;
    case 13:
        return ESqlStatement::incidents;
    default:
        return std::nullopt;
    }
}

void collectAlarmsByGroupIds(std::int32_t objectType, const utils::JsonValuePtr& body,
                             std::vector<ExtraGridFilter>& filters)
{
    if (objectType != 1 || !body)
        return;
    auto group = body->asObject().find("alarmsByGroup");
    if (!group)
        return;
    const auto groupId = static_cast<std::int32_t>(group->asInt());
    filters.push_back(ExtraGridFilter{"ALARM.ID", std::to_string(groupId), extraGridFilterEquals});
}

}  // namespace web
