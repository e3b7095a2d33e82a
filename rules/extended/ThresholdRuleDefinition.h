#pragma once

#include <cstdint>

#include "common/utils/Ticks.h"
#include "rules/extended/AggregationScope.h"
#include "rules/extended/Cardinality.h"

namespace vqr::threshold
{

// A rule that fires when its detection has matched count times within interval, with at least
// the cardinality's number of distinct values per alarm property.
struct ThresholdRuleDefinition
{
    std::uint32_t count = 1;
    utils::Ticks interval{60 * utils::kTicksPerSecond};
    AggregateOn aggregateOn;
    Cardinality cardinality;

    friend bool operator==(const ThresholdRuleDefinition&, const ThresholdRuleDefinition&) = default;
};

}  // namespace vqr::threshold
