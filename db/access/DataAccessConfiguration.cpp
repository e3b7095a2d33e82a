// Configuration values, server identity and database diagnostics.
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/ConfigurationDataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DatabaseServerDataAccess.h"
#include "db/access/ResultSetCsv.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// Event ids have a statement of their own: the event tables are not one plain table.
constexpr std::string_view kEventsTable = "events";

}  // namespace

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

std::unordered_map<std::string, std::string> ConfigurationDataAccess::getPolicyConfig()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_POLICY_CONFIG">()))
                ->executeQuery();
        // The first value of a key is the one kept.
        std::unordered_map<std::string, std::string> values;
        while (rows && rows->next())
            values.emplace(rows->getString(0), rows->getString(1));
        return values;
    });
}

void ConfigurationDataAccess::writeConfigValue(const std::string& key, const std::string& value, bool policy)
{
    const ESqlStatement statement =
        policy ? dbc::sqlStatement<"UPDATE_POLICY_CONFIG_VALUE">() : dbc::sqlStatement<"UPDATE_CONFIG_VALUE">();
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        prepared->setString(0, value);
        prepared->setString(1, key);
        // The statement inserts or overwrites, so once it has run the key holds the value. MySQL counts
        // an overwrite with the same value as 0 changed rows: that no-op write is a success too.
        prepared->executeUpdate();
        return true;
    });
}

bool ConfigurationDataAccess::deleteConfigValue(const std::string& key, bool policy)
{
    const ESqlStatement statement =
        policy ? dbc::sqlStatement<"REMOVE_POLICY_CONFIG_VALUE">() : dbc::sqlStatement<"REMOVE_CONFIG_VALUE">();
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        prepared->setString(0, key);
        return prepared->executeUpdate() >= 1;
    });
}

void ConfigurationDataAccess::setConfigValue(const std::string& key, const std::string& value)
{
    writeConfigValue(key, value, false);
}

void ConfigurationDataAccess::setPolicyConfigValue(const std::string& key, const std::string& value)
{
    writeConfigValue(key, value, true);
}

bool ConfigurationDataAccess::removeConfigValue(const std::string& key)
{
    return deleteConfigValue(key, false);
}

bool ConfigurationDataAccess::removePolicyConfigValue(const std::string& key)
{
    return deleteConfigValue(key, true);
}

std::optional<std::string> ConfigurationDataAccess::getConfigValue(const std::string& key)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_CONFIG_VALUE">()));
        prepared->setString(0, key);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

std::unordered_map<int, std::string> ConfigurationDataAccess::getColumnsFilters(ColumnsFiltersCategory category)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_COLUMNS_FILTERS">()));
        prepared->setInt32(0, category);
        prepared->setInt32(1, languageId());
        auto rows = prepared->executeQuery();
        std::unordered_map<int, std::string> filters;
        while (rows && rows->next())
            filters.emplace(rows->getInt32(0), rows->getString(1));
        return filters;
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
