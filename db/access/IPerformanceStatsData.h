#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The server's performance measurements kept in the database. The calling rules are those of DataAreas.
class IPerformanceStatsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IPerformanceStatsData() = default;

    // The chart of the measurements of the type over the last period: a hundred intervals, each with the
    // average of its measurements; empty when the period holds no measurement.
    virtual std::vector<Measurement> getServerPerformanceStatistics(EMeasurmentType type, int periodMinutes) = 0;
    virtual void addStat(std::uint64_t value, EMeasurmentType type) = 0;

    // The saved event counters; empty without a saved row, or with more than one (the counters cannot be
    // told apart then).
    virtual std::optional<StatisticsInfo> getServerPerformanceInfo() = 0;
    // Saves the event counters; returns the number of rows the save changed (more than one means the saved
    // counters were doubled).
    virtual std::uint64_t storeServerPerformanceInfo(const StatisticsInfo& info) = 0;
};

}  // namespace da
