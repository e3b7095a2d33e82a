/*
 * Reads the rows of an executed statement through buffers bound to its columns. The constructor
 * maps each column to a C type, lays the bounded ones out in one shared row buffer, gives long
 * ones a buffer of their own, and binds them all. Each next lets the driver fill those buffers and
 * enlarges a long one that proved too small; the getters then decode the current row from them
 * without asking the driver. The statement handle can outlive this object or be reused, so cursor
 * ownership decides whether fetching and cleaning up are still allowed.
 */
#include "db/mssql/StatementResultSet.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "common/utils/TextConversion.h"
#include "db/mssql/OdbcDiagnostics.h"

namespace dbc::ms_sql
{
namespace
{

// The driver's own time type with fractional seconds, read as a plain time.
constexpr SQLLEN kSqlServerTime2 = -154;
// SQL Server never reports more than this for a column of fixed maximum size; a larger or zero octet
// length is a long type, read through a buffer of its own.
constexpr SQLLEN kLargestFixedColumn = 8000;
// A long value of unknown length is read up to this size.
constexpr std::size_t kLongestUnknownValue = std::size_t{1} << 30;

// How a column is fetched; a cType of 0 marks a type that is not bound at all.
struct TypeMapping
{
    SQLSMALLINT cType;
    std::uint64_t bytes;  // fixed size; 0 for character, wide and binary columns
    ColumnType columnType;
};

// Several SQL types share one C type, so the getters need to handle just a few layouts: SMALLINT,
// BIT and INTEGER all arrive as a 4-byte integer.
TypeMapping mapType(SQLLEN sqlType)
{
    switch (sqlType)
    {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return {SQL_C_CHAR, 0, ColumnType_String};
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return {SQL_C_WCHAR, 0, ColumnType_String};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return {SQL_C_BINARY, 0, ColumnType_Blob};
    case SQL_NUMERIC:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIT:
    case SQL_TINYINT:
        return {SQL_C_SLONG, 4, ColumnType_Long};
    case SQL_BIGINT:
        return {SQL_C_SBIGINT, 8, ColumnType_LongLong};
    case SQL_FLOAT:
    case SQL_REAL:
        return {SQL_C_FLOAT, 4, ColumnType_Float};
    case SQL_DATETIME:
    case SQL_TYPE_TIMESTAMP:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT), ColumnType_Timestamp};
    case SQL_TYPE_DATE:
        return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT), ColumnType_Date};
    case SQL_TYPE_TIME:
    case kSqlServerTime2:
        return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT), ColumnType_Time};
    default:
        return {0, 0, ColumnType_Other};
    }
}

// Bytes the driver needs for the closing zero: one for narrow text, two for wide text, none for
// binary data.
std::size_t terminatorOf(SQLSMALLINT cType)
{
    return cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
}

template <typename T>
T readAs(const char* p)
{
    // Copying avoids the alignment and aliasing rules that a pointer cast into a char buffer would
    // break. The buffer must hold at least sizeof(T) bytes.
    T value{};
    std::memcpy(&value, p, sizeof(T));
    return value;
}

}  // namespace

StatementResultSet::StatementResultSet(StatementWrapperPtr statement, bool hasResult)
    : m_statement(std::move(statement))
{
    // With no columns set up, next returns false and the destructor finds no cursor of its own.
    if (!hasResult)
        return;
    const SQLHSTMT h = m_statement->handle();
    checkResult(SQL_HANDLE_STMT, h, SQLNumResultCols(h, &m_columnCount), {});
    // Earlier results of this handle may have bound more columns, into buffers that are gone.
    checkResult(SQL_HANDLE_STMT, h, SQLFreeStmt(h, SQL_UNBIND), {});
    // The driver will hold addresses of the indicators inside these elements, so the vector keeps
    // this size from here on.
    m_columns.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(m_columnCount, 0)));
    std::uint64_t rowSize = 0;
    for (SQLSMALLINT i = 0; i < m_columnCount; ++i)
    {
        SQLLEN sqlType = 0;
        checkResult(SQL_HANDLE_STMT, h, SQLColAttribute(h, i + 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &sqlType), {});
        const TypeMapping mapping = mapType(sqlType);
        Column& c = m_columns[i];
        c.cType = mapping.cType;
        c.length = mapping.bytes;
        if (mapping.cType == SQL_C_CHAR || mapping.cType == SQL_C_WCHAR || mapping.cType == SQL_C_BINARY)
        {
            SQLLEN octets = 0;
            checkResult(SQL_HANDLE_STMT, h,
                        SQLColAttribute(h, i + 1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), {});
            if (octets <= 0 || octets > kLargestFixedColumn)
            {
                // A long column skips the row layout below; a negative offset is what sends
                // bindColumn and data to the column's own buffer.
                c.length = kLongColumnBuffer;
                c.own.assign(kLongColumnBuffer, 0);
                continue;
            }
            // A wide column reporting 20 octets gets 22 bytes, so a value of full length still
            // fits with its terminator.
            c.length = static_cast<std::uint64_t>(octets) + terminatorOf(mapping.cType);
        }
        if (c.length == 0)
            continue;
        // Each place starts on an 8-byte boundary so the driver and the readers see aligned values.
        rowSize = (rowSize + 7) & ~std::uint64_t{7};
        // For an INTEGER followed by a BIGINT, the first takes bytes 0 to 3, the size 4 is rounded
        // up to 8, and the second starts at offset 8 and ends the row at 16.
        c.offset = static_cast<std::int64_t>(rowSize);
        rowSize += c.length;
    }
    // Binding waits until the row has its final size, because growing it later would move the
    // memory the driver writes to.
    m_row.assign(rowSize, 0);
    for (SQLSMALLINT i = 0; i < m_columnCount; ++i)
        bindColumn(static_cast<std::uint32_t>(i));
    // A statement without a result opens no cursor, and closing one it never had would fail.
    if (m_columnCount > 0)
        m_statement->markCursorOpen(this);
}

