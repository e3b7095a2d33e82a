// Configuration values, server identity and database diagnostics.
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/ConfigurationDataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/ResultSetCsv.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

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

}  // namespace da
