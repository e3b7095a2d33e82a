#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The purge and the storage of events: partitions, storage days, the purge's records and its clean-ups. The calling
// rules are those of DataAreas.
class IPurgeData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IPurgeData() = default;

    virtual std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) = 0;

    // True when the start check of the partitions succeeded; false when the database refused a repair.
    virtual bool fixPartitions() = 0;
    // The tables due for an optimisation that was not run since the time.
    virtual std::vector<std::string> getOptimizeTablesQueue(const time_point& since) = 0;
    // True when the server reports the table optimised; false when it does not (not a table of this database).
    virtual bool optimizeTable(const std::string& table) = 0;
    // days[0]: events and processes, days[1]: alarms and modules. True when both counts were accepted; a
    // refused count (out of range) leaves its period as it was.
    virtual bool updateStorageDays(const std::int32_t days[2]) = 0;
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() = 0;

    // Rotates the event partitions under the purge record purgeId (from insertNewPurge).
    virtual PartitionRotation rotateEventPartitions(bool flag, std::int32_t purgeId) = 0;
    // In ticks; empty when the database has no partitioning installed.
    virtual std::optional<std::int64_t> getPartitionInterval() = 0;
    // The id of a new purge record started now by the data access's clock; empty when the procedure
    // answered none. Made before the rotation, so that a rotation that fails still has its record.
    virtual std::optional<std::int32_t> insertNewPurge() = 0;
    virtual void updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                                  std::uint32_t second) = 0;
    // The purges of the timeline period, in id order.
    virtual std::vector<PurgeStats> getPurgeStats() = 0;
    // -1 names the latest purge.
    virtual std::optional<PurgeStats> getPurgeStatsById(std::int32_t purgeId) = 0;

    // Removes at most limit process records from before the time; finished when fewer than the limit were
    // removed (a limit of 0 or less removes nothing and is finished).
    virtual ProcessesPurged purgeProcesses(const time_point& before, std::int64_t limit) = 0;
    // Clean-ups of the purge: rule matches and threshold evaluation states older than the time (the latter
    // for incidents kept here or in the cloud incident service), and old sandbox submissions. A database
    // without those tables has no statements for them, and nothing to clean.
    virtual void cleanUpSequenceAndThresholdHits(time_point olderThan) = 0;
    virtual void cleanupThresholdRuleEvalStates(const time_point& olderThan) = 0;
    virtual void cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) = 0;
    // How many submissions were removed.
    virtual std::uint64_t purgeSandvaultSubmissions() = 0;
};

}  // namespace da
