/*
 * Declares two kinds of statistics: samples added one at a time and read back as an averaged
 * series, and one set of counters saved and loaded as a whole.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IPerformanceStatsData.h"

namespace da
{

// IPerformanceStatsData on the calling thread's connection of the shared core.
class PerformanceStatsDataAccess : public virtual DataAccessArea, public virtual IPerformanceStatsData
{
public:
    using time_point = utils::TimePoint;

    // A class derived from this one must initialise the virtual base DataAccessArea itself.
    explicit PerformanceStatsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::Measurement> getServerPerformanceStatistics(EMeasurmentType type, int periodMinutes) override;
    void addStat(std::uint64_t value, EMeasurmentType type) override;
    std::optional<StatisticsInfo> getServerPerformanceInfo() override;
    std::uint64_t storeServerPerformanceInfo(const StatisticsInfo& info) override;
};

}  // namespace da
