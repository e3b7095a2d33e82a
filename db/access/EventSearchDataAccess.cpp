// The searches of stored events: one statement per step of an event search, and the results of an
// advanced search, all into the search buffer of the calling thread's connection.
#include "db/access/EventSearchDataAccess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/BasicEventInfo.h"
#include "db/access/DataAccessTime.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/LikePattern.h"
#include "db/statements/SqlIdentifier.h"
#include "db/statements/SqlStatementId.h"

namespace da
{

namespace
{

// The search statements declare '@' as their LIKE escape character.
const dbc::SqlFragment kLikeEscape("@");

// A search step that has used up its allowance finds nothing more; a negative limit never reaches a statement.
// Otherwise binds the task id where the dialect takes it as a parameter, or sets the session value the MySQL
// statements read, then the match kind and time range every step takes, then the step's own parameters;
// the limit comes last.
void runSearchStatement(DataAccessArea& data, const dbc::ISqlStatementsHandler& statements, ESqlStatement statement,
                        std::int32_t taskId, std::int32_t matchKind, std::int64_t from, std::int64_t to,
                        const std::function<void(dbc::PreparedStatement&, std::uint32_t&)>& bindOwn, std::int64_t limit)
{
    if (limit <= 0)
        return;
    // Everything is prepared and bound inside the callback, so that a repeated attempt, possibly
    // on another connection, sets the task id again.
    data.retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements.formatStatement(statement, kLikeEscape));
        // Counts the parameters used so far, since the leading task id is there for one dialect
        // only. With two own parameters SQL Server gets the task id at 0, match kind and range at
        // 1 to 3, its own at 4 and 5 and the limit at 6; otherwise each moves down by one and the
        // limit is at 5.
        std::uint32_t index = 0;
        if (data.core().dbmsType() == dbc::EDbmsType_MicrosoftSQL)
            prepared->setInt32(index++, taskId);
        else
        {
            // The session value lives on the connection, so it has to be set on the very one that
            // runs the search, and before it.
            auto setId =
                connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"SEARCH_SET_ID">()));
            setId->setInt32(0, taskId);
            setId->executeUpdate();
        }
        prepared->setInt32(index++, matchKind);
        prepared->setInt64(index++, from);
        prepared->setInt64(index++, to);
        // The step has to advance index by exactly what it binds, or the limit goes to the wrong
        // parameter.
        bindOwn(*prepared, index);
        prepared->setInt64(index++, limit);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace

// patternCount has to match the number of places where the chosen statement takes the pattern,
// each being a parameter of its own. The pattern is bound as given, unlike in searchActionsDirect:
// the caller supplies the wildcards and escapes literal ones with '@'.
void EventSearchDataAccess::searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind,
                                          std::int64_t from, std::int64_t to, const std::string& pattern,
                                          std::int32_t patternCount, std::int64_t limit)
{
    runSearchStatement(
        *this, statements(), statement, taskId, matchKind, from, to,
        [&](dbc::PreparedStatement& prepared, std::uint32_t& index) {
            for (std::int32_t i = 0; i < patternCount; ++i)
                prepared.setString(index++, pattern);
        },
        limit);
}

void EventSearchDataAccess::searchActionsByJoinedDirectoryFile(std::int32_t taskId, std::int32_t matchKind,
                                                               std::int64_t from, std::int64_t to,
                                                               const std::string& directory, const std::string& file,
                                                               std::int64_t limit)
{
    runSearchStatement(
        *this, statements(), dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_DIRECTORY_FILE">(), taskId, matchKind, from,
        to,
        [&](dbc::PreparedStatement& prepared, std::uint32_t& index) {
            prepared.setString(index++, directory);
            prepared.setString(index++, file);
        },
        limit);
}

void EventSearchDataAccess::searchActionsByJoinedMountPointDirectoryFile(std::int32_t taskId, std::int32_t matchKind,
                                                                         std::int64_t from, std::int64_t to,
                                                                         std::uint32_t mountPoint,
                                                                         const std::string& directory,
                                                                         const std::string& file, std::int64_t limit)
{
    runSearchStatement(
        *this, statements(), dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_MOUNTPOINT_DIRECTORY_FILE">(), taskId,
        matchKind, from, to,
        [&](dbc::PreparedStatement& prepared, std::uint32_t& index) {
            // Bound as 64 bits because an unsigned value above 2147483647, such as 3000000000,
            // does not fit a signed 32-bit parameter.
            prepared.setInt64(index++, mountPoint);
            prepared.setString(index++, directory);
            prepared.setString(index++, file);
        },
        limit);
}

