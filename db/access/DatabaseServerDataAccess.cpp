// Database information: the server's version, settings, tables and partitions.
#include "db/access/DatabaseServerDataAccess.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fmt/format.h>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "common/localization/LocalizedMessageText.h"
#include "common/reporting/IReporting.h"
#include "common/utils/FileUtils.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DatabaseHost.h"
#include "db/access/ResultSetCsv.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "platform/ThreadOwner.h"

namespace da
{

namespace
{

// Event ids have a statement of their own: the event tables are not one plain table.
constexpr std::string_view kEventsTable = "events";

constexpr std::int32_t kDefaultLanguage = 0;

// Setting names are the server's own constants; anything else never reaches the statement text.
bool isSettingName(std::string_view name)
{
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

}  // namespace

dbc::EDbmsType DatabaseServerDataAccess::getDbmsType()
{
    return dbmsType();
}

std::string DatabaseServerDataAccess::getDbmsVersion(bool full)
{
    auto connection = getConnection();
    auto rows = connection->createStatement()->executeQuery(statements().getStatement(
        full ? dbc::sqlStatement<"GET_DBMS_FULL_VERSION">() : dbc::sqlStatement<"GET_DBMS_VERSION">()));
    if (!rows || !rows->next())
        return {};
    return rows->getString(0);
}

bool DatabaseServerDataAccess::doesDatabaseExist(std::string_view name)
{
    auto connection = getConnection();
    // The name is bound, never written into the statement.
    auto prepared = connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"DOES_DATABASE_EXIST">()));
    prepared->setString(0, name);
    auto rows = prepared->executeQuery();
    return rows && rows->next();
}

void DatabaseServerDataAccess::checkDbmsSettings(bool cloud)
{
    if (cloud)
        return;
    auto connection = getConnection();
    std::vector<dbc::DbmsSettingWarning> warnings;
    if (!dbc::verifyDbmsSettings(reporting(), *connection, statements(), warnings, isDbServerLocal()) ||
        warnings.empty())
        return;
    std::string text = "Found improper settings of database, which may cause degradation of database performance:";
    for (const auto& warning : warnings)
        fmt::format_to(std::back_inserter(text), "\r\n- {}",
                       utils::localizedMessageText(warning.message, kDefaultLanguage));
    reporting().error("{}", text);
}

std::optional<std::string> DatabaseServerDataAccess::getDbSetting(std::string_view name)
{
    if (!isSettingName(name))
    {
        reporting().error("Cannot read the database setting '{}': not a setting name", name);
        return std::nullopt;
    }
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"GET_VARIABLE">(), dbc::SqlFragment(std::string(name)));
    const dbc::EDbmsType dbms = getDbmsType();
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto rows = connection->createStatement()->executeQuery(request);
        if (!rows || !rows->next())
            return std::nullopt;
        if (dbms == dbc::EDbmsType_MySQL)
            return rows->getString(1);
        if (dbms == dbc::EDbmsType_MicrosoftSQL)
            return rows->getString(0);
        return std::string();
    });
}

std::optional<std::uint32_t> DatabaseServerDataAccess::getGrowthStep(std::string_view table)
{
    // Only SQL Server grows its files in fixed steps; MySQL has no statement for it.
    if (statements().getStatement(dbc::sqlStatement<"GET_GROWTH_STEP_GB_FOR_TABLE">()).text.empty())
        return std::nullopt;
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::uint32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROWTH_STEP_GB_FOR_TABLE">()));
        prepared->setString(0, table);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getUInt32(0);
    });
}

void DatabaseServerDataAccess::getPartitions(const std::function<void(const da::Partition&)>& onPartition)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_PARTITIONS">()))
                        ->executeQuery();
        while (rows && rows->next())
            onPartition(da::Partition{rows->getString(0), rows->getInt64(1),
                                      rows->isNull(2) ? std::string("''") : rows->getString(2)});
        return true;
    });
}