StatementResultSet::~StatementResultSet()
{
    // If the handle has since moved on to another statement, its cursor and bindings are no longer
    // this object's to release.
    if (m_statement->cursorOwner() == this)
    {
        // The buffers die with this object while the shared handle may live on, so the driver must
        // forget their addresses first.
        SQLFreeStmt(m_statement->handle(), SQL_UNBIND);
        m_statement->closeQuietly();
    }
}

// Tells the driver where to put a column's value and its length or NULL mark. It is called again
// whenever next replaces a long column's buffer.
void StatementResultSet::bindColumn(std::uint32_t index)
{
    Column& c = m_columns[index];
    if (c.cType == 0)
        return;
    char* target = c.offset < 0 ? c.own.data() : m_row.data() + c.offset;
    const SQLHSTMT h = m_statement->handle();
    checkResult(SQL_HANDLE_STMT, h,
                SQLBindCol(h, static_cast<SQLUSMALLINT>(index + 1), c.cType, target, static_cast<SQLLEN>(c.length),
                           &c.indicator),
                {});
}

const StatementResultSet::Column& StatementResultSet::column(std::uint32_t index) const
{
    return m_columns.at(index);
}

const char* StatementResultSet::data(const Column& c) const
{
    return c.offset < 0 ? c.own.data() : m_row.data() + c.offset;
}

std::size_t StatementResultSet::valueLength(const Column& c) const
{
    // SQL_NO_TOTAL is negative too, so it has to be tested before the check that treats negative
    // indicators as empty.
    if (c.indicator == SQL_NO_TOTAL)
        return terminatedLength(c);
    if (c.indicator < 0)
        return 0;
    // The indicator gives the full length of the value even when the buffer held less, so it is
    // capped at the room before the terminator. With 11 bytes for narrow text, an indicator of 4
    // gives 4 and one of 50 gives 10.
    const std::size_t room = c.length - std::min<std::size_t>(c.length, terminatorOf(c.cType));
    return std::min(static_cast<std::size_t>(c.indicator), room);
}

std::size_t StatementResultSet::terminatedLength(const Column& c) const
{
    // Without a total from the driver, text ends at its terminator and binary data fills the buffer.
    const char* p = data(c);
    const std::size_t room = c.length - std::min<std::size_t>(c.length, terminatorOf(c.cType));
    if (c.cType == SQL_C_CHAR)
        return strnlen(p, room);
    if (c.cType == SQL_C_WCHAR)
    {
        std::size_t units = 0;
        // Both bytes of a unit must be zero to end the text, since a plain letter such as "A" has
        // one zero byte itself. With room for 20 bytes the scan stops at 10 units at the latest.
        while (units * 2 + 1 < room && (p[units * 2] != 0 || p[units * 2 + 1] != 0))
            ++units;
        return units * 2;
    }
    return room;
}

bool StatementResultSet::isNull(std::uint32_t index)
{
    return column(index).indicator == SQL_NULL_DATA;
}

// A NULL leaves the destination untouched, and a shorter value leaves its tail untouched, so the
// caller should initialise it.
void StatementResultSet::getBytes(std::uint32_t index, void* destination, std::size_t size)
{
    const Column& c = column(index);
    if (c.indicator == SQL_NULL_DATA)
        return;
    std::memcpy(destination, data(c), std::min(size, valueLength(c)));
}

