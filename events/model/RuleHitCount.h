#pragma once

#include "events/model/BaseEvent.h"

namespace events
{

// Hits of a rule or an exclusion, for the rule statistics. The defaults are what an agent record
// without values means.
class RuleHitCount : public BaseEvent
{
public:
    explicit RuleHitCount(utils::TimePoint timestamp);
    RuleHitCount(const RuleHitCount&) = default;

    VQ_EVENT_OPERATIONS;

    std::int32_t ruleId = -1;  // -1 when absent or a cloud rule
    bool isExclusion = false;
    bool isEnabled = true;
    std::uint32_t count = 1;
};

}  // namespace events
