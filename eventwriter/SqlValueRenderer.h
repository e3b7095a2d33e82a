#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/utils/Ticks.h"
#include "db/Connection.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/RegistryEvent.h"
#include "events/sql/TempTableHandler.h"

namespace eventwriter
{
class IFileDirCache;
}  // namespace eventwriter
class IReporting;
namespace eventwriter
{
struct FileDirStatistics;
}  // namespace eventwriter

namespace eventwriter
{
class UserReference;
}  // namespace eventwriter

namespace dbc
{
class PreparedStatement;
}

// How the writer turns values into SQL literals for the rows it inserts as text, and how it binds the
// optional values of its prepared statements. Outside text never becomes SQL here without the
// connection's own quoting.
namespace sql_values
{

// Widths, in UTF-16 units, of the columns the writer cuts its texts to.
inline constexpr std::size_t kFileNameWidth = 260;
inline constexpr std::size_t kDirectoryNameWidth = 330;
inline constexpr std::size_t kRegistryTextWidth = 255;
inline constexpr std::size_t kUserNameWidth = 256;
inline constexpr std::size_t kPrincipalNameWidth = 1024;
inline constexpr std::size_t kWmiAmsiNameWidth = 768;
inline constexpr std::size_t kCommandLineWidth = 16384;
// The most rows one INSERT_VALUES statement carries.
inline constexpr std::size_t kRowsPerInsert = 1000;

// The length that keeps at most limit units without ending on the high half of a surrogate pair.
std::size_t keptLengthKeepingPairs(std::u16string_view text, std::size_t limit) noexcept;
std::u16string_view truncatedKeepingPairs(std::u16string_view text, std::size_t limit) noexcept;

// Text and date forms of a time point, whole seconds in UTC (the fraction is dropped, not rounded):
// "2024-05-01 13:45:09" (the row patterns add the quotes) and "'2024-05-01'" (quotes included).
std::string formatTime(utils::TimePoint time);
std::string formatDate(utils::TimePoint time);

// "1", "0" or "NULL".
std::string_view optionalFlag(const std::optional<bool>& flag) noexcept;

// Upper-case hexadecimal, two digits per byte.
std::string hexText(const void* data, std::size_t size);

// The text cut to limit units, converted to UTF-8 and quoted by the connection with "'".
std::string quotedText(dbc::Connection& connection, std::u16string_view text, std::size_t limit);

// The three registry data columns (integer, text, binary) of a value.
void appendRegistryValueColumns(std::string& out, dbc::Connection& connection,
                                const dbc::ISqlStatementsHandler& statements, const events::RegistryValue::Data& value);

// The directory columns, then the file columns, of a split path: a cached name becomes ",NULL,{id},0"
// and counts under fromCache, an unknown one ",{quoted name},NULL,NULL". cache may be null.
void appendFileDirColumns(const eventwriter::IFileDirCache* cache, dbc::Connection& connection, std::string& out,
                          eventwriter::FileDirStatistics& directories, eventwriter::FileDirStatistics& files,
                          std::u16string_view directoryName, std::u16string_view fileName);

// A NULL text when the optional is empty, else the wide text.
void bindOptionalWideText(dbc::PreparedStatement& statement, std::uint32_t index,
                          const std::optional<std::u16string>& text);
// A NULL when the optional is empty or the time has no calendar form (utcCalendarTime), else its UTC
// date-time at whole seconds.
void bindOptionalDateTime(dbc::PreparedStatement& statement, std::uint32_t index,
                          const std::optional<utils::TimePoint>& time);
// The UTC calendar time of the whole seconds; empty before 1970 and after the year 9999.
std::optional<std::tm> utcCalendarTime(utils::TimePoint time);

// What a row formatter keeps between the rows of one call: the connection that quotes, the catalogue
// (for the dialect) and the text of the last time point it formatted.
class RowContext
{
public:
    RowContext(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
        : m_connection(connection), m_statements(statements)
    {
    }

    dbc::Connection& connection() const noexcept { return m_connection; }
    const dbc::ISqlStatementsHandler& statements() const noexcept { return m_statements; }

    // The time's text, formatted once per distinct time point in a row.
    const std::string& timeText(utils::TimePoint time);
    // How many times a time point was formatted (not taken from the one-entry cache).
    std::size_t timesFormatted() const noexcept { return m_timesFormatted; }

private:
    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    std::optional<utils::TimePoint> m_lastTime;
    std::string m_lastTimeText;
    std::size_t m_timesFormatted = 0;
};

// The rows of the temporary tables filled by SQL text, without their parentheses and without blanks.
// Event time texts come from the context's one-entry cache.
// "events_file_rename_temp": event id, time, location kind, then the directory and file columns.
void appendFileRenameRow(std::string& out, RowContext& context, const eventwriter::IFileDirCache* cache,
                         eventwriter::FileDirStatistics& directories, eventwriter::FileDirStatistics& files,
                         std::int64_t eventId, utils::TimePoint time, std::int32_t locationKind,
                         std::u16string_view directoryName, std::u16string_view fileName);
// "registry_values_temporary_table": event id, time, then the three registry data columns.
void appendRegistryValueRow(std::string& out, RowContext& context, std::int64_t eventId, utils::TimePoint time,
                            const events::RegistryValue::Data& value);
// "events_protocol_temp": event id, time, protocol id, optional inbound flag.
void appendProtocolRow(std::string& out, RowContext& context, std::int64_t eventId, utils::TimePoint time,
                       std::int64_t protocolId, const std::optional<bool>& inbound);
// "events_bits_job_add_file_temp": the job owner is saved first (its id goes into the row), then event id,
// time, owner id, quoted job title, file count, location kind, and the remote path's directory and file
// columns.
void appendBitsJobAddFileRow(std::string& out, RowContext& context, const eventwriter::IFileDirCache* cache,
                             eventwriter::FileDirStatistics& directories, eventwriter::FileDirStatistics& files,
                             std::int64_t eventId, utils::TimePoint time, eventwriter::UserReference& owner,
                             std::u16string_view jobTitle, std::uint64_t fileCount, std::int32_t locationKind,
                             std::u16string_view directoryName, std::u16string_view fileName);
// "processesToUpdate_temp": process id and the last-use date.
void appendLastUsedProcessRow(std::string& out, std::int64_t processId, utils::TimePoint lastUsed);

// Puts the rows of [begin, end) into statements of at most kRowsPerInsert rows each: insert is the
// INSERT_VALUES request whose text keeps one "{}" for the row list, formatRow(out, record) appends one
// row without its parentheses. Nothing runs for an empty range; database errors propagate.
template <typename Iterator, typename RowFormatter>
void insertValuesInChunks(Iterator begin, Iterator end, const dbc::SqlRequest& insert, RowFormatter&& formatRow,
                          dbc::Statement& statement)
{
    std::string rows;
    while (begin != end)
    {
        rows.clear();
        std::size_t count = 0;
        do
        {
            if (count != 0)
                rows += ',';
            rows += '(';
            formatRow(rows, *begin);
            rows += ')';
            ++begin;
            ++count;
        } while (begin != end && count < kRowsPerInsert);
        statement.executeUpdate(dbc::SqlRequest(insert.statementId, fmt::format(fmt::runtime(insert.text), rows)));
    }
}

// Creates (or reuses) the temporary table and fills it with the rows of [begin, end). The caller keeps
// the handle while it reads the table; destroying it empties the table, also when this call fails.
template <typename Iterator, typename RowFormatter>
std::unique_ptr<sql_common::TempTableHandler>
insertIntoTempTable(IReporting& reporting, Iterator begin, Iterator end, std::string_view columnDefinitions,
                    std::string_view tableName, RowFormatter&& formatRow, dbc::Connection& connection,
                    const dbc::ISqlStatementsHandler& statements)
{
    auto handler = sql_common::createTempTable(reporting, columnDefinitions, statements, tableName, connection, true);
    auto statement = connection.createStatement();
    const dbc::SqlRequest insert = statements.formatInsertValues(dbc::SqlIdentifier(handler->tableName()));
    insertValuesInChunks(begin, end, insert, std::forward<RowFormatter>(formatRow), *statement);
    statement.reset();
    return handler;
}

}  // namespace sql_values

namespace eventwriter
{

// The general cut of wide texts to a column width: N = 0 empties the text, a text no longer than N is
// left alone, otherwise N units are kept, or N - 1 when unit N - 1 is the high half of a surrogate pair.
void truncateWideKeepingPairs(std::u16string& text, std::size_t limit);

}  // namespace eventwriter
