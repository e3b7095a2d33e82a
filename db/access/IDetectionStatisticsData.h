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

// The detection statistics of the management console's report. The calling rules are those of IDataAccess.
class IDetectionStatisticsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDetectionStatisticsData() = default;

    // Detection statistics for the management console's report.
    // Appends per computer its counts per day of the last days (rows of one computer adjacent).
    virtual bool getDetectionStatisticsForEachDevice(std::int32_t days,
                                                     std::vector<da::DeviceDetectionCounts>* out) = 0;
    // Appends per computer its counts of all time.
    virtual bool getDetectionStatisticsTotal(std::vector<da::DeviceDetectionTotals>* out) = 0;
};

}  // namespace da
