#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/EDbmsType.h"
#include "db/access/ActionHistoryView.h"
#include "db/access/DataAccessRecords.h"

namespace ah
{
struct ActionHistoryRecord;
}

namespace dbc
{
class Connection;
}

namespace da
{

// The one door to the relational database for request handlers, tasks, periodic jobs and the
// start-up. An object is made for one use and dropped; every operation runs on the calling thread's
// connection. Operations return true when their work succeeded, false when their own check failed,
// and throw dbc::SQLException when the database stays unusable after the allowed attempts.
class IDataAccess
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDataAccess() = default;
    virtual void setLanguageId(int languageId) = 0;
    virtual void setExternalIncidentManagement(bool enabled) = 0;
    virtual EDbmsType getDbmsType() = 0;

    virtual std::string getDbmsVersion(bool full) = 0;
    virtual bool doesDatabaseExist(std::string_view name) = 0;

    virtual std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) = 0;
    virtual std::int64_t getDatabaseTotalSize() = 0;
    virtual std::int64_t getDbDataSize() = 0;
    virtual bool isLocalOrMsSqlServer() = 0;
    virtual std::optional<std::int64_t> getDbTempDataSize() = 0;
    virtual std::int64_t getRedoLogSize() = 0;
    virtual std::int64_t getBinLogsSize() = 0;
    // True when the server keeps a transaction or binary log; the days it keeps it, when known.
    virtual bool getTransactionLogSettings(std::optional<std::int32_t>* retentionDays) = 0;

    virtual bool dumpTable(std::string_view tableName, std::filesystem::path directory) = 0;
    virtual bool dumpRunningQueries(const std::filesystem::path& file) = 0;

    virtual bool getLocalDbTempDirPath(DbDirectoryPaths* paths) = 0;
    virtual bool getDbTempDirPath(std::filesystem::path* tmpdir, std::filesystem::path* datadir) = 0;

    // Logs the improper settings of the database server; always true. Nothing is checked in the cloud.
    virtual bool checkDbmsSettings(bool cloud) = 0;
    bool verifyDbmsConfiguration(bool cloud) { return checkDbmsSettings(cloud); }

    virtual bool fixPartitions() = 0;
    virtual bool getOptimizeTablesQueue(const time_point& since, std::vector<std::string>* tables) = 0;
    virtual bool optimizeTable(const std::string& table) = 0;
    // days[0]: events and processes, days[1]: alarms and modules.
    virtual bool updateStorageDays(const std::int32_t days[2]) = 0;
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() = 0;

    virtual std::string getDbServerHost() = 0;
    virtual bool isDbServerLocal() = 0;

    virtual bool getDbSetting(std::string_view name, std::string* value) = 0;

    virtual std::uint32_t rotateEventPartitions(bool flag, std::int64_t* singlePartitionDuration,
                                                std::uint32_t* purgeId) = 0;
    virtual bool getPartitionInterval(std::int64_t* interval) = 0;
    virtual bool insertNewPurge(const time_point& start, std::int32_t* purgeId) = 0;
    virtual bool updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                                  std::uint32_t second) = 0;
    virtual bool getPurgeStats(std::vector<PurgeStats>* stats) = 0;
    virtual bool getPurgeStatsById(std::int32_t purgeId, PurgeStats* stats) = 0;

    virtual bool testDbLock(std::u16string_view name, bool* locked) = 0;

    // On entry count holds the batch limit; true when fewer than the limit were removed.
    virtual bool purgeProcesses(const time_point& before, std::int64_t* count) = 0;
    // Clean-ups of the purge: rule matches and threshold evaluation states older than the time (the latter
    // for incidents kept here or in the cloud incident service), and old sandbox submissions. A database
    // without those tables has no statements for them, and nothing to clean.
    virtual bool cleanUpSequenceAndThresholdHits(time_point olderThan) = 0;
    virtual bool cleanupThresholdRuleEvalStates(const time_point& olderThan) = 0;
    virtual bool cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) = 0;
    virtual boost::optional<std::uint64_t> purgeSandvaultSubmissions() = 0;

    virtual bool getMinMax(std::string_view tableName, std::string_view columnName,
                           std::pair<std::int64_t, std::int64_t>* range) = 0;

    virtual bool getColumnsFilters(ColumnsFiltersCategory category, std::unordered_map<int, std::string>* filters) = 0;

    virtual bool getTopDebugStack(unsigned int count, std::vector<std::string>* stack) = 0;
    // Appends at most batchSize action-history rows with ids above lastExportedId, in ascending id order.
    virtual bool getActionHistoryBatchToExport(int batchSize, std::int64_t lastExportedId,
                                               std::vector<ah::ActionHistoryView>* out) = 0;
    virtual bool getDatabaseDebugInfoSince(const time_point& since,
                                           const std::function<void(const DebugTableEntry&)>& onEntry,
                                           const std::vector<DbLogCategory>& categories) = 0;

    // The growth step of the table's storage in MiB, where the database grows its files in steps.
    virtual bool getGrowthStep(std::string_view table, std::uint32_t* step) = 0;
    virtual bool getPartitions(const std::function<void(const Partition&)>& onPartition) = 0;
    virtual bool enumerateDbTempDirFiles(const std::function<void(const DbDataDirContent&)>& onFile) = 0;
    virtual bool getDbTables(const std::function<void(const DbTable&)>& onTable) = 0;
    virtual bool getPartitionedEventTables(std::vector<std::pair<std::string, std::uint32_t>>* tables) = 0;

    virtual bool getLastCommittedServerVersion(std::string* version) = 0;
    virtual bool commitLastServerVersion(const std::string& version) = 0;

    virtual bool addDbLogMessage(const std::string& message, DbLogCategory category) = 0;
    virtual bool killConnection(const boost::uuids::uuid& requestId,
                                const std::function<boost::optional<unsigned long>()>& pidProvider) = 0;

    virtual bool getDatabaseId(std::string* id) = 0;
    virtual bool regenerateDatabaseId() = 0;

    virtual bool getServerPerformanceStatistics(std::vector<Measurement>* out, EMeasurmentType type,
                                                int periodMinutes) = 0;
    virtual bool addStat(std::uint64_t value, EMeasurmentType type) = 0;

    virtual bool getServerPerformanceInfo(StatisticsInfo* info) = 0;
    virtual bool storeServerPerformanceInfo(const StatisticsInfo& info) = 0;

    virtual std::shared_ptr<dbc::Connection> getConnection() = 0;
    virtual std::shared_ptr<dbc::Connection> getConnectionForRetry() = 0;
    virtual bool storeObject(const ah::ActionHistoryRecord& record) = 0;
    virtual bool tryStoreObject(const ah::ActionHistoryRecord& record) = 0;

    virtual bool getPolicyConfig(std::unordered_map<std::string, std::string>* values) = 0;
    virtual bool setConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool setPolicyConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool removeConfigValue(const std::string& key) = 0;
    virtual bool removePolicyConfigValue(const std::string& key) = 0;
    virtual bool getConfigValue(const std::string& key, std::string* value) = 0;

    virtual bool getSqlProcessId(std::uint32_t* pid) = 0;
    virtual bool getSqlProcessName(std::string* name) = 0;
};

using IDataAccessPtr = std::shared_ptr<IDataAccess>;

}  // namespace da
