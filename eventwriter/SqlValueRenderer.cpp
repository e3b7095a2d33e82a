/*
 * Turns values into the column texts of INSERT rows and binds optional values to prepared
 * statements. The row functions write the leading columns themselves and leave names and registry
 * data to the column functions, which cut, convert and quote. All of them append to the caller's
 * string, so one buffer can collect many rows. Separators matter: the directory and file columns
 * bring their own leading comma, the registry columns do not. Time texts pass through RowContext,
 * which saves formatting when neighbouring rows share a time.
 */
#include "eventwriter/SqlValueRenderer.h"

#include <ctime>
#include <type_traits>
#include <variant>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TimestampText.h"
#include "db/PreparedStatement.h"
#include "db/access/DataAccessTime.h"
#include "eventwriter/FileDirStatistics.h"
#include "eventwriter/IFileDirCache.h"
#include "eventwriter/UserReference.h"

using events::RegistryValue;

namespace sql_values
{

namespace
{

// Writes three columns, name, id and flag, of which either the name or the id is NULL. A cached id
// 42 gives ",NULL,42,0"; without one, the name "a.txt" gives ",'a.txt',NULL,NULL". Only hits are
// counted here.
void sqlValueRendererAppendNameColumns(std::optional<std::int64_t> cachedId, dbc::Connection& connection,
                                       std::string& out, eventwriter::FileDirStatistics& statistics,
                                       std::u16string_view name, std::size_t width)
{
    if (cachedId)
    {
        fmt::format_to(std::back_inserter(out), ",NULL,{},0", *cachedId);
        ++statistics.fromCache;
        return;
    }
    out += ',';
    // The caller has already cut the name to this width, so the cut inside quotedText changes
    // nothing.
    out += quotedText(connection, name, width);
    out += ",NULL,NULL";
}

}  // namespace

// Shares its cut with truncatedKeepingPairs, so a length taken from one always fits the text from
// the other.
std::size_t keptLengthKeepingPairs(std::u16string_view text, std::size_t limit) noexcept
{
    return da::cutUtf16View(text, limit).size();
}

std::u16string_view truncatedKeepingPairs(std::u16string_view text, std::size_t limit) noexcept
{
    return da::cutUtf16View(text, limit);
}

std::string formatTime(utils::TimePoint time)
{
    return utils::formatTimestamp(time, "{:%Y-%m-%d %H:%M:%S}", false, false);
}

std::string formatDate(utils::TimePoint time)
{
    return utils::formatTimestamp(time, "'{:%Y-%m-%d}'", false, false);
}

std::string_view optionalFlag(const std::optional<bool>& flag) noexcept
{
    if (!flag)
        return "NULL";
    return *flag ? "1" : "0";
}

std::string hexText(const void* data, std::size_t size)
{
    return utils::toHexString(data, size, false);
}

// The order matters. The limit counts UTF-16 units, so the cut precedes the conversion: 256
// letters "é" fit a width of 256 although they take 512 bytes in UTF-8. Quoting comes last, so no
// cut can remove the closing quote or split an escape.
std::string quotedText(dbc::Connection& connection, std::u16string_view text, std::size_t limit)
{
    return connection.quoteString(utils::toUtf8(truncatedKeepingPairs(text, limit)), '\'');
}

// At most one of the three columns gets a value and the others are NULL, so the row has the same
// shape for every kind of data. The integer 5 gives "5,NULL,NULL", and an empty value gives three
// NULLs.
void appendRegistryValueColumns(std::string& out, dbc::Connection& connection,
                                const dbc::ISqlStatementsHandler& statements, const RegistryValue::Data& value)
{
    std::visit(
        [&](const auto& data) {
            using T = std::decay_t<decltype(data)>;
            // The branches are chosen at compile time because each one uses data in a way that the
            // other types would not compile with.
            if constexpr (std::is_same_v<T, std::monostate>)
                out += "NULL,NULL,NULL";
            else if constexpr (std::is_same_v<T, std::u16string>)
                fmt::format_to(std::back_inserter(out), "NULL,{},NULL",
                               quotedText(connection, data, kRegistryTextWidth));
            else if constexpr (std::is_same_v<T, std::int64_t>)
                fmt::format_to(std::back_inserter(out), "{},NULL,NULL", data);
            else
            {
                // The bytes 01 AB become "01AB". Hexadecimal digits need no escaping, so this text
                // goes between plain quotes. Style 2 of SQL Server's CONVERT reads digits without
                // a 0x prefix, and varbinary(255) limits the result to 255 bytes; the other
                // dialect decodes with UNHEX.
                const std::string hex = hexText(data.data(), data.size());
                if (statements.getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
                    fmt::format_to(std::back_inserter(out), "NULL,NULL, CONVERT(varbinary({}), '{}', 2)",
                                   kRegistryTextWidth, hex);
                else
                    fmt::format_to(std::back_inserter(out), "NULL,NULL,UNHEX('{}')", hex);
            }
        },
        value);
}

void appendFileDirColumns(const eventwriter::IFileDirCache* cache, dbc::Connection& connection, std::string& out,
                          eventwriter::FileDirStatistics& directories, eventwriter::FileDirStatistics& files,
                          std::u16string_view directoryName, std::u16string_view fileName)
{
    // Cut before the lookup, so that the name searched in the cache is the same as the one
    // written. A directory name of 400 units is looked up by its first 330, or 329 if the cut
    // would split a surrogate pair.
    const std::u16string_view directory = truncatedKeepingPairs(directoryName, kDirectoryNameWidth);
    const std::u16string_view file = truncatedKeepingPairs(fileName, kFileNameWidth);
    // Without a cache the id is empty, and the name goes into the row as text.
    sqlValueRendererAppendNameColumns(cache ? cache->findDirectoryId(directory) : std::nullopt, connection, out,
                                      directories, directory, kDirectoryNameWidth);
    sqlValueRendererAppendNameColumns(cache ? cache->findFileId(file) : std::nullopt, connection, out, files, file,
                                      kFileNameWidth);
}

std::optional<std::tm> utcCalendarTime(utils::TimePoint time)
{
    // The calendar the database takes: from 1970 (the epoch of the stored times) to the year 9999.
    const std::int64_t ticks = time.time_since_epoch().count();
    // Tested on the ticks because the division below rounds toward zero: one tick before 1970
    // would become second 0 and pass as a valid time.
    if (ticks < 0)
        return std::nullopt;
    // Drops the fraction, so 15,000,000 ticks of 100 ns become second 1.
    const std::time_t t = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
    std::tm fields{};
    // tm_year counts from 1900, so the year 9999 is 8099 and passes, while 8100 is refused.
    if (gmtime_r(&t, &fields) == nullptr || fields.tm_year + 1900 > 9999)
        return std::nullopt;
    return fields;
}

// Binds the text at its full length, so any cut to a column width has to come first. An empty
// optional is bound as NULL, which also replaces a value left from an earlier execution; a present
// but empty text stays a text.
void bindOptionalWideText(dbc::PreparedStatement& statement, std::uint32_t index,
                          const std::optional<std::u16string>& text)
{
    if (text)
        statement.setWString(index, *text);
    else
        statement.setNull(index);
}

void bindOptionalDateTime(dbc::PreparedStatement& statement, std::uint32_t index,
                          const std::optional<utils::TimePoint>& time)
{
    // A time without a calendar form is bound as NULL rather than left unbound, so that a value of an
    // earlier execution of the same statement cannot stay in its place.
    const std::optional<std::tm> fields = time ? utcCalendarTime(*time) : std::nullopt;
    if (fields)
        statement.setDateTime(index, *fields, dbc::DateTimeKind_DateTime);
    else
        statement.setNull(index);
}

void appendFileRenameRow(std::string& out, RowContext& context, const eventwriter::IFileDirCache* cache,
                         eventwriter::FileDirStatistics& directories, eventwriter::FileDirStatistics& files,
                         std::int64_t eventId, utils::TimePoint time, std::int32_t locationKind,
                         std::u16string_view directoryName, std::u16string_view fileName)
{
    // Ends without a comma, because the directory columns start with one. The row begins like
    // "7,'2024-05-01 13:45:09',1".
    fmt::format_to(std::back_inserter(out), "{},'{}',{}", eventId, context.timeText(time), locationKind);
    appendFileDirColumns(cache, context.connection(), out, directories, files, directoryName, fileName);
}

void appendRegistryValueRow(std::string& out, RowContext& context, std::int64_t eventId, utils::TimePoint time,
                            const RegistryValue::Data& value)
{
    // Ends with a comma, unlike the file rows, because the registry columns start without one.
    fmt::format_to(std::back_inserter(out), "{},'{}',", eventId, context.timeText(time));
    appendRegistryValueColumns(out, context.connection(), context.statements(), value);
}

void appendProtocolRow(std::string& out, RowContext& context, std::int64_t eventId, utils::TimePoint time,
                       std::int64_t protocolId, const std::optional<bool>& inbound)
{
    // An unknown direction stays distinct from outbound: the last column is NULL for an empty flag
    // and 0 for false.
    fmt::format_to(std::back_inserter(out), "{},'{}',{},{}", eventId, context.timeText(time), protocolId,
                   optionalFlag(inbound));
}

void appendBitsJobAddFileRow(std::string& out, RowContext& context, const eventwriter::IFileDirCache* cache,
                             eventwriter::FileDirStatistics& directories, eventwriter::FileDirStatistics& files,
                             std::int64_t eventId, utils::TimePoint time, eventwriter::UserReference& owner,
                             std::u16string_view jobTitle, std::uint64_t fileCount, std::int32_t locationKind,
                             std::u16string_view directoryName, std::u16string_view fileName)
{
    // Must come before the formatting, which reads owner.id. The save uses the connection while
    // the row is still being built, ahead of the INSERT that will carry the row.
    owner.save(context.connection(), context.statements());
    // The title is quoted by the connection but not cut to a width. The count consists of digits
    // only, so plain quotes are enough for it.
    fmt::format_to(std::back_inserter(out), "{},'{}',{},{},'{}',{}", eventId, context.timeText(time), owner.id,
                   context.connection().quoteString(utils::toUtf8(jobTitle), '\''), fileCount, locationKind);
    appendFileDirColumns(cache, context.connection(), out, directories, files, directoryName, fileName);
}

void appendLastUsedProcessRow(std::string& out, std::int64_t processId, utils::TimePoint lastUsed)
{
    // The pattern has no quotes around the date because formatDate supplies them, giving
    // "12,'2024-05-01'".
    fmt::format_to(std::back_inserter(out), "{},{}", processId, formatDate(lastUsed));
}

// Remembers one time only: the times A, A, B, A are formatted three times. The returned reference
// points to the member text, which the next call with a different time overwrites, so use or copy
// it before then.
const std::string& RowContext::timeText(utils::TimePoint time)
{
    // Compares whole time points, so two times within the same second are formatted separately
    // although their texts are equal.
    if (!m_lastTime || *m_lastTime != time)
    {
        // The text is set before its time. If formatting throws, the old time still stands beside
        // the old text.
        m_lastTimeText = formatTime(time);
        m_lastTime = time;
        ++m_timesFormatted;
    }
    return m_lastTimeText;
}

}  // namespace sql_values

namespace eventwriter
{

void truncateWideKeepingPairs(std::u16string& text, std::size_t limit)
{
    // The kept length never exceeds the present one, so resize only shortens and adds no padding.
    text.resize(sql_values::keptLengthKeepingPairs(text, limit));
}

}  // namespace eventwriter
