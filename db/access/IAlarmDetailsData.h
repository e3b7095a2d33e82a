#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/Alarm.h"
#include "db/access/RulesContentRecords.h"

namespace da
{
struct Rule;
}  // namespace da

namespace da
{

// The alarm details of the console. The calling rules are those of DataAreas.
class IAlarmDetailsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmDetailsData() = default;

    // Alarm details for the console.
    // The alarm with its rule, module, processes, computer, network data, tags and the user its process ran
    // as, in the caller's language; the event carries its id only. Empty when there is no such alarm.
    virtual std::optional<da::Alarm> getAlarm(std::int32_t alarmId) = 0;
    // The MITRE ATT&CK techniques (id, name) the rule version names, in id order; a technique missing from
    // the catalogue has an empty name.
    virtual std::vector<da::MitreField> getMitreNames(std::int32_t ruleId) = 0;
    // Fills the rule's stored texts in the caller's language, by kind: 0 description, 1 malicious causes,
    // 2 benign causes, 3 recommended actions, 4 name, 5 category (later rows win, other kinds are
    // ignored); the rule's guid names the rule. Whether any text is stored: without one the rule is
    // untouched.
    virtual bool loadRuleDescriptionFromDatabase(da::Rule& rule) = 0;
};

}  // namespace da
