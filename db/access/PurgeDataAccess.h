/*
 * Declares the database side of storage periods, partition upkeep and purging, each operation
 * being one or a few catalogue statements. The class adds no fields of its own: connection,
 * statement texts and retries come through the DataAccessArea base. Storage settings are read by
 * one helper per category number and changed by another after a range check, while the cleanup
 * methods share a single update routine. Optional results are empty when the database gave no
 * usable answer.
 */
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IPurgeData.h"
#include "db/statements/SqlStatementId.h"

namespace dbc
{
// A declaration is enough, since the bind callback takes the statement by reference.
class PreparedStatement;
}  // namespace dbc

namespace da
{

// IPurgeData on the calling thread's connection of the shared core.
class PurgeDataAccess : public virtual DataAccessArea, public virtual IPurgeData
{
public:
    using time_point = utils::TimePoint;

    // The base is virtual, so a class deriving from this one must construct DataAccessArea itself;
    // this initializer then has no effect.
    explicit PurgeDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) override;
    bool fixPartitions() override;
    std::vector<std::string> getOptimizeTablesQueue(const time_point& since) override;
    bool optimizeTable(const std::string& table) override;
    // The array parameter is really a pointer, so the compiler does not check that two elements
    // are passed.
    bool updateStorageDays(const std::int32_t days[2]) override;
    std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() override;
    da::PartitionRotation rotateEventPartitions(bool flag, std::int32_t purgeId) override;
    std::optional<std::int64_t> getPartitionInterval() override;
    std::optional<std::int32_t> insertNewPurge() override;
    void updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                          std::uint32_t second) override;
    std::vector<da::PurgeStats> getPurgeStats() override;
    std::optional<da::PurgeStats> getPurgeStatsById(std::int32_t purgeId) override;
    da::ProcessesPurged purgeProcesses(const time_point& before, std::int64_t limit) override;
    void cleanUpSequenceAndThresholdHits(time_point olderThan) override;
    void cleanupThresholdRuleEvalStates(const time_point& olderThan) override;
    void cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) override;
    std::uint64_t purgeSandvaultSubmissions() override;

    // Not part of the interface.
    std::optional<std::int32_t> getEventsAndProcessesStorageDays();
    std::optional<std::int32_t> getAlarmsAndModulesStorageDays();
    std::optional<std::int64_t> getNonEmptyEventPartitionsCount();

private:
    std::optional<std::int32_t> readStorageDays(int category);
    // An empty extraPartitions refuses a changed value, because the upper limit cannot be worked
    // out without it.
    bool applyStorageDays(bool isEventsCategory, std::int32_t currentDays, std::int32_t newDays,
                          std::optional<std::int32_t> extraPartitions);
    std::optional<StoredEventsStats> queryStoredEventsStats(std::int32_t days);
    // Runs a catalogue statement with the bound parameters as an update; the affected rows, 0 when the
    // catalogue has no text for it.
    std::uint64_t runCleanup(ESqlStatement statement, const std::function<void(dbc::PreparedStatement&)>& bind);
};

}  // namespace da