void DatabaseServerDataAccess::getDbTables(const std::function<void(const da::DbTable&)>& onTable)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TABLES">()))
                        ->executeQuery();
        while (rows && rows->next())
            onTable(da::DbTable{rows->getString(0), rows->getInt64(1)});
        return true;
    });
}

std::vector<std::pair<std::string, std::uint32_t>> DatabaseServerDataAccess::getPartitionedEventTables()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::pair<std::string, std::uint32_t>> tables;
        auto rows =
            connection
                ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_PARTITIONED_EVENT_TABLES">()))
                ->executeQuery();
        while (rows && rows->next())
            tables.emplace_back(rows->getString(0), rows->getUInt32(1));
        return tables;
    });
}

std::string DatabaseServerDataAccess::getSqlProcessName()
{
    const dbc::EDbmsType dbms = getDbmsType();
    if (dbms == dbc::EDbmsType_MySQL)
        return "mysqld";
    if (dbms == dbc::EDbmsType_MicrosoftSQL)
        return "sqlservr";
    return {};
}

namespace
{

// The canonical form of a path, resolved against the current directory; the path itself when that
// cannot be had.
std::filesystem::path canonicalPathOrSelf(const std::filesystem::path& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    auto canonical = std::filesystem::canonical(absolute, error);
    return error ? path : canonical;
}

void listFiles(const std::filesystem::path& directory, const std::function<void(const da::DbDataDirContent&)>& onFile)
{
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || entryError)
            continue;
        const auto size = it->file_size(entryError);
        onFile(da::DbDataDirContent{it->path().filename().string(),
                                    entryError ? ~std::uint64_t{0} : static_cast<std::uint64_t>(size)});
    }
}

// "/var/lib/mysql/" and "/var/lib/mysql" both have the parent "/var/lib".
std::filesystem::path parentDirectory(const std::filesystem::path& path)
{
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const auto separator = text.find_last_of('/');
    if (separator == std::string::npos)
        return {};
    std::size_t end = separator;
    while (end > 0 && text[end - 1] == '/')
        --end;
    return end == 0 ? std::filesystem::path("/") : std::filesystem::path(text.substr(0, end));
}

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

std::string DatabaseServerDataAccess::getDbServerHost()
{
    const dbc::ConnectionSettings& settings = connectionManager()->getConnectionSettings();
    // A connection over the local socket names no host: the server is on this machine.
    if (settings.host.empty() && !settings.unixSocket.empty())
        return "localhost";
    return settings.host;
}

bool DatabaseServerDataAccess::isDbServerLocal()
{
    return da::isLocalHost(getDbServerHost());
}

bool DatabaseServerDataAccess::isLocalOrMsSqlServer()
{
    return getDbmsType() == dbc::EDbmsType_MicrosoftSQL || isDbServerLocal();
}

std::optional<da::DbDirectoryPaths> DatabaseServerDataAccess::getDbTempDirPath()
{
    auto connection = getConnection();
    auto rows = connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_TMP_DATA_DIR_PATH">()))
                    ->executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    const std::string temporary = rows->getString(0);
    const std::string data = rows->getString(1);
    if (temporary.empty() || data.empty())
        return std::nullopt;
    return da::DbDirectoryPaths{canonicalPathOrSelf(temporary), canonicalPathOrSelf(data)};
}

