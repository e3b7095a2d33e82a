/*
 * Declares the reader of the values that the alarms of one rule offer for an exclusion, either
 * over a window back from now or between two given times, with both methods appending to the
 * caller's vector.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmExclusionPropertiesData.h"

namespace da
{

// IAlarmExclusionPropertiesData on the calling thread's connection of the shared core.
class AlarmExclusionPropertiesDataAccess : public virtual DataAccessArea, public virtual IAlarmExclusionPropertiesData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base: a class derived from this one must construct it itself,
    // and the initializer here is then ignored.
    explicit AlarmExclusionPropertiesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core))
    {
    }

    // Alarm exclusion properties.
    bool getAlarmExclusionPropertiesForGivenDurationAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, std::chrono::seconds window, std::int32_t sampleLimit,
        const std::vector<std::int32_t>& groupIds, std::vector<da::AlarmExclusionProperties>* properties) override;
    bool getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, utils::TimePoint from, utils::TimePoint to,
        std::int32_t sampleLimit, const std::vector<std::int32_t>& groupIds,
        std::vector<da::AlarmExclusionProperties>* properties) override;
};

}  // namespace da
