// Database information: the server's version, settings, tables and partitions.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "common/localization/LocalizedMessageText.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace
{

// Used for the warnings written to the log, which have no user whose language could apply.
constexpr std::int32_t kDefaultLanguage = 0;

// Setting names are the server's own constants; anything else never reaches the statement text.
bool isSettingName(std::string_view name)
{
    // The name is placed into the statement as raw text, so this check is what keeps quotes,
    // spaces and semicolons out: max_connections passes, a;b does not. The unsigned char parameter
    // matters because std::isalnum is undefined for negative values.
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

}  // namespace

std::string DataAccess::getDbmsVersion(bool full)
{
    auto connection = getConnection();
    auto rows = connection->createStatement()->executeQuery(
        statements().getStatement(full ? ESqlStatement::GET_DBMS_FULL_VERSION : ESqlStatement::GET_DBMS_VERSION));
    // No row gives an empty string, so callers have to treat that as an unknown version.
    if (!rows || !rows->next())
        return {};
    return rows->getString(0);
}

bool DataAccess::doesDatabaseExist(std::string_view name)
{
    // Runs once, outside the retry wrapper. The existence of a row is the whole answer; its
    // columns are not read.
    auto connection = getConnection();
    // The name is bound, never written into the statement.
    auto prepared = connection->prepareStatement(statements().getStatement(ESqlStatement::DOES_DATABASE_EXIST));
    prepared->setString(0, name);
    auto rows = prepared->executeQuery();
    return rows && rows->next();
}

bool DataAccess::checkDbmsSettings(bool cloud)
{
    // The check is advisory: every path returns true and findings go only to the log. For the
    // cloud it ends before a connection is requested.
    if (cloud)
        return true;
    auto connection = getConnection();
    std::vector<DbmsSettingWarning> warnings;
    // A check that could not be completed is treated like one without findings.
    if (!verifyDbmsSettings(reporting(), *connection, statements(), warnings) || warnings.empty())
        return true;
    std::string text = "Found improper settings of database, which may cause degradation of database performance:";
    for (const auto& warning : warnings)
        fmt::format_to(std::back_inserter(text), "\r\n- {}", localizedMessageText(warning.message, kDefaultLanguage));
    // The text is passed as an argument, not as the format string, so braces in a warning are not
    // taken for placeholders.
    reporting().error("{}", text);
    return true;
}

bool DataAccess::getDbSetting(std::string_view name, std::string* value)
{
    if (!isSettingName(name))
    {
        reporting().error("Cannot read the database setting '{}': not a setting name", name);
        return false;
    }
    // Built once before the retried call, since the text is the same for each attempt; the lambda
    // only refers to it.
    const dbc::SqlRequest request =
        statements().formatStatement(ESqlStatement::GET_VARIABLE, dbc::SqlFragment(std::string(name)));
    const EDbmsType dbms = getDbmsType();
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(request);
        if (!rows || !rows->next())
            return false;
        // The value's column depends on the server: the second on MySQL, the first on Microsoft
        // SQL Server.
        if (dbms == EDbmsType_MySQL)
            *value = rows->getString(1);
        else if (dbms == EDbmsType_MicrosoftSQL)
            *value = rows->getString(0);
        return true;
    });
}

bool DataAccess::getPartitions(const std::function<void(const da::Partition&)>& onPartition)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_PARTITIONS))->executeQuery();
        // Partitions are passed on while the result is being read, without collecting them first.
        // A NULL third column arrives as two single quote characters, not as an empty string.
        while (rows && rows->next())
            onPartition(da::Partition{rows->getString(0), rows->getInt64(1),
                                      rows->isNull(2) ? std::string("''") : rows->getString(2)});
        return true;
    });
}

bool DataAccess::getDbTables(const std::function<void(const da::DbTable&)>& onTable)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_TABLES))->executeQuery();
        while (rows && rows->next())
            onTable(da::DbTable{rows->getString(0), rows->getInt64(1)});
        return true;
    });
}

bool DataAccess::getPartitionedEventTables(std::vector<std::pair<std::string, std::uint32_t>>* tables)
{
    // Entries the caller already had are kept, and each attempt first cuts the list back to them.
    // With three entries on entry and two added before the connection is lost, the repeat starts
    // from three again, so no table appears twice.
    const std::size_t before = tables->size();
    return retrySqlCall([&](dbc::Connection* connection) {
        tables->resize(before);
        auto rows = connection
                        ->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_PARTITIONED_EVENT_TABLES))
                        ->executeQuery();
        while (rows && rows->next())
            tables->emplace_back(rows->getString(0), rows->getUInt32(1));
        return true;
    });
}

bool DataAccess::getSqlProcessName(std::string* name)
{
    // No query is sent: the name follows from the server type alone. For a type other than these
    // two, *name keeps its earlier content.
    return retrySqlCall([&](dbc::Connection*) {
        const EDbmsType dbms = getDbmsType();
        if (dbms == EDbmsType_MySQL)
            *name = "mysqld";
        else if (dbms == EDbmsType_MicrosoftSQL)
            *name = "sqlservr";
        return true;
    });
}
