#pragma once

#include <cstdint>
#include <unordered_map>
#include <variant>

#include "common/utils/Ticks.h"

namespace rules
{

// The values that some actions of a rule carry: how ReportIncident groups its detections into
// incidents, and the score increase of IncreaseRiskScore and IncreaseParentRiskScore.
struct RuleParameters
{
    struct GroupBy
    {
        // One incident per computer.
        struct Computers
        {
            friend bool operator==(const Computers&, const Computers&) = default;
        };
        // One incident per time window.
        struct Time
        {
            utils::Ticks window{defaultWindow};
            friend bool operator==(const Time&, const Time&) = default;
        };
        // One incident per computer and time window.
        struct TimeAndComputers
        {
            utils::Ticks window{defaultWindow};
            friend bool operator==(const TimeAndComputers&, const TimeAndComputers&) = default;
        };

        // The window when the rule names none.
        static constexpr utils::Ticks defaultWindow{5 * utils::kTicksPerMinute};
    };

    // The alternative number of the score increase is fixed: stored action parameters rely on it.
    using Value = std::variant<GroupBy::Computers, GroupBy::Time, GroupBy::TimeAndComputers, std::uint32_t>;
    static constexpr std::size_t scoreIncreaseAlternative = 3;
};

using ActionParameter = RuleParameters::Value;

// Parameters by action flag (a single bit of the action mask).
using ActionParameters = std::unordered_map<std::uint32_t, ActionParameter>;

}  // namespace rules
