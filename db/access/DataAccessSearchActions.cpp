// The searches of stored events: one statement per step of an event search, and the results of an
// advanced search, all into the search buffer of the calling thread's connection.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/EventSearchDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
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
    data.retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements.formatStatement(statement, kLikeEscape));
        std::uint32_t index = 0;
        if (data.core().dbmsType() == dbc::EDbmsType_MicrosoftSQL)
            prepared->setInt32(index++, taskId);
        else
        {
            auto setId =
                connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"SEARCH_SET_ID">()));
            setId->setInt32(0, taskId);
            setId->executeUpdate();
        }
        prepared->setInt32(index++, matchKind);
        prepared->setInt64(index++, from);
        prepared->setInt64(index++, to);
        bindOwn(*prepared, index);
        prepared->setInt64(index++, limit);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace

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
            prepared.setInt64(index++, mountPoint);
            prepared.setString(index++, directory);
            prepared.setString(index++, file);
        },
        limit);
}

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
