#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/access/IDataAccess.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/RetrySqlCall.h"

class ConfigurationManager;
class IReporting;
class ISqlStatementsHandler;
// The rule translation updater of the application; only the translation operations use it.
class TranslationUpdater;

namespace dbc
{
class IConnectionManager;
class PreparedStatement;
}

// The data-access façade over the calling thread's connection of the connection manager. Holds no
// connection and starts no thread; the objects it points to belong to the application and must
// outlive it.
class DataAccess : public da::IDataAccess
{
public:
    // configuration and translationUpdater may be null. retryOptions replaces the retry policy's wait
    // and random seed (tests).
    DataAccess(dbc::IConnectionManager* connectionManager, ConfigurationManager* configuration,
               TranslationUpdater* translationUpdater, int maxAttempts, const ISqlStatementsHandler* statementsHandler,
               IReporting* reporting, dbc::RetryOptions retryOptions = {});
    ~DataAccess() override = default;

    void setLanguageId(int languageId) override;
    void setExternalIncidentManagement(bool enabled) override;
    EDbmsType getDbmsType() override;

    std::string getDbmsVersion(bool full) override;
    bool doesDatabaseExist(std::string_view name) override;

    std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) override;
    std::int64_t getDatabaseTotalSize() override;
    std::int64_t getDbDataSize() override;
    bool isLocalOrMsSqlServer() override;
    std::optional<std::int64_t> getDbTempDataSize() override;
    std::int64_t getRedoLogSize() override;
    std::int64_t getBinLogsSize() override;
    bool getTransactionLogSettings(std::optional<std::int32_t>* retentionDays) override;

    bool dumpTable(std::string_view tableName, std::filesystem::path directory) override;
    bool dumpRunningQueries(const std::filesystem::path& file) override;

    bool getLocalDbTempDirPath(da::DbDirectoryPaths* paths) override;
    bool getDbTempDirPath(std::filesystem::path* tmpdir, std::filesystem::path* datadir) override;

    bool checkDbmsSettings(bool cloud) override;

    bool fixPartitions() override;
    bool getOptimizeTablesQueue(const time_point& since, std::vector<std::string>* tables) override;
    bool optimizeTable(const std::string& table) override;
    bool updateStorageDays(const std::int32_t days[2]) override;
    std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() override;

    std::string getDbServerHost() override;
    bool isDbServerLocal() override;

    bool getDbSetting(std::string_view name, std::string* value) override;

    std::uint32_t rotateEventPartitions(bool flag, std::int64_t* singlePartitionDuration,
                                        std::uint32_t* purgeId) override;
    bool getPartitionInterval(std::int64_t* interval) override;
    bool insertNewPurge(const time_point& start, std::int32_t* purgeId) override;
    bool updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                          std::uint32_t second) override;
    bool getPurgeStats(std::vector<da::PurgeStats>* stats) override;
    bool getPurgeStatsById(std::int32_t purgeId, da::PurgeStats* stats) override;

    bool testDbLock(std::u16string_view name, bool* locked) override;

    bool purgeProcesses(const time_point& before, std::int64_t* count) override;
    bool cleanUpSequenceAndThresholdHits(time_point olderThan) override;
    bool cleanupThresholdRuleEvalStates(const time_point& olderThan) override;
    bool cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) override;
    boost::optional<std::uint64_t> purgeSandvaultSubmissions() override;

    bool getMinMax(std::string_view tableName, std::string_view columnName,
                   std::pair<std::int64_t, std::int64_t>* range) override;

    bool getColumnsFilters(ColumnsFiltersCategory category, std::unordered_map<int, std::string>* filters) override;

    bool getTopDebugStack(unsigned int count, std::vector<std::string>* stack) override;
    bool getActionHistoryBatchToExport(int batchSize, std::int64_t lastExportedId,
                                       std::vector<ah::ActionHistoryView>* out) override;
    bool getDatabaseDebugInfoSince(const time_point& since,
                                   const std::function<void(const da::DebugTableEntry&)>& onEntry,
                                   const std::vector<da::DbLogCategory>& categories) override;

    bool getGrowthStep(std::string_view table, std::uint32_t* step) override;
    bool getPartitions(const std::function<void(const da::Partition&)>& onPartition) override;
    bool enumerateDbTempDirFiles(const std::function<void(const da::DbDataDirContent&)>& onFile) override;
    bool getDbTables(const std::function<void(const da::DbTable&)>& onTable) override;
    bool getPartitionedEventTables(std::vector<std::pair<std::string, std::uint32_t>>* tables) override;

    bool getLastCommittedServerVersion(std::string* version) override;
    bool commitLastServerVersion(const std::string& version) override;

    bool addDbLogMessage(const std::string& message, da::DbLogCategory category) override;
    bool killConnection(const boost::uuids::uuid& requestId,
                        const std::function<boost::optional<unsigned long>()>& pidProvider) override;

    bool getDatabaseId(std::string* id) override;
    bool regenerateDatabaseId() override;

    bool getServerPerformanceStatistics(std::vector<da::Measurement>* out, EMeasurmentType type,
                                        int periodMinutes) override;
    bool addStat(std::uint64_t value, EMeasurmentType type) override;

    bool getServerPerformanceInfo(StatisticsInfo* info) override;
    bool storeServerPerformanceInfo(const StatisticsInfo& info) override;

    std::shared_ptr<dbc::Connection> getConnection() override;
    std::shared_ptr<dbc::Connection> getConnectionForRetry() override;
    bool storeObject(const ah::ActionHistoryRecord& record) override;
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override;

    bool getPolicyConfig(std::unordered_map<std::string, std::string>* values) override;
    bool setConfigValue(const std::string& key, const std::string& value) override;
    bool setPolicyConfigValue(const std::string& key, const std::string& value) override;
    bool removeConfigValue(const std::string& key) override;
    bool removePolicyConfigValue(const std::string& key) override;
    bool getConfigValue(const std::string& key, std::string* value) override;

    bool getSqlProcessId(std::uint32_t* pid) override;
    bool getSqlProcessName(std::string* name) override;

    // Not part of the interface.
    std::optional<std::int32_t> getEventsAndProcessesStorageDays();
    std::optional<std::int32_t> getAlarmsAndModulesStorageDays();
    std::optional<std::int64_t> getNonEmptyEventPartitionsCount();

    // The wall clock and the process id the operations stamp their work with (tests replace them).
    void setClock(std::function<time_point()> now);
    void setProcessIdSource(std::function<std::uint32_t()> processId);

    int languageId() const noexcept { return m_languageId; }
    bool externalIncidentManagement() const noexcept { return m_externalIncidentManagement; }
    bool rulesMigrated() const noexcept { return m_rulesMigrated; }
    bool excludeRemovedMachinesObjects() const noexcept { return m_excludeRemovedMachinesObjects; }
    std::int32_t ruleObjectType() const noexcept { return m_ruleObjectType; }
    std::int32_t exclusionObjectType() const noexcept { return m_exclusionObjectType; }
    std::int32_t blockedHashObjectType() const noexcept { return m_blockedHashObjectType; }

    using Work = std::function<bool(dbc::Connection*)>;
    using AuditedWork = std::function<bool(dbc::Connection*, std::vector<ah::ActionHistoryRecord>*)>;
    using AuditStorer = std::function<bool(const std::vector<ah::ActionHistoryRecord>&, dbc::Connection*)>;

    // The plain wrapper: the work on the thread's connection under the retry policy; a false result
    // is final, a lost connection is retried on a connection obtained again.
    bool retrySqlCall(const Work& call, const std::function<void()>& onFailure = {});
    // Every attempt in a transaction of its own, committed even when the work returns false.
    bool retrySqlTransaction(const Work& call, const std::function<void()>& onFailure = {});
    // The work and its audit records in one transaction; when the work fails its changes are undone
    // and the records are stored with the failure status. markWritten runs once the records are stored.
    bool retrySqlCallWithAudit(const AuditedWork& call, const AuditStorer& storer,
                               const std::function<void()>& markWritten);
    // As retrySqlCall; a missing tablespace of one of the tables is reported before the error passes.
    bool retrySqlCallRecreatingTables(const Work& call, const std::string* tables, std::size_t tableCount,
                                      const std::function<void()>& onFailure = {});
    // The first column of the last row of a statement without parameters; defaultValue without a row
    // or for NULL.
    std::int64_t getSingleValueUsingStatement(ESqlStatement statement, std::int64_t defaultValue);
    // Writes the records on the given connection, one row each; true when every row was written.
    bool storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection);

