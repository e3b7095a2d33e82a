#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vqr
{

// What the matches of a sequence or threshold rule are grouped by before they are counted. The
// numbers are those stored with the rule and used in the aggregation hash.
enum class AggregationScope : std::int32_t
{
    Process = 1,
    ParentProcess = 2,
    Computer = 3,
};

using AggregateOn = std::vector<std::int32_t>;

// "Process", "ParentProcess", "Computer", compared exactly; anything else has no scope.
std::optional<AggregationScope> aggregationScopeFromName(std::string_view name) noexcept;

}  // namespace vqr
