#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "db/access/IPerformanceStatsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it. The statistics added are kept, in order, unless refused.
class FakePerformanceStatsData : public da::IPerformanceStatsData
{
public:
    std::vector<da::Measurement> getServerPerformanceStatistics(da::EMeasurmentType, int) override
    {
        return script.call<std::vector<da::Measurement>>("getServerPerformanceStatistics");
    }
    void addStat(std::uint64_t value, da::EMeasurmentType type) override
    {
        script.call<void>("addStat");
        std::lock_guard lock(m_mutex);
        m_added.emplace_back(type, value);
    }
    std::optional<da::StatisticsInfo> getServerPerformanceInfo() override
    {
        return script.call<std::optional<da::StatisticsInfo>>("getServerPerformanceInfo");
    }
    std::uint64_t storeServerPerformanceInfo(const da::StatisticsInfo&) override
    {
        return script.call<std::uint64_t>("storeServerPerformanceInfo");
    }

    // Each added statistic as {type, value}.
    std::vector<std::pair<da::EMeasurmentType, std::uint64_t>> added() const
    {
        std::lock_guard lock(m_mutex);
        return m_added;
    }

    FakeDataScript script;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<da::EMeasurmentType, std::uint64_t>> m_added;
};

}  // namespace vqtest
