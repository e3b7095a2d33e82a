#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{
struct DeviceDetectionCounts;
struct DeviceDetectionTotals;
}  // namespace da

namespace da
{

// The detection statistics of the management console's report. The calling rules are those of DataAreas.
class IDetectionStatisticsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDetectionStatisticsData() = default;

    // Detection statistics for the management console's report.
    // Per computer its counts per day of the last days (rows of one computer adjacent).
    virtual std::vector<da::DeviceDetectionCounts> getDetectionStatisticsForEachDevice(std::int32_t days) = 0;
    // Per computer its counts of all time.
    virtual std::vector<da::DeviceDetectionTotals> getDetectionStatisticsTotal() = 0;
};

}  // namespace da
