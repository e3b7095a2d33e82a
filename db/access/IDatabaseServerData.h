#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/EDbmsType.h"
#include "db/access/DataAccessRecords.h"

namespace da
{

// The database server itself: its kind, version, sizes, settings, tables and partitions, its diagnostics, and the
// database's own identity. The calling rules are those of IDataAccess.
class IDatabaseServerData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDatabaseServerData() = default;

    virtual dbc::EDbmsType getDbmsType() = 0;

    virtual std::string getDbmsVersion(bool full) = 0;
    virtual bool doesDatabaseExist(std::string_view name) = 0;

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

    virtual std::string getDbServerHost() = 0;
    virtual bool isDbServerLocal() = 0;

    virtual bool getDbSetting(std::string_view name, std::string* value) = 0;

    virtual bool testDbLock(std::u16string_view name, bool* locked) = 0;

    virtual bool getMinMax(std::string_view tableName, std::string_view columnName,
                           std::pair<std::int64_t, std::int64_t>* range) = 0;

    virtual bool getTopDebugStack(unsigned int count, std::vector<std::string>* stack) = 0;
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

    virtual bool getSqlProcessId(std::uint32_t* pid) = 0;
    virtual bool getSqlProcessName(std::string* name) = 0;
};

}  // namespace da
