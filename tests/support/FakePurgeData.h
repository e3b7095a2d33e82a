#pragma once

#include "db/access/IPurgeData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakePurgeData : public da::IPurgeData
{
public:
    std::optional<da::StoredEventsStats> getEventsStoredStats(bool) override
    {
        return script.call<std::optional<da::StoredEventsStats>>("getEventsStoredStats");
    }
    bool fixPartitions() override { return script.call<bool>("fixPartitions"); }
    std::vector<std::string> getOptimizeTablesQueue(const time_point&) override
    {
        return script.call<std::vector<std::string>>("getOptimizeTablesQueue");
    }
    bool optimizeTable(const std::string&) override { return script.call<bool>("optimizeTable"); }
    bool updateStorageDays(const std::int32_t[2]) override { return script.call<bool>("updateStorageDays"); }
    std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() override
    {
        return script.call<std::optional<std::pair<std::int32_t, std::int32_t>>>("getStorageDays");
    }
    da::PartitionRotation rotateEventPartitions(bool, std::int32_t) override
    {
        return script.call<da::PartitionRotation>("rotateEventPartitions");
    }
    std::optional<std::int64_t> getPartitionInterval() override
    {
        return script.call<std::optional<std::int64_t>>("getPartitionInterval");
    }
    std::optional<std::int32_t> insertNewPurge() override
    {
        return script.call<std::optional<std::int32_t>>("insertNewPurge");
    }
    void updatePurgeStats(const time_point&, const std::string&, std::uint32_t, std::uint32_t) override
    {
        script.call<void>("updatePurgeStats");
    }
    std::vector<da::PurgeStats> getPurgeStats() override
    {
        return script.call<std::vector<da::PurgeStats>>("getPurgeStats");
    }
    std::optional<da::PurgeStats> getPurgeStatsById(std::int32_t) override
    {
        return script.call<std::optional<da::PurgeStats>>("getPurgeStatsById");
    }
    da::ProcessesPurged purgeProcesses(const time_point&, std::int64_t) override
    {
        return script.call<da::ProcessesPurged>("purgeProcesses");
    }
    void cleanUpSequenceAndThresholdHits(time_point) override { script.call<void>("cleanUpSequenceAndThresholdHits"); }
    void cleanupThresholdRuleEvalStates(const time_point&) override
    {
        script.call<void>("cleanupThresholdRuleEvalStates");
    }
    void cleanupThresholdRuleEvalStatesForKelvo(const time_point&) override
    {
        script.call<void>("cleanupThresholdRuleEvalStatesForKelvo");
    }
    std::uint64_t purgeSandvaultSubmissions() override
    {
        return script.call<std::uint64_t>("purgeSandvaultSubmissions");
    }

    FakeDataScript script;
};

}  // namespace vqtest