std::optional<da::DbDirectoryPaths> DatabaseServerDataAccess::getLocalDbTempDirPath()
{
    if (!isDbServerLocal())
        return std::nullopt;
    try
    {
        if (std::optional<da::DbDirectoryPaths> paths = getDbTempDirPath())
            return paths;
        reporting().debug("Failed to fetch path of database temporary directory!");
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
    return std::nullopt;
}

std::int64_t DatabaseServerDataAccess::getDbDataSize()
{
    const std::optional<da::DbDirectoryPaths> paths = getLocalDbTempDirPath();
    if (paths && getDbmsType() == dbc::EDbmsType_MySQL)
        return static_cast<std::int64_t>(utils::directorySize(paths->datadir));
    auto connection = getConnection();
    auto rows = connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_DB_DATA_SIZE">()))
                    ->executeQuery();
    return rows && rows->next() ? rows->getInt64(0) : 0;
}

std::optional<std::int64_t> DatabaseServerDataAccess::getDbTempDataSize()
{
    const dbc::EDbmsType dbms = getDbmsType();
    if (dbms != dbc::EDbmsType_MySQL && dbms != dbc::EDbmsType_MicrosoftSQL)
        return std::nullopt;
    auto connection = getConnection();
    auto rows = connection
                    ->prepareCachedStatement(statements().getStatement(
                        dbms == dbc::EDbmsType_MicrosoftSQL ? dbc::sqlStatement<"GET_DATABASE_TMP_SIZE">()
                                                            : dbc::sqlStatement<"GET_INNODB_TEMP_DATA_FILE_PATH">()))
                    ->executeQuery();
    if (!rows || !rows->next() || rows->isNull(0))
        return std::nullopt;
    if (dbms == dbc::EDbmsType_MicrosoftSQL)
        return rows->getInt64(0);
    return da::sumTempDataFileSizes(rows->getString(0));
}

std::int64_t DatabaseServerDataAccess::getRedoLogSize()
{
    if (getDbmsType() != dbc::EDbmsType_MySQL)
        return 0;
    const auto readNumber = [this](std::string_view name) -> std::optional<std::int64_t> {
        const std::optional<std::string> value = getDbSetting(name);
        if (!value)
            return std::nullopt;
        return da::parseSettingNumber(*value);
    };
    const std::string versionText = getDbmsVersion(false);
    const dbc::DbmsVersion version = dbc::parseDbmsVersion(versionText);
    if (dbc::isMariaDbVersionText(versionText))
    {
        // MariaDB numbers its versions on its own and keeps one redo log file since 10.5.
        const auto fileSize = readNumber("innodb_log_file_size");
        if (!fileSize)
            return 0;
        const std::optional<std::string> files = getDbSetting("innodb_log_files_in_group");
        const auto count = files ? da::parseSettingNumber(*files) : std::optional<std::int64_t>(1);
        return count ? *fileSize * *count : 0;
    }
    if (std::tie(version.major, version.minor, version.patch) >= std::make_tuple(8, 0, 30))
        return readNumber("innodb_redo_log_capacity").value_or(0);
    const auto fileSize = readNumber("innodb_log_file_size");
    const auto count = readNumber("innodb_log_files_in_group");
    if (!fileSize || !count || *count < INT32_MIN || *count > INT32_MAX)
        return 0;
    return *fileSize * *count;
}

std::int64_t DatabaseServerDataAccess::getBinLogsSize()
{
    const dbc::EDbmsType dbms = getDbmsType();
    std::int64_t sum = 0;
    try
    {
        retrySqlCall([&](dbc::Connection* connection) {
            sum = 0;
            try
            {
                auto rows =
                    connection
                        ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_DB_LOGS_SIZE">()))
                        ->executeQuery();
                while (rows && rows->next())
                    sum += rows->getInt64(dbms == dbc::EDbmsType_MicrosoftSQL ? 0 : 1);
            }
            catch (const dbc::SQLException& e)
            {
                // Binary logging is off: there are no logs to count.
                if (dbms != dbc::EDbmsType_MySQL || e.getErrorCode() != 1381)
                    throw;
                sum = 0;
            }
            return true;
        });
    }
    catch (const dbc::SQLException&)
    {
        return 0;
    }
    return sum;
}

da::TransactionLogSettings DatabaseServerDataAccess::getTransactionLogSettings()
{
    const dbc::EDbmsType dbms = getDbmsType();
    da::TransactionLogSettings settings;
    if (dbms == dbc::EDbmsType_MicrosoftSQL)
    {
        const std::optional<std::string> recovery = getDbSetting("Recovery");
        if (!recovery)
            return settings;
        std::string lower = *recovery;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        settings.kept = lower != "simple";
        return settings;
    }
    const std::optional<std::string> binaryLog = getDbSetting("log_bin");
    if (!binaryLog)
        return settings;
    const auto fitsInt32 = [](std::optional<std::int64_t> n) {
        return n && *n != 0 && *n >= INT32_MIN && *n <= INT32_MAX;
    };
    const auto numberOf = [this](std::string_view name) -> std::optional<std::int64_t> {
        const std::optional<std::string> text = getDbSetting(name);
        return text ? da::parseSettingNumber(*text) : std::nullopt;
    };
    if (const auto seconds = numberOf("binlog_expire_logs_seconds"); fitsInt32(seconds))
        settings.retentionDays = static_cast<std::int32_t>((*seconds + kSecondsPerDay - 1) / kSecondsPerDay);
    else if (const auto days = numberOf("expire_logs_days"); fitsInt32(days))
        settings.retentionDays = static_cast<std::int32_t>(*days);
    settings.kept = *binaryLog == "ON";
    return settings;
}

bool DatabaseServerDataAccess::testDbLock(std::u16string_view name)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"TEST_DB_LOCK">()));
        prepared->setWString(0, name);
        prepared->setBool(1, false);
        auto rows = prepared->executeProcedure();
        return rows && rows->next() && rows->getBool(0);
    });
}

