/*
 * Binds parameter values to a prepared statement, runs it and hands out its results. The setters
 * copy each value into a buffer owned by the wrapper and describe it in the matching MYSQL_BIND,
 * except for streams, which are only remembered and are read during execution. The execute methods
 * pass both to the wrapper and then step through the results until one fits. Result sets share the
 * wrapper with this object, so moving to a next result with columns invalidates the buffers of the
 * previous one.
 */
#include "db/mysql/PreparedStatementImpl.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "db/mysql/PreparedResultSet.h"

namespace dbc::my_sql
{

// The library and connection are copied into their members first and moved into the wrapper last.
// This relies on the order in which the members are declared, with m_wrapper after the other two.
PreparedStatementImpl::PreparedStatementImpl(LibMariaDBPtr library, ConnectionWrapperPtr connection,
                                             const SqlRequest& request, IReporting& sink)
    : m_library(library),
      m_connection(connection),
      m_wrapper(
          std::make_shared<PreparedStatementWrapper>(std::move(library), std::move(connection), request.text, sink))
{
    m_wrapper->prepare();
}

PreparedStatementImpl::~PreparedStatementImpl() = default;

// Indexes start at 0, so a statement with 3 parameters accepts 0 to 2. The error carries code 0
// because no server reported it.
PreparedStatementWrapper::Parameter& PreparedStatementImpl::parameter(std::uint32_t index)
{
    auto& parameters = m_wrapper->parameters();
    if (index >= parameters.size())
        throw MySQLException(fmt::format("Parameter index {} out of range ({} parameters)", index, parameters.size()),
                             "", 0, m_wrapper->sqlText());
    return parameters[index];
}

// Drops a stream set earlier for this index. Without this, execute would still send the old stream
// for a parameter that has since received a plain value.
void PreparedStatementImpl::forgetLongParameter(std::uint32_t index)
{
    std::erase_if(m_longParameters, [index](const auto& p) { return p.first == index; });
}

void PreparedStatementImpl::bindValue(std::uint32_t index, enum_field_types type, bool isUnsigned, const void* data,
                                      std::size_t size, std::size_t bufferBytes)
{
    auto& p = parameter(index);
    forgetLongParameter(index);
    // The buffer only grows: after an 8-byte integer, a 4-byte one reuses the same 8 bytes with a
    // length of 4.
    if (bufferBytes > p.capacity)
    {
        p.data.reset(new char[bufferBytes]);
        p.capacity = bufferBytes;
    }
    if (size)
        std::memcpy(p.data.get(), data, size);
    p.length = static_cast<unsigned long>(size);
    p.isNull = 0;
    MYSQL_BIND& bind = m_wrapper->parameterBinds()[index];
    bind.buffer_type = type;
    // Set on each call, because growing the buffer frees the block that the bind pointed to
    // before.
    bind.buffer = p.data.get();
    bind.buffer_length = static_cast<unsigned long>(size);
    bind.is_unsigned = isUnsigned;
    bind.length = &p.length;
    bind.is_null = &p.isNull;
}

void PreparedStatementImpl::setDateTime(std::uint32_t index, const std::tm& value, DateTimeKind kind)
{
    // Starts zeroed, so the parts that the kind leaves out go as zeros. The offsets of std::tm are
    // undone below: tm_year 124 and tm_mon 2 become 2024 and 3.
    MYSQL_TIME t{};
    if (kind != DateTimeKind_Time)
    {
        t.year = static_cast<unsigned>(value.tm_year + 1900);
        t.month = static_cast<unsigned>(value.tm_mon + 1);
        t.day = static_cast<unsigned>(value.tm_mday);
    }
    if (kind != DateTimeKind_Date)
    {
        t.hour = static_cast<unsigned>(value.tm_hour);
        t.minute = static_cast<unsigned>(value.tm_min);
        t.second = static_cast<unsigned>(value.tm_sec);
    }
    t.time_type = kind == DateTimeKind_Date   ? MYSQL_TIMESTAMP_DATE
                  : kind == DateTimeKind_Time ? MYSQL_TIMESTAMP_TIME
                                              : MYSQL_TIMESTAMP_DATETIME;
    bindValue(index, MYSQL_TYPE_DATETIME, false, &t, sizeof t, sizeof t);
}

void PreparedStatementImpl::setBool(std::uint32_t index, bool value)
{
    setInt32(index, value ? 1 : 0);
}

void PreparedStatementImpl::setInt64(std::uint32_t index, std::int64_t value)
{
    bindValue(index, MYSQL_TYPE_LONGLONG, false, &value, 8, 8);
}

void PreparedStatementImpl::setUInt64(std::uint32_t index, std::uint64_t value)
{
    bindValue(index, MYSQL_TYPE_LONGLONG, true, &value, 8, 8);
}

void PreparedStatementImpl::setBytes(std::uint32_t index, const void* data, std::size_t size)
{
    bindValue(index, MYSQL_TYPE_BLOB, false, data, size, size);
}

// Only the pointer to the stream is kept, so the stream must stay alive until the statement is
// executed. It is read there from its current position.
void PreparedStatementImpl::setBlob(std::uint32_t index, std::istream& stream)
{
    auto& p = parameter(index);
    forgetLongParameter(index);
    p.length = 0;
    p.isNull = 0;
    MYSQL_BIND& bind = m_wrapper->parameterBinds()[index];
    bind.buffer_type = MYSQL_TYPE_LONG_BLOB;
    bind.buffer = nullptr;
    bind.buffer_length = 0;
    bind.is_unsigned = false;
    // The earlier entry for this index was removed above, so an index appears at most once and its
    // data is not sent twice.
    m_longParameters.emplace_back(index, &stream);
}

void PreparedStatementImpl::setUInt32(std::uint32_t index, std::uint32_t value)
{
    bindValue(index, MYSQL_TYPE_LONG, true, &value, 4, 4);
}

void PreparedStatementImpl::setInt32(std::uint32_t index, std::int32_t value)
{
    bindValue(index, MYSQL_TYPE_LONG, false, &value, 4, 4);
}

void PreparedStatementImpl::setNull(std::uint32_t index)
{
    auto& p = parameter(index);
    forgetLongParameter(index);
    // The bind's is_null points at this flag since prepare, so setting it is what makes the value
    // NULL. The buffer stays allocated for a later value.
    p.isNull = 1;
    p.length = 0;
    MYSQL_BIND& bind = m_wrapper->parameterBinds()[index];
    bind.buffer_type = MYSQL_TYPE_STRING;
    bind.buffer = p.data.get();
    bind.buffer_length = 0;
}

void PreparedStatementImpl::setNullBinary(std::uint32_t index)
{
    setNull(index);
}

void PreparedStatementImpl::setString(std::uint32_t index, std::string_view value)
{
    // For "abc" the buffer needs 4 bytes and the bound length is 3. An empty string still asks for
    // one byte, so it has a buffer for its terminator.
    auto& p = parameter(index);
    // The text is kept with a terminating zero byte; the bound length excludes it.
    if (value.size() + 1 > p.capacity)
    {
        p.data.reset(new char[value.size() + 1]);
        p.capacity = value.size() + 1;
    }
    std::memcpy(p.data.get(), value.data(), value.size());
    p.data[value.size()] = '\0';
    forgetLongParameter(index);
    p.length = static_cast<unsigned long>(value.size());
    p.isNull = 0;
    MYSQL_BIND& bind = m_wrapper->parameterBinds()[index];
    bind.buffer_type = MYSQL_TYPE_STRING;
    bind.buffer = p.data.get();
    bind.buffer_length = static_cast<unsigned long>(value.size());
    bind.is_unsigned = false;
}

void PreparedStatementImpl::setWString(std::uint32_t index, std::u16string_view value)
{
    // The converted text is a temporary, which is enough because setString copies it before
    // returning.
    setString(index, utils::toUtf8(value));
}

std::uint64_t PreparedStatementImpl::executeUpdate()
{
    // The wrapper empties the list of streams as it sends them, so a blob parameter must be set
    // again before the next execution. Values set by the other setters remain bound.
    m_wrapper->execute(m_longParameters);
    return m_library->mysql_stmt_affected_rows(m_wrapper->handle());
}

// A field count of 0 marks a result that has only a status, such as that of an UPDATE. If the
// current result already has columns, nothing is skipped.
bool PreparedStatementImpl::skipToResultWithColumns()
{
    MYSQL_STMT* stmt = m_wrapper->handle();
    while (m_library->mysql_stmt_field_count(stmt) == 0)
        if (m_library->mysql_stmt_next_result(stmt) != 0)
            return false;
    return true;
}

ResultSetPtr PreparedStatementImpl::executeQuery()
{
    m_wrapper->execute(m_longParameters);
    if (!skipToResultWithColumns())
        return nullptr;
    return std::make_unique<PreparedResultSet>(m_wrapper);
}

ResultSetPtr PreparedStatementImpl::executeProcedure()
{
    m_wrapper->execute(m_longParameters);
    // Read after execute, which creates a new handle if the statement had been closed.
    MYSQL_STMT* stmt = m_wrapper->handle();
    MYSQL* mysql = m_connection->handle();
    for (;;)
    {
        // A procedure can return ordinary result sets before its output parameters, and those also
        // have columns. Only the server's status flag tells them apart, and it describes the
        // current result, so it is tested again after each step.
        if (m_library->mysql_stmt_field_count(stmt) != 0 && (mysql->server_status & SERVER_PS_OUT_PARAMS) != 0)
            return std::make_unique<ProcedurePreparedResultSet>(m_wrapper);
        if (m_library->mysql_stmt_next_result(stmt) != 0)
            return nullptr;
    }
}

ResultSetPtr PreparedStatementImpl::nextResultSet()
{
    MYSQL_STMT* stmt = m_wrapper->handle();
    // The current result is left first, then results without columns are passed over. The handle
    // is null once the statement was closed, and then there is nothing more to return.
    if (!stmt || m_library->mysql_stmt_next_result(stmt) != 0)
        return nullptr;
    if (!skipToResultWithColumns())
        return nullptr;
    return std::make_unique<PreparedResultSet>(m_wrapper);
}

}  // namespace dbc::my_sql
