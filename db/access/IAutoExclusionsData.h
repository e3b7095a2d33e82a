#pragma once

#include <cstdint>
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

// Automatic exclusions and learning mode. The calling rules are those of IDataAccess.
class IAutoExclusionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAutoExclusionsData() = default;

    // Automatic exclusions and learning mode.
    // The rule's name, family and body; false when there is no such rule.
    virtual bool getRuleInfoForAutoexclusion(std::int32_t ruleId, RuleInfoForAutoexclusion* info) = 0;
    // How many exclusions not deleted already carry the name, alone or followed by " (n)"; false, counter
    // untouched, when none does.
    virtual bool getExclusionNameCounter(const std::string& name, int* counter) = 0;
    // Replaces the groups (and computers) that learning mode watches; an empty list watches all.
    virtual bool storeLearningModeComputers(const std::vector<std::int64_t>& computerIds) = 0;
    virtual bool clearLearningModeComputers() = 0;
    // Appends the watched ids.
    virtual bool getLearningModeComputers(std::vector<std::int32_t>* computerIds) = 0;
    // The processes of the last day's noisy clients that cause at least the configured share of their
    // client's events, leaving out processes already filtered; true when there are some.
    virtual bool getLastDayNoisyClientsProcessesData(const AutomaticEventFilterConfiguration& config,
                                                     NoisyClientsEventData* data) = 0;
    virtual bool markProcessAsAutoFiltered(std::int64_t processId) = 0;
};

}  // namespace da