std::unique_ptr<std::istream> StatementResultSet::getStream(std::uint32_t index)
{
    const Column& c = column(index);
    if (c.indicator == SQL_NULL_DATA)
        return std::make_unique<std::istringstream>(std::string());
    // The stream owns a copy, so it stays valid after next overwrites the row.
    return std::make_unique<std::istringstream>(std::string(data(c), valueLength(c)));
}

// NULL and columns that are not integers give 0; isNull tells a NULL from a stored zero.
std::int64_t StatementResultSet::getInt64(std::uint32_t index)
{
    const Column& c = column(index);
    if (c.indicator == SQL_NULL_DATA)
        return 0;
    if (c.cType == SQL_C_SBIGINT)
        return readAs<std::int64_t>(data(c));
    if (c.cType == SQL_C_SLONG)
        return readAs<std::int32_t>(data(c));
    return 0;
}

std::uint64_t StatementResultSet::getUInt64(std::uint32_t index)
{
    return static_cast<std::uint64_t>(getInt64(index));
}

float StatementResultSet::getFloat(std::uint32_t index)
{
    const Column& c = column(index);
    // The length test also turns away unmapped columns, which have length 0 and no bytes to read.
    if (c.indicator == SQL_NULL_DATA || c.length < sizeof(float))
        return 0;
    return readAs<float>(data(c));
}

// Turns a value of any mapped type into text. NULL gives an empty string, the same as an empty
// value, so callers that care ask isNull first.
std::u16string StatementResultSet::getWString(std::uint32_t index)
{
    const Column& c = column(index);
    if (c.indicator == SQL_NULL_DATA)
        return {};
    switch (c.cType)
    {
    case SQL_C_CHAR:
    case SQL_C_BINARY:
        return utils::toWide(std::string_view(data(c), valueLength(c)));
    case SQL_C_WCHAR: {
        // The length is in bytes: a value of 6 bytes becomes 3 UTF-16 units.
        std::u16string text(valueLength(c) / 2, u'\0');
        std::memcpy(text.data(), data(c), text.size() * 2);
        return text;
    }
    case SQL_C_FLOAT:
        // The format always writes six decimals, so 1.5 becomes "1.500000".
        return utils::toWide(fmt::format("{:f}", getFloat(index)));
    case SQL_C_TYPE_DATE:
        return utils::toWide(fmt::format("{:%Y-%m-%d}", getDateTime(index)));
    case SQL_C_TYPE_TIME:
        return utils::toWide(fmt::format("{:%H:%M:%S}", getDateTime(index)));
    case SQL_C_TYPE_TIMESTAMP:
        return utils::toWide(fmt::format("{:%Y-%m-%d %H:%M:%S}", getDateTime(index)));
    case SQL_C_SLONG:
    case SQL_C_SBIGINT:
        return utils::toWide(std::to_string(getInt64(index)));
    default:
        return {};
    }
}

std::string StatementResultSet::getString(std::uint32_t index)
{
    // Going through the wide form gives both getters the same formatting for numbers and dates.
    return utils::toUtf8(getWString(index));
}

