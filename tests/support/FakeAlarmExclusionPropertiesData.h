#pragma once

#include "db/access/AlarmExclusionProperties.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmExclusionPropertiesData : public da::IAlarmExclusionPropertiesData
{
public:
    bool getAlarmExclusionPropertiesForGivenDurationAndGroups(std::uint8_t, std::int32_t, std::chrono::seconds,
                                                              std::int32_t, const std::vector<std::int32_t>&,
                                                              std::vector<da::AlarmExclusionProperties>*) override
    {
        return script.call<bool>("getAlarmExclusionPropertiesForGivenDurationAndGroups");
    }
    bool getAlarmExclusionPropertiesForGivenPeriodAndGroups(std::uint8_t, std::int32_t, utils::TimePoint,
                                                            utils::TimePoint, std::int32_t,
                                                            const std::vector<std::int32_t>&,
                                                            std::vector<da::AlarmExclusionProperties>*) override
    {
        return script.call<bool>("getAlarmExclusionPropertiesForGivenPeriodAndGroups");
    }

    FakeDataScript script;
};

}  // namespace vqtest