// Binds no file part, so the limit follows one position earlier than in the search with a file.
void EventSearchDataAccess::searchActionsByJoinedMountPointDirectory(std::int32_t taskId, std::int32_t matchKind,
                                                                     std::int64_t from, std::int64_t to,
                                                                     std::uint32_t mountPoint,
                                                                     const std::string& directory, std::int64_t limit)
{
    runSearchStatement(
        *this, statements(), dbc::sqlStatement<"SEARCH_ACTIONS_BY_JOINED_MOUNTPOINT_DIRECTORY">(), taskId, matchKind,
        from, to,
        [&](dbc::PreparedStatement& prepared, std::uint32_t& index) {
            prepared.setInt64(index++, mountPoint);
            prepared.setString(index++, directory);
        },
        limit);
}

void EventSearchDataAccess::populateAdvancedSearchResults(const std::vector<da::SearchResultRow>& rows)
{
    if (rows.empty())
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SEARCH_ADVANCED_INSERT">()));
        // One prepared statement serves all rows: every pass overwrites its three parameters and
        // executes it again.
        for (const da::SearchResultRow& row : rows)
        {
            prepared->setInt32(0, row.taskId);
            prepared->setInt32(1, row.objectType);
            prepared->setInt64(2, row.objectId);
            prepared->executeUpdate();
        }
        return true;
    });
}

}  // namespace da

namespace da
{

// Looks for the text in three forms within a range of ids. repeats has one entry per section of
// the statement, telling how often each form occurs there; an entry n takes 3n + 2 parameters, or
// 6n + 2 in the rule-name search. With repeats {2, 1} on SQL Server the task id is at 0, exact at
// 1-2, leading at 3-4, the range at 5-6, anywhere at 7-8, and the second section fills 9 to 13.
void EventSearchDataAccess::searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats,
                                                std::int32_t taskId, std::int64_t firstId, const std::string& text,
                                                std::int32_t step)
{
    // The statement runs outside retrySqlCall, so a database error goes straight to the caller.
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

    // For the text cmd the forms are cmd, cmd%_ and %cmd%. The underscore demands at least one
    // more character, so cmd.exe matches the second form and cmd itself does not. The wildcards
    // are added after escaping, or they would be escaped too.
    const std::string escaped = dbc::escapeLikePattern(text);
    const std::string exact = escaped;
    const std::string leading = escaped + "%_";
    const std::string anywhere = "%" + escaped + "%";
    // Rule names are localised: each pattern of the rule-name search goes with the language it is read in.
    const bool withLanguage = statement == dbc::sqlStatement<"SEARCH_ALARMS_BY_RULENAME">();
    const auto bindPattern = [&](const std::string& pattern, std::int32_t times) {
        for (std::int32_t i = 0; i < times; ++i)
        {
            // The language goes directly before its pattern as a parameter of its own, so each
            // pattern then uses two positions.
            if (withLanguage)
                prepared->setInt32(index++, languageId());
            prepared->setString(index++, pattern);
        }
    };
    for (const std::int32_t times : repeats)
    {
        bindPattern(exact, times);
        bindPattern(leading, times);
        // The sum is 64-bit: firstId 1000 with step 500 binds 1000 and 1500. Whether an end is
        // included is up to the statement.
        prepared->setInt64(index++, firstId);
        prepared->setInt64(index++, firstId + step);
        bindPattern(anywhere, times);
    }
    prepared->executeUpdate();
}

// Gives nullopt when the query has no row, which differs from a count of 0; of several rows the
// last would count.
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

// Returns how many rows the statement changed. The statement is the caller's choice, but it has to
// take the task id as its one parameter and need no LIKE escape, since its text is not formatted
// here.
std::uint64_t EventSearchDataAccess::updateBackgroundTaskSearchResults(std::int32_t taskId, ESqlStatement statement)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        prepared->setInt32(0, taskId);
        return static_cast<std::uint64_t>(prepared->executeUpdate());
    });
}

// Has to follow the searches on the same thread: no task id is bound, and the buffer belongs to
// that thread's connection.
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

// The statement works out the name from the prefix; no row gives nullopt.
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

namespace da
{

// The query has to yield event id, process, opcode, time and client as columns 0 to 4, since they
// are read by position.
std::vector<sql_common::BasicEventInfo> EventSearchDataAccess::getEventsMatchingQuery(const std::string& query)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Rows of a failed attempt are not kept: a retry reads them all again.
        std::vector<sql_common::BasicEventInfo> found;
        auto result = connection->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"RULE_MATCHING_TASK">(), query));
        while (result && result->next())
        {
            sql_common::BasicEventInfo row;
            row.eventId = result->getInt64(0);
            // Process and time may be NULL and then become 0 and the default time point, the
            // latter also for a time that cannot be converted.
            row.process = result->isNull(1) ? 0 : result->getInt64(1);
            row.opcode = result->getInt32(2);
            if (!result->isNull(3))
                row.timestamp = da::fromUtcTm(result->getDateTime(3)).value_or(utils::TimePoint{});
            row.client = result->getInt32(4);
            found.push_back(row);
        }
        return found;
    });
}

}  // namespace da
