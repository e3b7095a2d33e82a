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
    bool getDetectionStatisticsForEachDevice(std::int32_t, std::vector<da::DeviceDetectionCounts>*) override
    {
        return script.call<bool>("getDetectionStatisticsForEachDevice");
    }
    bool getDetectionStatisticsTotal(std::vector<da::DeviceDetectionTotals>*) override
    {
        return script.call<bool>("getDetectionStatisticsTotal");
    }

    FakeDataScript script;
};

}  // namespace vqtest
