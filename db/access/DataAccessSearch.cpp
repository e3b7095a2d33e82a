#include <cstdint>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/EventSearchDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/LikePattern.h"
#include "db/statements/SqlStatementId.h"

namespace da
{

void EventSearchDataAccess::searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats,
                                                std::int32_t taskId, std::int64_t firstId, const std::string& text,
                                                std::int32_t step)
{
    const auto connection = getConnection();
    auto prepared = connection->prepareCachedStatement(statements().formatStatement(statement, dbc::SqlFragment("@")));
    std::uint32_t index = 0;
    // SQL Server takes the task id as the statement's first parameter; MySQL keeps it in a session variable.
    if (dbmsType() == dbc::EDbmsType_MicrosoftSQL)
        prepared->setInt32(index++, taskId);
    else
    {
        auto setId =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"SEARCH_SET_ID">()));
        setId->setInt32(0, taskId);
        setId->executeUpdate();
    }

    const std::string escaped = dbc::escapeLikePattern(text);
    const std::string exact = escaped;
    const std::string leading = escaped + "%_";
    const std::string anywhere = "%" + escaped + "%";
    // Rule names are localised: each pattern of the rule-name search goes with the language it is read in.
    const bool withLanguage = statement == dbc::sqlStatement<"SEARCH_ALARMS_BY_RULENAME">();
    const auto bindPattern = [&](const std::string& pattern, std::int32_t times) {
        for (std::int32_t i = 0; i < times; ++i)
        {
            if (withLanguage)
                prepared->setInt32(index++, languageId());
            prepared->setString(index++, pattern);
        }
    };
    for (const std::int32_t times : repeats)
    {
        bindPattern(exact, times);
        bindPattern(leading, times);
        prepared->setInt64(index++, firstId);
        prepared->setInt64(index++, firstId + step);
        bindPattern(anywhere, times);
    }
    prepared->executeUpdate();
}

std::optional<std::int64_t> EventSearchDataAccess::getSearchRowsFound(std::int32_t taskId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::optional<std::int64_t> count;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"SEARCH_ITEMS_FOUND">()));
        prepared->setInt32(0, taskId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            count = rows->getInt64(0);
        return count;
    });
}

std::uint64_t EventSearchDataAccess::updateBackgroundTaskSearchResults(std::int32_t taskId, ESqlStatement statement)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        prepared->setInt32(0, taskId);
        return static_cast<std::uint64_t>(prepared->executeUpdate());
    });
}

void EventSearchDataAccess::copySearchBufferToSearchResults()
{
    retrySqlCall([&](dbc::Connection* connection) {
        connection
            ->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"COPY_SEARCH_BUFFER_TO_SEARCH_RESULTS">()))
            ->executeUpdate();
        return true;
    });
}

std::optional<std::string> EventSearchDataAccess::getNewAdvancedSearchQueryName(std::string_view prefix)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NEW_ADVANCED_SEARCH_QUERY_NAME">()));
        prepared->setString(0, prefix);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

}  // namespace da
