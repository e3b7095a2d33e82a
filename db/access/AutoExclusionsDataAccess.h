/*
 * Serves automatic exclusions and learning mode from the database: rule information, name
 * counters, the learning list and last-day noise statistics.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAutoExclusionsData.h"

namespace da
{

// IAutoExclusionsData on the calling thread's connection of the shared core.
class AutoExclusionsDataAccess : public virtual DataAccessArea, public virtual IAutoExclusionsData
{
public:
    using time_point = utils::TimePoint;

    explicit AutoExclusionsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<RuleInfoForAutoexclusion> getRuleInfoForAutoexclusion(std::int32_t ruleId) override;
    // Empty when the counter is 0 or below.
    std::optional<int> getExclusionNameCounter(const std::string& name) override;
    // Replaces the stored list; an empty one clears it, as clearLearningModeComputers does.
    void storeLearningModeComputers(const std::vector<std::int64_t>& computerIds) override;
    void clearLearningModeComputers() override;
    std::vector<std::int32_t> getLearningModeComputers() override;
    // Also logs the detected clients before returning their processes.
    NoisyClientsEventData getLastDayNoisyClientsProcessesData(const AutomaticEventFilterConfiguration& config) override;
    void markProcessAsAutoFiltered(std::int64_t processId) override;
};

}  // namespace da