bool DatabaseServerDataAccess::enumerateDbTempDirFiles(const std::function<void(const da::DbDataDirContent&)>& onFile)
{
    const std::optional<da::DbDirectoryPaths> paths = getLocalDbTempDirPath();
    if (!paths)
        return false;
    listFiles(parentDirectory(paths->datadir), onFile);
    if (getDbmsType() == dbc::EDbmsType_MySQL)
        listFiles(paths->datadir, onFile);
    return true;
}

std::optional<std::uint32_t> DatabaseServerDataAccess::getSqlProcessId()
{
    const dbc::EDbmsType dbms = getDbmsType();
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::uint32_t> {
        auto rows = connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_SQL_PROCESS_ID">()))
                        ->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        const std::uint64_t number = rows->getUInt64(0);
        std::uint32_t id = 0;
        if (dbms == dbc::EDbmsType_MySQL)
            id = platform::processIdOfThread(static_cast<std::uint32_t>(number));  // the server thread's process
        else if (dbms == dbc::EDbmsType_MicrosoftSQL)
            id = static_cast<std::uint32_t>(number);
        if (id == 0)
            return std::nullopt;
        return id;
    });
}

std::int64_t DatabaseServerDataAccess::getDatabaseTotalSize()
{
    const std::int64_t temporary = getDbTempDataSize().value_or(0);
    const std::int64_t redo = getRedoLogSize();
    const std::int64_t binaryLogs = getBinLogsSize();
    return redo + binaryLogs + getDbDataSize() + temporary;
}

}  // namespace da

namespace da
{

bool DatabaseServerDataAccess::dumpTable(std::string_view tableName, std::filesystem::path directory)
{
    if (!dbc::SqlIdentifier::isValid(tableName))
    {
        reporting().error("Cannot dump the table '{}': not a table name", tableName);
        return false;
    }
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"SELECT_ALL_FROM">(), dbc::SqlIdentifier(tableName));
    std::filesystem::path file = directory / std::string(tableName);
    file += ".log";
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(request);
        return rows && da::writeResultSetCsv(file, *rows);
    });
}

bool DatabaseServerDataAccess::dumpRunningQueries(const std::filesystem::path& file)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_FULL_PROCESSLIST">()));
        return rows && da::writeResultSetCsv(file, *rows);
    });
}

