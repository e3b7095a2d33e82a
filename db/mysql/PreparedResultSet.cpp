/*
 * Reads the rows of an executed prepared statement from client memory. The constructor stores the
 * whole result, takes its metadata and has the statement wrapper bind one buffer per column;
 * next() then makes the library fill those buffers, and the getters decode them by column type. A
 * getter therefore needs a successful next() first and sees the current row only. The buffers
 * belong to the shared wrapper, so binding another result of the same statement replaces them.
 */
#include "db/mysql/PreparedResultSet.h"

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "db/mysql/ColumnTypes.h"
#include "db/mysql/StatementResultSet.h"

namespace dbc::my_sql
{

PreparedResultSet::PreparedResultSet(PreparedStatementWrapperPtr statement) : m_statement(std::move(statement))
{
    LibMariaDB& lib = m_statement->library();
    MYSQL_STMT* stmt = m_statement->handle();
    // Must be set before the result is stored: the library then works out the longest value of
    // each column, from which the wrapper sizes the text and blob buffers. Otherwise max_length
    // would not describe the rows.
    my_bool updateMaxLength = 1;
    lib.mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (lib.mysql_stmt_store_result(stmt))
        m_statement->raise();
    m_metadata = lib.mysql_stmt_result_metadata(stmt);
    if (!m_metadata)
        m_statement->raise();
    setStoredResult(lib, m_metadata, lib.mysql_stmt_num_rows(stmt), lib.mysql_stmt_field_count(stmt));
    m_statement->reportStoredResult(storedResultBytes(lib, m_metadata, m_rows));
    // The destructor does not run when a constructor throws, so the metadata has to be freed here
    // if binding fails.
    try
    {
        m_statement->bindResults(m_metadata);
    }
    catch (...)
    {
        lib.mysql_free_result(m_metadata);
        throw;
    }
    // next() returns false on an empty result without calling the library, so the fetch that meets
    // the end of the rows is made here.
    if (m_rows == 0)
        lib.mysql_stmt_fetch(stmt);
}

PreparedResultSet::~PreparedResultSet()
{
    m_statement->library().mysql_free_result(m_metadata);
}

// Runs before the base destructor, while the wrapper is still held. The handle is null if the
// statement was closed in the meantime, and then there is no result left to consume.
ProcedurePreparedResultSet::~ProcedurePreparedResultSet()
{
    if (statement().handle())
        statement().library().mysql_stmt_next_result(statement().handle());
}

// The reference points into the wrapper's column list and is valid until the next bindResults,
// which clears that list.
const PreparedStatementWrapper::Column& PreparedResultSet::column(std::uint32_t index)
{
    auto& columns = m_statement->columns();
    if (index >= columns.size())
        throw std::out_of_range(fmt::format("Column index {} out of range", index));
    return columns[index];
}

bool PreparedResultSet::isNull(std::uint32_t index)
{
    return column(index).isNull != 0;
}

// Copies the least of the requested size, the value's length and the buffer's capacity: 16 bytes
// asked of a 5-byte value in a 6-byte buffer copy 5. The rest of the destination is left as it
// was, and a NULL value writes nothing, so the caller must initialise it.
void PreparedResultSet::getBytes(std::uint32_t index, void* destination, std::size_t size)
{
    const auto& c = column(index);
    if (c.isNull || !c.data)
        return;
    std::size_t n = std::min<std::size_t>({size, c.length, c.capacity});
    std::memcpy(destination, c.data.get(), n);
}

// Returns the value as a 64-bit pattern, with signed types sign-extended first. A TINY byte 0xFF
// gives 255 when unsigned, but all 64 bits set when signed, which reads as -1 once cast back to a
// signed type.
std::uint64_t PreparedResultSet::readInteger(std::uint32_t index)
{
    const auto& c = column(index);
    if (c.isNull || !c.data)
        return 0;
    const char* p = c.data.get();
    switch (c.type)
    {
    case MYSQL_TYPE_TINY:
        return c.isUnsigned ? std::uint64_t(static_cast<std::uint8_t>(*p))
                            : static_cast<std::uint64_t>(std::int64_t(static_cast<std::int8_t>(*p)));
    case MYSQL_TYPE_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return c.isUnsigned ? std::uint64_t(v) : static_cast<std::uint64_t>(std::int64_t(static_cast<std::int16_t>(v)));
    }
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return c.isUnsigned ? std::uint64_t(v) : static_cast<std::uint64_t>(std::int64_t(static_cast<std::int32_t>(v)));
    }
    case MYSQL_TYPE_LONGLONG: {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case MYSQL_TYPE_BIT:
        return readBitValue(p, std::min<std::size_t>(c.length, c.capacity), c.fieldLength);
    case MYSQL_TYPE_NEWDECIMAL: {
        // The decimal arrives as text, and the copy gives it the terminator that the parser needs.
        // Parsing stops at the decimal point, so 12.75 gives 12.
        std::string text(p, std::min<std::size_t>(c.length, c.capacity));
        return c.isUnsigned ? std::strtoull(text.c_str(), nullptr, 10)
                            : static_cast<std::uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
    }
    default:
        return 0;
    }
}

