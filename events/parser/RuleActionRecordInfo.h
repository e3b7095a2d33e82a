#pragma once

#include <cstdint>
#include <optional>

#include "events/model/TriggeredRule.h"

namespace pbEvents
{
class AlarmTriggeredEventRecord;
class CloudRule;
}  // namespace pbEvents

namespace events
{
class IRecordContext;

// The rule that an agent's rule-action record names, in the form its event carries.
class RuleActionRecordInfo
{
public:
    // From the record's AlarmTriggeredEventRecord (the empty one when the field is absent, which names
    // rule −1 and no UUIDs), with the alarm UUID it names.
    static TriggeredRule fromAlarmTrigger(const IRecordContext& context,
                                          const pbEvents::AlarmTriggeredEventRecord& record);

    // From a record that names its rule directly: the rule id (−1 when absent) and the cloud rule, whose
    // UUIDs read as nil unless 16 bytes long. It names no alarm.
    static TriggeredRule fromRuleId(std::optional<std::int32_t> ruleId, const pbEvents::CloudRule* cloudRule);
};

}  // namespace events
