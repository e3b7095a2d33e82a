#pragma once

#include <cstdint>

#include "common/utils/Ticks.h"
#include "rules/extended/AggregationScope.h"

namespace vqr::sequence
{

// A rule whose detections must all fire, in order, within maxSpan. Each detection of the sequence
// is compiled as a rule of its own that carries its position and the number of detections.
struct SequenceRuleDefinition
{
    std::uint32_t count = 1;
    utils::Ticks maxSpan{60 * utils::kTicksPerSecond};
    AggregateOn aggregateOn;
    std::int32_t stepIndex = 0;
    std::int32_t stepCount = 1;

    friend bool operator==(const SequenceRuleDefinition&, const SequenceRuleDefinition&) = default;
};

}  // namespace vqr::sequence
