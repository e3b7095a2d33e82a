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
    bool getOptimizeTablesQueue(const time_point&, std::vector<std::string>*) override
    {
        return script.call<bool>("getOptimizeTablesQueue");
    }
    bool optimizeTable(const std::string&) override { return script.call<bool>("optimizeTable"); }
    bool updateStorageDays(const std::int32_t[2]) override { return script.call<bool>("updateStorageDays"); }
    std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() override
    {
        return script.call<std::optional<std::pair<std::int32_t, std::int32_t>>>("getStorageDays");
    }
    std::uint32_t rotateEventPartitions(bool, std::int64_t*, std::uint32_t*) override
    {
        return script.call<std::uint32_t>("rotateEventPartitions");
    }
    bool getPartitionInterval(std::int64_t*) override { return script.call<bool>("getPartitionInterval"); }
    bool insertNewPurge(const time_point&, std::int32_t*) override { return script.call<bool>("insertNewPurge"); }
    bool updatePurgeStats(const time_point&, const std::string&, std::uint32_t, std::uint32_t) override
    {
        return script.call<bool>("updatePurgeStats");
    }
    bool getPurgeStats(std::vector<da::PurgeStats>*) override { return script.call<bool>("getPurgeStats"); }
    bool getPurgeStatsById(std::int32_t, da::PurgeStats*) override { return script.call<bool>("getPurgeStatsById"); }
    bool purgeProcesses(const time_point&, std::int64_t*) override { return script.call<bool>("purgeProcesses"); }
    bool cleanUpSequenceAndThresholdHits(time_point) override
    {
        return script.call<bool>("cleanUpSequenceAndThresholdHits");
    }
    bool cleanupThresholdRuleEvalStates(const time_point&) override
    {
        return script.call<bool>("cleanupThresholdRuleEvalStates");
    }
    bool cleanupThresholdRuleEvalStatesForKelvo(const time_point&) override
    {
        return script.call<bool>("cleanupThresholdRuleEvalStatesForKelvo");
    }
    boost::optional<std::uint64_t> purgeSandvaultSubmissions() override
    {
        return script.call<boost::optional<std::uint64_t>>("purgeSandvaultSubmissions");
    }

    FakeDataScript script;
};

}  // namespace vqtest
