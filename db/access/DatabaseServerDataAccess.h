#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IDatabaseServerData.h"

namespace da
{

// IDatabaseServerData on the calling thread's connection of the shared core.
class DatabaseServerDataAccess : public virtual DataAccessArea, public virtual IDatabaseServerData
{
public:
    using time_point = utils::TimePoint;

    explicit DatabaseServerDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    dbc::EDbmsType getDbmsType() override;
    std::string getDbmsVersion(bool full) override;
    bool doesDatabaseExist(std::string_view name) override;
    std::int64_t getDatabaseTotalSize() override;
    std::int64_t getDbDataSize() override;
    bool isLocalOrMsSqlServer() override;
    std::optional<std::int64_t> getDbTempDataSize() override;
    std::int64_t getRedoLogSize() override;
    std::int64_t getBinLogsSize() override;
    da::TransactionLogSettings getTransactionLogSettings() override;
    bool dumpTable(std::string_view tableName, std::filesystem::path directory) override;
    bool dumpRunningQueries(const std::filesystem::path& file) override;
    std::optional<da::DbDirectoryPaths> getLocalDbTempDirPath() override;
    std::optional<da::DbDirectoryPaths> getDbTempDirPath() override;
    void checkDbmsSettings(bool cloud) override;
    std::string getDbServerHost() override;
    bool isDbServerLocal() override;
    std::optional<std::string> getDbSetting(std::string_view name) override;
    bool testDbLock(std::u16string_view name) override;
    std::optional<std::pair<std::int64_t, std::int64_t>> getMinMax(std::string_view tableName,
                                                                   std::string_view columnName) override;
    std::vector<std::string> getTopDebugStack(unsigned int count) override;
    void getDatabaseDebugInfoSince(const time_point& since,
                                   const std::function<void(const da::DebugTableEntry&)>& onEntry,
                                   const std::vector<da::DbLogCategory>& categories) override;
    std::optional<std::uint32_t> getGrowthStep(std::string_view table) override;
    void getPartitions(const std::function<void(const da::Partition&)>& onPartition) override;
    bool enumerateDbTempDirFiles(const std::function<void(const da::DbDataDirContent&)>& onFile) override;
    void getDbTables(const std::function<void(const da::DbTable&)>& onTable) override;
    std::vector<std::pair<std::string, std::uint32_t>> getPartitionedEventTables() override;
    std::optional<std::string> getLastCommittedServerVersion() override;
    void commitLastServerVersion(const std::string& version) override;
    void addDbLogMessage(const std::string& message, da::DbLogCategory category) override;
    void killConnection(const boost::uuids::uuid& requestId,
                        const std::function<boost::optional<unsigned long>()>& pidProvider) override;
    std::optional<std::string> getDatabaseId() override;
    void regenerateDatabaseId() override;
    std::optional<std::uint32_t> getSqlProcessId() override;
    std::string getSqlProcessName() override;
};

}  // namespace da
