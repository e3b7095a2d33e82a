#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{
struct AutomaticEventFilterConfiguration;
struct NoisyClientsEventData;
struct RuleInfoForAutoexclusion;
}  // namespace da

namespace da
{

// Automatic exclusions and learning mode. The calling rules are those of DataAreas.
class IAutoExclusionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAutoExclusionsData() = default;

    // Automatic exclusions and learning mode.
    // The rule's name, family and body; empty when there is no such rule.
    virtual std::optional<RuleInfoForAutoexclusion> getRuleInfoForAutoexclusion(std::int32_t ruleId) = 0;
    // How many exclusions not deleted already carry the name, alone or followed by " (n)"; empty when none
    // does.
    virtual std::optional<int> getExclusionNameCounter(const std::string& name) = 0;
    // Replaces the groups (and computers) that learning mode watches; an empty list watches all.
    virtual void storeLearningModeComputers(const std::vector<std::int64_t>& computerIds) = 0;
    virtual void clearLearningModeComputers() = 0;
    virtual std::vector<std::int32_t> getLearningModeComputers() = 0;
    // The processes of the last day's noisy clients that cause at least the configured share of their
    // client's events, leaving out processes already filtered.
    virtual NoisyClientsEventData
    getLastDayNoisyClientsProcessesData(const AutomaticEventFilterConfiguration& config) = 0;
    virtual void markProcessAsAutoFiltered(std::int64_t processId) = 0;
};

}  // namespace da