protected:
    // For the cloud-rules variant: the object kinds its rules, exclusions and blocked hashes are filed under.
    DataAccess(dbc::IConnectionManager* connectionManager, ConfigurationManager* configuration,
               TranslationUpdater* translationUpdater, int maxAttempts, const ISqlStatementsHandler* statementsHandler,
               IReporting* reporting, dbc::RetryOptions retryOptions, std::int32_t ruleObjectType,
               std::int32_t exclusionObjectType, std::int32_t blockedHashObjectType);

    const ISqlStatementsHandler& statements() const noexcept { return *m_statementsHandler; }
    IReporting& reporting() const noexcept { return *m_reporting; }
    time_point now() const;
    std::uint32_t processId() const;

private:
    std::uint64_t attempts() const;
    std::optional<std::int32_t> readStorageDays(int category);
    bool applyStorageDays(bool isEventsCategory, std::int32_t currentDays, std::int32_t newDays,
                          std::optional<std::int32_t> extraPartitions);
    std::optional<StoredEventsStats> queryStoredEventsStats(std::int32_t days);
    bool writeConfigValue(const std::string& key, const std::string& value, bool policy);
    bool deleteConfigValue(const std::string& key, bool policy);
    // Runs a catalogue statement with the bound parameters as an update; the affected rows, 0 when the
    // catalogue has no text for it.
    std::uint64_t runCleanup(ESqlStatement statement, const std::function<void(dbc::PreparedStatement&)>& bind);

    dbc::IConnectionManager* m_connectionManager;
    ConfigurationManager* m_configuration;
    TranslationUpdater* m_translationUpdater;
    int m_maxAttempts;
    int m_languageId = 0;
    bool m_externalIncidentManagement = false;
    bool m_rulesMigrated = false;
    const ISqlStatementsHandler* m_statementsHandler;
    std::int32_t m_ruleObjectType;
    std::int32_t m_exclusionObjectType;
    std::int32_t m_blockedHashObjectType;
    bool m_excludeRemovedMachinesObjects = false;
    IReporting* m_reporting;
    dbc::RetryOptions m_retryOptions;
    std::function<time_point()> m_now;
    std::function<std::uint32_t()> m_processId;
};
