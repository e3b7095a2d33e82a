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
    std::vector<da::Measurement> getServerPerformanceStatistics(da::EMeasurmentType, int) override
    {
        return script.call<std::vector<da::Measurement>>("getServerPerformanceStatistics");
    }
    void addStat(std::uint64_t, da::EMeasurmentType) override { return script.call<void>("addStat"); }
    std::optional<da::StatisticsInfo> getServerPerformanceInfo() override
    {
        return script.call<std::optional<da::StatisticsInfo>>("getServerPerformanceInfo");
    }
    std::uint64_t storeServerPerformanceInfo(const da::StatisticsInfo&) override
    {
        return script.call<std::uint64_t>("storeServerPerformanceInfo");
    }

    FakeDataScript script;
};

}  // namespace vqtest
