// The file and directory id cache's read of the most used names of recent event rows.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/access/FileDirCacheDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

constexpr const char* kFileDirIdsTable = "tmp_event_file_directory_ids";
// How many recent event rows the popularity count looks at.
constexpr std::int64_t kRecentEventRows = 1000000;

// Empties the temporary table when the read ends, however it ends, so the next read on this connection
// starts from an empty table.
class FileDirIdsTableCleanup
{
public:
    FileDirIdsTableCleanup(dbc::Connection& connection, dbc::SqlRequest truncate)
        : m_connection(connection), m_truncate(std::move(truncate))
    {
    }
    ~FileDirIdsTableCleanup()
    {
        try
        {
            m_connection.createStatement()->execute(m_truncate);
        }
        catch (...)
        {
            // The connection is gone or broken; the next user of the table empties it first anyway.
        }
    }
    FileDirIdsTableCleanup(const FileDirIdsTableCleanup&) = delete;
    FileDirIdsTableCleanup& operator=(const FileDirIdsTableCleanup&) = delete;

private:
    dbc::Connection& m_connection;
    dbc::SqlRequest m_truncate;
};

}  // namespace

da::PopularFilesAndDirectories FileDirCacheDataAccess::getMostPopularFilesAndDirectories(std::uint64_t limit)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::PopularFilesAndDirectories popular;
        const dbc::SqlIdentifier table(kFileDirIdsTable);
        auto statement = connection->createStatement();
        const dbc::SqlRequest truncate = statements().formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), table);
        statement->execute(statements().formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(),
                                                        table, dbc::SqlFragment("fileId BIGINT, dirId BIGINT")));
        FileDirIdsTableCleanup cleanup(*connection, truncate);
        // A table left filled by a read that lost its connection half-way is emptied before it is used.
        statement->execute(truncate);
        statement->executeUpdate(statements().formatStatement(
            dbc::sqlStatement<"UPDATE_LAST_EVENTS_FILE_DIRECTORY_IDS">(), table, kRecentEventRows));

        const auto readNames = [&](ESqlStatement select, ESqlStatement bump, auto& out) {
            std::vector<std::int64_t> ids;
            ids.reserve(static_cast<std::size_t>(limit));
            auto rows = statement->executeQuery(statements().formatStatement(select, table, limit));
            while (rows && rows->next())
            {
                out.push_back({rows->getWString(0), rows->getInt64(1)});
                ids.push_back(out.back().id);
            }
            rows.reset();
            if (!ids.empty() && dbmsType() == dbc::EDbmsType_MySQL)
                statement->execute(
                    statements().formatStatement(bump, dbc::SqlFragment(fmt::format("{}", fmt::join(ids, ",")))));
        };
        readNames(dbc::sqlStatement<"GET_MOST_POPULAR_FILES">(),
                  dbc::sqlStatement<"BUMP_MOST_POPULAR_FILES_LAST_USE_DATE">(), popular.files);
        readNames(dbc::sqlStatement<"GET_MOST_POPULAR_DIRECTORIES">(),
                  dbc::sqlStatement<"BUMP_MOST_POPULAR_DIRECTORIES_LAST_USE_DATE">(), popular.directories);
        return popular;
    });
}

}  // namespace da
