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
// database's own identity. The calling rules are those of DataAreas.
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
    // Not kept when a setting that tells it cannot be read.
    virtual TransactionLogSettings getTransactionLogSettings() = 0;

    // Whether the dump file was written: a name that is no table name, or a file that cannot be written,
    // writes none.
    virtual bool dumpTable(std::string_view tableName, std::filesystem::path directory) = 0;
    virtual bool dumpRunningQueries(const std::filesystem::path& file) = 0;

    // The directories of a database server on this machine; empty for a remote server, or when the server
    // does not tell them (a database error is logged, not passed on).
    virtual std::optional<DbDirectoryPaths> getLocalDbTempDirPath() = 0;
    // The server's temporary and data directories as it tells them; empty when it tells none.
    virtual std::optional<DbDirectoryPaths> getDbTempDirPath() = 0;

    // Logs the improper settings of the database server. Nothing is checked in the cloud.
    virtual void checkDbmsSettings(bool cloud) = 0;
    void verifyDbmsConfiguration(bool cloud) { checkDbmsSettings(cloud); }

    virtual std::string getDbServerHost() = 0;
    virtual bool isDbServerLocal() = 0;

    // The value of a server setting; empty for an unknown setting or a name that is no setting name.
    virtual std::optional<std::string> getDbSetting(std::string_view name) = 0;

    // Whether the named lock is taken.
    virtual bool testDbLock(std::u16string_view name) = 0;

    // The smallest and largest value of the column (0 and 0 for an empty table); empty for names that are
    // no table or column names, which never reach a statement.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> getMinMax(std::string_view tableName,
                                                                           std::string_view columnName) = 0;

    virtual std::vector<std::string> getTopDebugStack(unsigned int count) = 0;
    virtual void getDatabaseDebugInfoSince(const time_point& since,
                                           const std::function<void(const DebugTableEntry&)>& onEntry,
                                           const std::vector<DbLogCategory>& categories) = 0;

    // The growth step of the table's storage in MiB, where the database grows its files in steps; empty
    // where it does not.
    virtual std::optional<std::uint32_t> getGrowthStep(std::string_view table) = 0;
    virtual void getPartitions(const std::function<void(const Partition&)>& onPartition) = 0;
    // The files of a database server on this machine; false, with no file, for a remote server.
    virtual bool enumerateDbTempDirFiles(const std::function<void(const DbDataDirContent&)>& onFile) = 0;
    virtual void getDbTables(const std::function<void(const DbTable&)>& onTable) = 0;
    virtual std::vector<std::pair<std::string, std::uint32_t>> getPartitionedEventTables() = 0;

    // The version of the server that last used the database; empty when none is stored, or for a database
    // older than the record.
    virtual std::optional<std::string> getLastCommittedServerVersion() = 0;
    virtual void commitLastServerVersion(const std::string& version) = 0;

    virtual void addDbLogMessage(const std::string& message, DbLogCategory category) = 0;
    virtual void killConnection(const boost::uuids::uuid& requestId,
                                const std::function<boost::optional<unsigned long>()>& pidProvider) = 0;

    // Empty when the database has no identity stored.
    virtual std::optional<std::string> getDatabaseId() = 0;
    virtual void regenerateDatabaseId() = 0;

    // The database server's process on this machine; empty when it cannot be told.
    virtual std::optional<std::uint32_t> getSqlProcessId() = 0;
    // The name of the database server's process; empty for a server of an unknown kind.
    virtual std::string getSqlProcessName() = 0;
};

}  // namespace da
