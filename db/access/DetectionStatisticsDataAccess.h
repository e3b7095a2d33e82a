/*
 * Offers detection counts per computer, split by day or summed over all time; the class adds no
 * data members, so what its two reads share is the core passed to DataAccessArea at construction.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IDetectionStatisticsData.h"

namespace da
{

// IDetectionStatisticsData on the calling thread's connection of the shared core.
class DetectionStatisticsDataAccess : public virtual DataAccessArea, public virtual IDetectionStatisticsData
{
public:
    using time_point = utils::TimePoint;

    explicit DetectionStatisticsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<da::DeviceDetectionCounts> getDetectionStatisticsForEachDevice(std::int32_t days) override;
    std::vector<da::DeviceDetectionTotals> getDetectionStatisticsTotal() override;
};

}  // namespace da
