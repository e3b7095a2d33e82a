#pragma once

#include <memory>
#include <vector>

#include "console/connector/DeviceDetectionStatistics.h"

namespace statistics
{

// The database reads of the detection statistics export. Both throw dbc::SQLException on database errors.
class IDetectionStatisticsDataAccess
{
public:
    virtual ~IDetectionStatisticsDataAccess() = default;
    // The per-computer statistics of the last days.
    virtual std::vector<taliso::DeviceDetectionStatistics> getDetectionStatisticsForEachDevice(int daysBack) = 0;
    virtual std::vector<taliso::DeviceDetectionStatisticsTotal> getDetectionStatisticsTotal() = 0;
};

// Makes data-access objects that use the calling thread's database connection.
class IDetectionStatisticsDataAccessFactory
{
public:
    virtual ~IDetectionStatisticsDataAccessFactory() = default;
    virtual std::unique_ptr<IDetectionStatisticsDataAccess> createDataAccess() = 0;
};

}  // namespace statistics
