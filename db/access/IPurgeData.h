#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The purge and the storage of events: partitions, storage days, the purge's records and its clean-ups. The calling
// rules are those of IDataAccess.
class IPurgeData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IPurgeData() = default;

    virtual std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) = 0;

    virtual bool fixPartitions() = 0;
    virtual bool getOptimizeTablesQueue(const time_point& since, std::vector<std::string>* tables) = 0;
    virtual bool optimizeTable(const std::string& table) = 0;
    // days[0]: events and processes, days[1]: alarms and modules.
    virtual bool updateStorageDays(const std::int32_t days[2]) = 0;
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() = 0;

    virtual std::uint32_t rotateEventPartitions(bool flag, std::int64_t* singlePartitionDuration,
                                                std::uint32_t* purgeId) = 0;
    virtual bool getPartitionInterval(std::int64_t* interval) = 0;
    virtual bool insertNewPurge(const time_point& start, std::int32_t* purgeId) = 0;
    virtual bool updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                                  std::uint32_t second) = 0;
    virtual bool getPurgeStats(std::vector<PurgeStats>* stats) = 0;
    virtual bool getPurgeStatsById(std::int32_t purgeId, PurgeStats* stats) = 0;

    // On entry count holds the batch limit; true when fewer than the limit were removed.
    virtual bool purgeProcesses(const time_point& before, std::int64_t* count) = 0;
    // Clean-ups of the purge: rule matches and threshold evaluation states older than the time (the latter
    // for incidents kept here or in the cloud incident service), and old sandbox submissions. A database
    // without those tables has no statements for them, and nothing to clean.
    virtual bool cleanUpSequenceAndThresholdHits(time_point olderThan) = 0;
    virtual bool cleanupThresholdRuleEvalStates(const time_point& olderThan) = 0;
    virtual bool cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) = 0;
    virtual boost::optional<std::uint64_t> purgeSandvaultSubmissions() = 0;
};

}  // namespace da
