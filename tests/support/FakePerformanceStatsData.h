#pragma once

#include "db/access/IPerformanceStatsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakePerformanceStatsData : public da::IPerformanceStatsData
{
public:
    bool getServerPerformanceStatistics(std::vector<da::Measurement>*, da::EMeasurmentType, int) override
    {
        return script.call<bool>("getServerPerformanceStatistics");
    }
    bool addStat(std::uint64_t, da::EMeasurmentType) override { return script.call<bool>("addStat"); }
    bool getServerPerformanceInfo(da::StatisticsInfo*) override
    {
        return script.call<bool>("getServerPerformanceInfo");
    }
    bool storeServerPerformanceInfo(const da::StatisticsInfo&) override
    {
        return script.call<bool>("storeServerPerformanceInfo");
    }

    FakeDataScript script;
};

}  // namespace vqtest