// Asks the driver on every call, so the handle must still be on this result for the answer to
// belong to it.
std::string StatementResultSet::attributeText(std::uint32_t index, SQLUSMALLINT field)
{
    char buffer[128] = {};
    SQLSMALLINT length = 0;
    const SQLHSTMT h = m_statement->handle();
    checkResult(
        SQL_HANDLE_STMT, h,
        SQLColAttribute(h, static_cast<SQLUSMALLINT>(index + 1), field, buffer, sizeof(buffer), &length, nullptr), {});
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::string StatementResultSet::columnTableName(std::uint32_t index)
{
    return attributeText(index, SQL_DESC_TABLE_NAME);
}

std::string StatementResultSet::columnName(std::uint32_t index)
{
    return attributeText(index, SQL_DESC_NAME);
}

std::string StatementResultSet::columnOriginalName(std::uint32_t index)
{
    // For "SELECT id AS k" this asks for the underlying column id, while columnName asks for the
    // label k.
    return attributeText(index, SQL_DESC_BASE_COLUMN_NAME);
}

// Answers from the C type chosen in the constructor, so it works without a fetched row.
ColumnType StatementResultSet::columnType(std::uint32_t index)
{
    switch (column(index).cType)
    {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
        return ColumnType_String;
    case SQL_C_BINARY:
        return ColumnType_Blob;
    case SQL_C_SLONG:
        return ColumnType_Long;
    case SQL_C_SBIGINT:
        return ColumnType_LongLong;
    case SQL_C_FLOAT:
        return ColumnType_Float;
    case SQL_C_TYPE_TIMESTAMP:
        return ColumnType_Timestamp;
    case SQL_C_TYPE_DATE:
        return ColumnType_Date;
    case SQL_C_TYPE_TIME:
        return ColumnType_Time;
    default:
        return ColumnType_Other;
    }
}

std::uint32_t StatementResultSet::columnCount()
{
    return static_cast<std::uint32_t>(m_columns.size());
}

std::tm StatementResultSet::getDateTime(std::uint32_t index)
{
    // Fields the column does not carry stay zero: a date has no time of day, and a time has zero
    // year, month and day. A NULL gives the same all-zero value.
    std::tm result{};
    const Column& c = column(index);
    if (c.indicator == SQL_NULL_DATA)
        return result;
    if (c.cType == SQL_C_TYPE_DATE)
    {
        const auto d = readAs<SQL_DATE_STRUCT>(data(c));
        // Reverses the shifts of PreparedStatementImpl::setDateTime: 2024-02-05 becomes tm_year
        // 124, tm_mon 1 and tm_mday 5.
        result.tm_year = d.year - 1900;
        result.tm_mon = d.month - 1;
        result.tm_mday = d.day;
    }
    else if (c.cType == SQL_C_TYPE_TIME)
    {
        const auto t = readAs<SQL_TIME_STRUCT>(data(c));
        result.tm_hour = t.hour;
        result.tm_min = t.minute;
        result.tm_sec = t.second;
    }
    else if (c.cType == SQL_C_TYPE_TIMESTAMP)
    {
        const auto t = readAs<SQL_TIMESTAMP_STRUCT>(data(c));
        result.tm_year = t.year - 1900;
        result.tm_mon = t.month - 1;
        result.tm_mday = t.day;
        result.tm_hour = t.hour;
        result.tm_min = t.minute;
        result.tm_sec = t.second;
    }
    return result;
}

bool StatementResultSet::next()
{
    // Once the handle runs another statement, its cursor and bindings belong to someone else.
    if (m_statement->cursorOwner() != this || m_columns.empty())
        return false;
    const SQLHSTMT h = m_statement->handle();
    SQLRETURN rc = SQLFetch(h);
    // A value cut off by a small buffer comes back as success with info, so the growing loop below
    // relies on checkResult not throwing for that.
    checkResult(SQL_HANDLE_STMT, h, rc, {});
    if (rc == SQL_NO_DATA)
        return false;
    // Repeats until every long value of the row fits: enlarge the buffers that were too small,
    // bind them again, and read the same row once more. Enlarged buffers are kept, so later rows
    // of similar size need a single fetch.
    for (;;)
    {
        bool rebound = false;
        for (std::uint32_t i = 0; i < m_columns.size(); ++i)
        {
            Column& c = m_columns[i];
            // Places in the shared row are sized for the column's maximum, so just the columns
            // with a buffer of their own can need more room.
            if (c.offset >= 0 || c.cType == 0 || c.indicator == SQL_NULL_DATA)
                continue;
            std::size_t needed = 0;
            if (c.indicator == SQL_NO_TOTAL)
            {
                // The driver does not say how long the value is: grow while text fills the whole buffer.
                // Binary data has no terminator to tell, so it keeps what the buffer holds.
                const std::size_t room = c.length - terminatorOf(c.cType);
                // Text that stops short of the end is complete; text that fills the room may have
                // been cut, so the buffer doubles until the limit is reached.
                if (c.cType != SQL_C_BINARY && terminatedLength(c) >= room && c.length < kLongestUnknownValue)
                    needed = c.length * 2;
            }
            else if (static_cast<std::uint64_t>(c.indicator) + terminatorOf(c.cType) > c.length)
                needed = static_cast<std::size_t>(c.indicator) + terminatorOf(c.cType);
            if (needed == 0)
                continue;
            // The assignment may free the memory the driver is bound to, so the new bind must come
            // before the next fetch.
            c.own.assign(needed, 0);
            c.length = needed;
            bindColumn(i);
            rebound = true;
        }
        if (!rebound)
            return true;
        // A relative move of 0 reads the current row again without advancing, now into the larger
        // buffers. A forward-only cursor refuses this, so the handle needs a scrollable one.
        checkResult(SQL_HANDLE_STMT, h, SQLFetchScroll(h, SQL_FETCH_RELATIVE, 0), {});
    }
}

}  // namespace dbc::ms_sql
