/*
 * Runs one prepared SQL text repeatedly over the same ODBC statement handle. The constructor
 * prepares the text and makes one slot per parameter marker; the setters write values into the
 * slots, and the driver reads those buffers only at execution. Because the driver keeps raw
 * addresses of a slot's buffer and indicator, the slots are sized once and stay in place.
 * Execution closes the cursor left by the last run, then walks the results with StatementImpl's
 * helpers, and a query hands its rows on through a StatementResultSet on the same handle.
 */
#include "db/mssql/PreparedStatementImpl.h"

#include <sqlext.h>

#include <cstring>
#include <iterator>
#include <string>

#include "common/utils/TextConversion.h"
#include "db/mssql/OdbcDiagnostics.h"
#include "db/mssql/StatementImpl.h"
#include "db/mssql/StatementResultSet.h"

namespace dbc::ms_sql
{
namespace
{

// Picks the SQL type a C type is bound as; text and unlisted types go out as wide character data.
SQLSMALLINT sqlTypeOf(SQLSMALLINT cType)
{
    switch (cType)
    {
    case SQL_C_FLOAT:
        return SQL_FLOAT;
    case SQL_C_TYPE_DATE:
        return SQL_TYPE_DATE;
    case SQL_C_TYPE_TIME:
        return SQL_TYPE_TIME;
    case SQL_C_TYPE_TIMESTAMP:
        return SQL_TYPE_TIMESTAMP;
    case SQL_C_SBIGINT:
        return SQL_BIGINT;
    case SQL_C_SLONG:
        return SQL_INTEGER;
    case SQL_C_BINARY:
        return SQL_VARBINARY;
    case SQL_C_WCHAR:
    default:
        return SQL_WVARCHAR;
    }
}

}  // namespace

PreparedStatementImpl::PreparedStatementImpl(const ConnectionWrapperPtr& session, const SqlRequest& request)
    : m_statement(std::make_shared<StatementWrapper>(session)), m_session(session), m_request(request)
{
    prepare();
    SQLSMALLINT count = 0;
    const SQLHSTMT h = m_statement->handle();
    checkResult(SQL_HANDLE_STMT, h, SQLNumParams(h, &count), m_request.text);
    // A negative count would turn into a large unsigned number, so it is taken as zero.
    m_parameterCount = static_cast<std::uint16_t>(count < 0 ? 0 : count);
    // Bound indicator addresses point into these slots, so the vector must not be resized once a
    // setter has run.
    m_slots.resize(m_parameterCount);
}

void PreparedStatementImpl::prepare()
{
    const SQLHSTMT h = m_statement->handle();
    // SQLPrepareA takes a non-const pointer, so it gets a copy; m_request keeps the text for error
    // reports and for preparing again.
    std::string text = m_request.text;
    checkResult(SQL_HANDLE_STMT, h,
                SQLPrepareA(h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
                m_request.text);
}

char* PreparedStatementImpl::prepareSlot(std::uint32_t index, SQLSMALLINT cType, std::size_t size, SQLLEN indicator)
{
    // The index counts from zero, and at throws std::out_of_range past the last marker. ODBC
    // counts parameters from one, hence the index + 1 in both bind calls.
    Slot& slot = m_slots.at(index);
    slot.indicator = indicator;
    // A kept binding keeps its C type, so a value of another type is bound again rather than written
    // into a buffer the driver reads as something else. A NULL fits any binding.
    const bool otherType = indicator != SQL_NULL_DATA && slot.bindCount > 0 && slot.cType != cType;
    // After setInt32 has bound 4 bytes, another setInt32 or a NULL takes this branch, while
    // setInt64 needs 8 bytes and another C type and so binds again.
    if (size <= slot.capacity && !otherType)
    {
        if (slot.bindCount > 0)
            return slot.buffer.get();
        // A value without bytes (a NULL) on a slot that was never bound.
        slot.cType = cType;
        ++slot.bindCount;
        checkResult(SQL_HANDLE_STMT, m_statement->handle(),
                    SQLBindParameter(m_statement->handle(), static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT,
                                     cType, sqlTypeOf(cType), 0, 0, nullptr, 0, &slot.indicator),
                    {});
        return nullptr;
    }
    // Capacity never shrinks: a slot of 40 bytes that is bound again for a 4-byte integer keeps
    // its 40.
    const std::size_t capacity = std::max<std::size_t>(size, slot.capacity);
    // This frees the old buffer while the driver still holds its address, so the bind below has to
    // follow before the next execution.
    slot.buffer = std::make_unique<char[]>(std::max<std::size_t>(capacity, 1));  // value-initialised: zero-filled
    slot.capacity = static_cast<std::uint32_t>(capacity);
    slot.cType = cType;
    ++slot.bindCount;
    checkResult(SQL_HANDLE_STMT, m_statement->handle(),
                SQLBindParameter(m_statement->handle(), static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT, cType,
                                 sqlTypeOf(cType), 0, 0, slot.buffer.get(), static_cast<SQLLEN>(capacity),
                                 &slot.indicator),
                {});
    return slot.buffer.get();
}

void PreparedStatementImpl::setValue(std::uint32_t index, SQLSMALLINT cType, const void* data, std::size_t size,
                                     SQLLEN indicator)
{
    char* buffer = prepareSlot(index, cType, size, indicator);
    // With no bytes to copy the buffer may be null, and memcpy must not get a null pointer even
    // for a size of zero.
    if (size != 0)
        std::memcpy(buffer, data, size);
}

// A kind other than date or time is sent as a timestamp. std::tm counts years from 1900 and months
// from zero, so tm_year 124 and tm_mon 1 become 2024 and 2. The indicator 0 merely says "not
// NULL", since ODBC takes the length of these fixed-size types from the C type.
void PreparedStatementImpl::setDateTime(std::uint32_t index, const std::tm& value, DateTimeKind kind)
{
    if (kind == DateTimeKind_Date)
    {
        SQL_DATE_STRUCT d{};
        d.year = static_cast<SQLSMALLINT>(value.tm_year + 1900);
        d.month = static_cast<SQLUSMALLINT>(value.tm_mon + 1);
        d.day = static_cast<SQLUSMALLINT>(value.tm_mday);
        setValue(index, SQL_C_TYPE_DATE, &d, sizeof(d), 0);
    }
    else if (kind == DateTimeKind_Time)
    {
        SQL_TIME_STRUCT t{};
        t.hour = static_cast<SQLUSMALLINT>(value.tm_hour);
        t.minute = static_cast<SQLUSMALLINT>(value.tm_min);
        t.second = static_cast<SQLUSMALLINT>(value.tm_sec);
        setValue(index, SQL_C_TYPE_TIME, &t, sizeof(t), 0);
    }
    else
    {
        SQL_TIMESTAMP_STRUCT t{};
        t.year = static_cast<SQLSMALLINT>(value.tm_year + 1900);
        t.month = static_cast<SQLUSMALLINT>(value.tm_mon + 1);
        t.day = static_cast<SQLUSMALLINT>(value.tm_mday);
        t.hour = static_cast<SQLUSMALLINT>(value.tm_hour);
        t.minute = static_cast<SQLUSMALLINT>(value.tm_min);
        t.second = static_cast<SQLUSMALLINT>(value.tm_sec);
        t.fraction = 0;
        setValue(index, SQL_C_TYPE_TIMESTAMP, &t, sizeof(t), 0);
    }
}

void PreparedStatementImpl::setInt32(std::uint32_t index, std::int32_t value)
{
    setValue(index, SQL_C_SLONG, &value, sizeof(value), 0);
}

void PreparedStatementImpl::setBool(std::uint32_t index, bool value)
{
    // Sharing the integer binding lets bool and int32 values alternate on one slot without a new
    // bind.
    setInt32(index, value ? 1 : 0);
}

void PreparedStatementImpl::setUInt32(std::uint32_t index, std::uint32_t value)
{
    setInt32(index, static_cast<std::int32_t>(value));
}

void PreparedStatementImpl::setInt64(std::uint32_t index, std::int64_t value)
{
    setValue(index, SQL_C_SBIGINT, &value, sizeof(value), 0);
}

void PreparedStatementImpl::setUInt64(std::uint32_t index, std::uint64_t value)
{
    setInt64(index, static_cast<std::int64_t>(value));
}

void PreparedStatementImpl::setBytes(std::uint32_t index, const void* data, std::size_t size)
{
    setValue(index, SQL_C_BINARY, data, size, static_cast<SQLLEN>(size));
}

void PreparedStatementImpl::setBlob(std::uint32_t index, std::istream& stream)
{
    // The stream is read into memory from its current position to its end, because the binding
    // needs the whole value and its size.
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    setBytes(index, bytes.data(), bytes.size());
}

void PreparedStatementImpl::setWString(std::uint32_t index, std::u16string_view value)
{
    // Sizes are in bytes, two per UTF-16 unit. For "abc" the slot needs 8 bytes, the indicator
    // says 6, and bytes 6 and 7 hold the terminator. An empty string still asks for 2 bytes, so it
    // has a real buffer and stays distinct from NULL.
    const std::size_t bytes = value.size() * 2;
    char* buffer = prepareSlot(index, SQL_C_WCHAR, bytes + 2, static_cast<SQLLEN>(bytes));
    std::memcpy(buffer, value.data(), bytes);
    buffer[bytes] = 0;
    buffer[bytes + 1] = 0;
}

void PreparedStatementImpl::setString(std::uint32_t index, std::string_view value)
{
    setWString(index, utils::toWide(value));
}

void PreparedStatementImpl::setNull(std::uint32_t index)
{
    // On a slot already bound this changes the indicator alone and keeps buffer and type; the wide
    // type matters just for a first bind.
    prepareSlot(index, SQL_C_WCHAR, 0, SQL_NULL_DATA);
}

void PreparedStatementImpl::setNullBinary(std::uint32_t index)
{
    // A first NULL is bound as SQL_VARBINARY here, because SQL Server does not convert nvarchar to
    // varbinary implicitly.
    prepareSlot(index, SQL_C_BINARY, 0, SQL_NULL_DATA);
}

void PreparedStatementImpl::executePrepared()
{
    // SQLExecute fails on a handle whose cursor is still open.
    m_statement->closeCursor();
    const SQLHSTMT h = m_statement->handle();
    try
    {
        checkResult(SQL_HANDLE_STMT, h, SQLExecute(h), m_request.text);
    }
    catch (const SQLException& e)
    {
        if (!isLostPreparedPlan(e))
            throw;
        // SQL_CLOSE drops the cursor but leaves the parameter bindings, so the values already set
        // serve the second run. That run is outside the try block, so its failure goes to the
        // caller and there is no third attempt.
        SQLFreeStmt(h, SQL_CLOSE);
        prepare();
        checkResult(SQL_HANDLE_STMT, h, SQLExecute(h), m_request.text);
    }
}

std::uint64_t PreparedStatementImpl::executeUpdate()
{
    try
    {
        executePrepared();
        return static_cast<std::uint64_t>(StatementImpl::drainRowCounts(*m_statement, m_request.text));
    }
    catch (const SQLException&)
    {
        m_statement->closeQuietly();
        throw;
    }
}

ResultSetPtr PreparedStatementImpl::executeQuery()
{
    try
    {
        executePrepared();
        // A text without any result set gives a null pointer here, unlike
        // StatementImpl::executeQuery, which returns an empty result set.
        if (!StatementImpl::findResultWithColumns(*m_statement, m_request.text))
            return nullptr;
        return std::make_unique<StatementResultSet>(m_statement);
    }
    catch (const SQLException&)
    {
        m_statement->closeQuietly();
        throw;
    }
}

ResultSetPtr PreparedStatementImpl::executeProcedure()
{
    // Nothing is added to the text, so the request itself has to contain the procedure call.
    return executeQuery();
}

}  // namespace dbc::ms_sql