float PreparedResultSet::getFloat(std::uint32_t index)
{
    const auto& c = column(index);
    if (c.isNull || c.type != MYSQL_TYPE_FLOAT || !c.data)
        return 0.0f;
    float v;
    std::memcpy(&v, c.data.get(), sizeof v);
    return v;
}

std::string PreparedResultSet::getString(std::uint32_t index)
{
    const auto& c = column(index);
    if (c.isNull || !c.data)
        return {};
    switch (c.type)
    {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_NEWDECIMAL:
        return c.isUnsigned ? std::to_string(getUInt64(index)) : std::to_string(getInt64(index));
    case MYSQL_TYPE_FLOAT:
        return fmt::format("{:f}", getFloat(index));
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME: {
        const auto* t = reinterpret_cast<const MYSQL_TIME*>(c.data.get());
        return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", t->year, t->month, t->day, t->hour, t->minute,
                           t->second);
    }
    case MYSQL_TYPE_DATE: {
        const auto* t = reinterpret_cast<const MYSQL_TIME*>(c.data.get());
        return fmt::format("{:02d}-{:02d}-{:02d}", t->year, t->month, t->day);
    }
    case MYSQL_TYPE_TIME: {
        const auto* t = reinterpret_cast<const MYSQL_TIME*>(c.data.get());
        // The sign is kept apart from the unsigned parts: neg set with 3, 4 and 5 gives -03:04:05.
        return fmt::format("{}{:02d}:{:02d}:{:02d}", t->neg ? "-" : "", t->hour, t->minute, t->second);
    }
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
        // The length is the value's full size even if the library had to cut it, so the capacity
        // bounds the read.
        return std::string(c.data.get(), std::min<std::size_t>(c.length, c.capacity));
    case MYSQL_TYPE_BIT:
        return std::to_string(getUInt64(index));
    default:
        return {};
    }
}

std::tm PreparedResultSet::getDateTime(std::uint32_t index)
{
    std::tm tm{};
    const auto& c = column(index);
    if (c.isNull || !c.data)
        return tm;
    const auto* t = reinterpret_cast<const MYSQL_TIME*>(c.data.get());
    switch (c.type)
    {
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
        // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
        // A TIME column enters below and leaves the date fields zero.
        tm.tm_year = static_cast<int>(t->year) - 1900;
        tm.tm_mon = static_cast<int>(t->month) - 1;
        tm.tm_mday = static_cast<int>(t->day);
        [[fallthrough]];
    case MYSQL_TYPE_TIME:
        tm.tm_hour = static_cast<int>(t->hour);
        tm.tm_min = static_cast<int>(t->minute);
        tm.tm_sec = static_cast<int>(t->second);
        break;
    default:
        break;
    }
    return tm;
}

bool PreparedResultSet::next()
{
    MYSQL_STMT* stmt = m_statement->handle();
    // A statement closed by the out-of-sync recovery has released its stored rows.
    if (m_fetched >= m_rows || !stmt)
        return false;
    LibMariaDB& lib = m_statement->library();
    // Storing the result does not fix the read position for this object, so the first call starts
    // at row 0 explicitly.
    if (m_fetched == 0)
        lib.mysql_stmt_data_seek(stmt, 0);
    const int rc = lib.mysql_stmt_fetch(stmt);
    // A truncated row still counts as a row; the getters that copy bytes limit themselves to the
    // buffer's capacity.
    if (rc == 0 || rc == MYSQL_DATA_TRUNCATED)
    {
        ++m_fetched;
        return true;
    }
    if (rc == 1)
        m_statement->raise();
    return false;
}

}  // namespace dbc::my_sql
