#pragma once

#include "db/access/DetectionStatisticsRecords.h"
#include "db/access/IDetectionStatisticsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeDetectionStatisticsData : public da::IDetectionStatisticsData
{
public:
    std::vector<da::DeviceDetectionCounts> getDetectionStatisticsForEachDevice(std::int32_t) override
    {
        return script.call<std::vector<da::DeviceDetectionCounts>>("getDetectionStatisticsForEachDevice");
    }
    std::vector<da::DeviceDetectionTotals> getDetectionStatisticsTotal() override
    {
        return script.call<std::vector<da::DeviceDetectionTotals>>("getDetectionStatisticsTotal");
    }

    FakeDataScript script;
};

}  // namespace vqtest
