#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The server's performance measurements kept in the database. The calling rules are those of IDataAccess.
class IPerformanceStatsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IPerformanceStatsData() = default;

    virtual bool getServerPerformanceStatistics(std::vector<Measurement>* out, EMeasurmentType type,
                                                int periodMinutes) = 0;
    virtual bool addStat(std::uint64_t value, EMeasurmentType type) = 0;

    virtual bool getServerPerformanceInfo(StatisticsInfo* info) = 0;
    virtual bool storeServerPerformanceInfo(const StatisticsInfo& info) = 0;
};

}  // namespace da