std::optional<std::pair<std::int64_t, std::int64_t>> DatabaseServerDataAccess::getMinMax(std::string_view tableName,
                                                                                         std::string_view columnName)
{
    dbc::SqlRequest request;
    if (tableName == kEventsTable)
        request = statements().getStatement(dbc::sqlStatement<"GET_FIRST_LAST_EVENT_ID">());
    else if (dbc::SqlIdentifier::isValid(tableName) && dbc::SqlIdentifier::isValid(columnName))
        request = statements().formatStatement(dbc::sqlStatement<"SELECT_OBJECT_ID_RANGE">(),
                                               dbc::SqlIdentifier(columnName), dbc::SqlIdentifier(tableName));
    else
    {
        reporting().error("Cannot read the id range of '{}.{}': not a table or column name", tableName, columnName);
        return std::nullopt;
    }
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(request);
        std::pair<std::int64_t, std::int64_t> range{0, 0};
        if (rows && rows->next())
            range = {rows->getInt64(0), rows->getInt64(1)};
        return std::optional<std::pair<std::int64_t, std::int64_t>>(range);
    });
}

std::optional<std::string> DatabaseServerDataAccess::getDatabaseId()
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_DATABASE_ID">()));
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

void DatabaseServerDataAccess::regenerateDatabaseId()
{
    if (getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"REGENERATE_DATABASE_ID">()))
            ->executeProcedure();
        return true;
    });
}

std::vector<std::string> DatabaseServerDataAccess::getTopDebugStack(unsigned int count)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::string> stack;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TOP_DEBUG_STACK">()));
        prepared->setInt32(0, static_cast<std::int32_t>(count));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            stack.push_back(rows->getString(0));
        return stack;
    });
}

void DatabaseServerDataAccess::getDatabaseDebugInfoSince(const time_point& since,
                                                         const std::function<void(const da::DebugTableEntry&)>& onEntry,
                                                         const std::vector<da::DbLogCategory>& categories)
{
    // No category selects no row; the statement would not even parse with an empty list.
    if (categories.empty())
        return;
    const dbc::SqlRequest request = statements().formatStatement(
        dbc::sqlStatement<"GET_DB_DEBUG_INFO">(), dbc::SqlFragment(fmt::format("{}", fmt::join(categories, ","))));
    const auto sinceFields = da::toUtcTm(since);
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(request);
        if (sinceFields)
            prepared->setDateTime(0, *sinceFields, dbc::DateTimeKind_DateTime);
        else
            prepared->setNull(0);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            onEntry(da::DebugTableEntry{rows->getInt32(0), rows->getDateTime(1), rows->getString(2)});
        return true;
    });
}

std::optional<std::string> DatabaseServerDataAccess::getLastCommittedServerVersion()
{
    try
    {
        return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
            auto rows = connection
                            ->prepareCachedStatement(
                                statements().getStatement(dbc::sqlStatement<"GET_LAST_USED_SERVER_APP_VERSION">()))
                            ->executeQuery();
            if (rows && rows->next())
                return rows->getString(0);
            return std::nullopt;
        });
    }
    catch (const dbc::SQLException&)
    {
        // A database older than the version record: the caller treats it as never used.
        return std::nullopt;
    }
}

void DatabaseServerDataAccess::commitLastServerVersion(const std::string& version)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_UPDATE_LAST_USED_SERVER_APP_VERSION">()));
        prepared->setString(0, version);
        prepared->executeUpdate();
        return true;
    });
}

void DatabaseServerDataAccess::addDbLogMessage(const std::string& message, da::DbLogCategory category)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_CATEGORY_MESSAGE_DEBUG_TABLE">()));
        prepared->setString(0, message);
        prepared->setInt32(1, category);
        prepared->executeUpdate();
        return true;
    });
}

void DatabaseServerDataAccess::killConnection(const boost::uuids::uuid& /*requestId*/,
                                              const std::function<boost::optional<unsigned long>()>& pidProvider)
{
    if (getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        const boost::optional<unsigned long> pid = pidProvider();
        if (!pid)
            return true;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"KILL_DATABASE_QUERY_BY_PID">()));
        prepared->setInt32(0, static_cast<std::int32_t>(*pid));
        prepared->executeProcedure();
        return true;
    });
}

}  // namespace da
