#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "db/statements/SqlStatementId.h"

namespace web
{

// A condition the grid engine adds to a list query beside the user's own filters.
struct ExtraGridFilter
{
    std::string columnId;
    std::string value;
    std::int32_t comparison = 0;

    bool operator==(const ExtraGridFilter&) const = default;
};

// The comparison code of ExtraGridFilter for equality.
inline constexpr std::int32_t extraGridFilterEquals = 7;

// The grid query that lists objects of the type (0 executables, 1 alarms, 2 scripts, 3 machines,
// 4 processes, 5 rules, 6 exclusions, 7 background tasks, 8 banned hashes, 12 loaded modules,
// 13 incidents), nothing for other types. Alarms are listed by group when the body has
// "alarmsByGroup", grouped by occurrences when "alarmsGroupedByOccurrences" is true. The body must be
// an object for every type; else, or for a non-boolean "alarmsGroupedByOccurrences",
// utils::JsonParserError.
std::optional<ESqlStatement> getAlarmsGrouping(std::int32_t objectType, const utils::JsonValuePtr& body);

// For an alarm list of one group (type 1 with "alarmsByGroup"): appends ALARM.ID equal to the group id.
void collectAlarmsByGroupIds(std::int32_t objectType, const utils::JsonValuePtr& body,
                             std::vector<ExtraGridFilter>& filters);

}  // namespace web
