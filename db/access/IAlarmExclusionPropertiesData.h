#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{
struct AlarmExclusionProperties;
}  // namespace da

namespace da
{

// The values of alarms an automatic exclusion may use. The calling rules are those of DataAreas.
class IAlarmExclusionPropertiesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmExclusionPropertiesData() = default;

    // Alarm exclusion properties: per alarm of the rule (at most sampleLimit, newest first) the values
    // an automatic exclusion may use; the operation type picks which. Appends; true when the list is
    // not empty afterwards. Over the window back from now:
    virtual bool getAlarmExclusionPropertiesForGivenDurationAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, std::chrono::seconds window, std::int32_t sampleLimit,
        const std::vector<std::int32_t>& groupIds, std::vector<da::AlarmExclusionProperties>* properties) = 0;
    // Over a fixed period:
    virtual bool getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, utils::TimePoint from, utils::TimePoint to,
        std::int32_t sampleLimit, const std::vector<std::int32_t>& groupIds,
        std::vector<da::AlarmExclusionProperties>* properties) = 0;
};

}  // namespace da
