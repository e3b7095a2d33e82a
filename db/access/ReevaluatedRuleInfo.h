#pragma once

#include <cstdint>
#include <vector>

namespace da
{

// The cached detections of one rule that a resolve-exclusions task re-evaluates: whether the rule
// combines its operations with AND (then every event of the alarm's process up to the alarm counts),
// and the alarms it raised, in cache order.
struct ReevaluatedRuleInfo
{
    bool ruleFlag = false;
    std::vector<std::int32_t> alarmIds;
};

}  // namespace da
