/*
 * Owns a server-side statement handle together with the parameter and column buffers that the
 * library reads and writes through raw pointers. The handle comes and goes: prepare creates it,
 * close releases it, and execute prepares again when it is missing, while the parameter values
 * stay in place. An execution binds the parameters, sends the streams in pieces and then runs the
 * statement; bindResults follows once a result has been stored. The bytes of the stored result are
 * reported to an allocation counter and taken back when the result is replaced or released.
 */
#include "db/mysql/PreparedStatementWrapper.h"

#include <cstring>

#include "common/memory/AllocationCounter.h"

namespace dbc::my_sql
{
namespace
{

// Bytes per piece of a stream: 600000 bytes go as 262144, 262144 and 75712.
constexpr std::size_t kLongDataPiece = 262144;

// Gives the buffer size for one column. Text and blob sizes come from max_length, which is filled
// in only if the statement was told to update it before storing its result; a longest value of 5
// bytes gives 6. A size of 0 leaves the column without a buffer, which readers must check for.
std::size_t columnBufferSize(const MYSQL_FIELD& field)
{
    switch (field.type)
    {
    case MYSQL_TYPE_TINY:
        return 1;
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_YEAR:
        return 2;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_INT24:
        return 4;
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT:
        return 8;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
        return sizeof(MYSQL_TIME);
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
        return field.max_length + 1;
    case MYSQL_TYPE_NEWDECIMAL:
        return 64;
    default:
        return 0;
    }
}

}  // namespace

PreparedStatementWrapper::PreparedStatementWrapper(LibMariaDBPtr library, ConnectionWrapperPtr connection,
                                                   std::string sql, IReporting& sink)
    : m_library(std::move(library)), m_connection(std::move(connection)), m_sql(std::move(sql)), m_sink(sink)
{
}

PreparedStatementWrapper::~PreparedStatementWrapper()
{
    // Looked at first: the close goes to the server, and meeting the ended session it closes the link.
    if (m_stmt && m_connection)
        m_connection->sessionEnded();
    if (m_stmt)
        m_library->mysql_stmt_close(m_stmt);
    reportStoredResult(0);
}

// Replaces the figure reported before instead of adding to it: 1000 followed by 400 releases 1000
// and counts 400. Reporting 0 takes back what is still counted.
void PreparedStatementWrapper::reportStoredResult(std::size_t bytes)
{
    auto& counter = vqalloc::track::AllocationCounter::of<PreparedStatementResultBufferTag>();
    counter.countReleased(m_reportedResultBytes);
    counter.countAllocated(bytes);
    m_reportedResultBytes = bytes;
}

void PreparedStatementWrapper::raise() const
{
    const char* message = m_library->mysql_stmt_error(m_stmt);
    const char* state = m_library->mysql_stmt_sqlstate(m_stmt);
    throw MySQLException(message ? message : "", state ? state : "",
                         static_cast<std::int32_t>(m_library->mysql_stmt_errno(m_stmt)), m_sql);
}

void PreparedStatementWrapper::prepare()
{
    LibMariaDB& lib = *m_library;
    // Checked before a new handle is made, so that an ended session is reported as such and
    // nothing is sent.
    m_connection->raiseIfSessionEnded(m_sql);
    m_stmt = lib.mysql_stmt_init(m_connection->handle());
    // Without a statement handle there is no statement error to read, so the connection raises its
    // own.
    if (!m_stmt)
        m_connection->raise(std::string());
    const bool prepared = runWithOutOfSyncRecovery(
        *m_connection,
        [&] { return lib.mysql_stmt_prepare(m_stmt, m_sql.data(), static_cast<unsigned long>(m_sql.size())) == 0; },
        m_sink, this);
    if (!prepared)
    {
        // Keep the error, then drop the handle so that a later execution prepares afresh.
        const char* message = lib.mysql_stmt_error(m_stmt);
        const char* state = lib.mysql_stmt_sqlstate(m_stmt);
        // The texts belong to the handle, so the exception must copy them before the close below.
        MySQLException error(message ? message : "", state ? state : "",
                             static_cast<std::int32_t>(lib.mysql_stmt_errno(m_stmt)), m_sql);
        lib.mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
    // Done for the first prepare only. A later one keeps the buffers and values, so a closed
    // statement can run again without setting its parameters anew.
    if (!m_parametersMade)
    {
        const unsigned long count = lib.mysql_stmt_param_count(m_stmt);
        m_parameterBinds.assign(count, MYSQL_BIND{});
        m_parameters.resize(count);
        for (unsigned long i = 0; i < count; ++i)
        {
            // A parameter that is never set goes as NULL. The pointers lead into m_parameters,
            // which must not be resized from here on.
            m_parameterBinds[i].buffer_type = MYSQL_TYPE_NULL;
            m_parameterBinds[i].length = &m_parameters[i].length;
            m_parameterBinds[i].is_null = &m_parameters[i].isNull;
        }
        m_parametersMade = true;
    }
}

void PreparedStatementWrapper::execute(std::vector<std::pair<std::uint32_t, std::istream*>>& longParameters)
{
    LibMariaDB& lib = *m_library;
    // prepare makes the check for an ended session itself, so only an existing handle needs it
    // here.
    if (!m_stmt)
        prepare();
    else
        m_connection->raiseIfSessionEnded(m_sql);
    // Bound on each execution, because the handle may be new and the setters may have moved
    // buffers. It has to come before the long data is sent.
    if (lib.mysql_stmt_bind_param(m_stmt, m_parameterBinds.empty() ? nullptr : m_parameterBinds.data()))
        raise();
    if (!longParameters.empty())
    {
        // Taken out of the caller's list first, so that the list is empty even if sending throws.
        // The streams are used up by reading and cannot simply be sent again.
        auto pending = std::move(longParameters);
        longParameters.clear();
        std::unique_ptr<char[]> piece(new char[kLongDataPiece]);
        for (auto& [index, stream] : pending)
        {
            for (;;)
            {
                stream->read(piece.get(), static_cast<std::streamsize>(kLongDataPiece));
                const auto count = static_cast<unsigned long>(stream->gcount());
                // A short last read sets both fail and eof, which is the normal end; fail without
                // eof is an error.
                if (stream->bad() || (stream->fail() && !stream->eof()))
                    throw MySQLException("Error while reading from blob");
                if (lib.mysql_stmt_send_long_data(m_stmt, index, piece.get(), count))
                    raise();
                // Tested after sending, so that the last short piece still goes out. An empty
                // stream sends one piece of length 0.
                if (stream->eof())
                    break;
            }
        }
    }
    const bool executed = runWithOutOfSyncRecovery(
        *m_connection, [&] { return lib.mysql_stmt_execute(m_stmt) == 0; }, m_sink, this);
    // Recorded before the result is checked, so a failed execution is remembered too. The weak
    // reference does not keep the statement alive, and it needs this object to be owned by a
    // shared_ptr.
    m_connection->lastPreparedStatement = weak_from_this();
    if (!executed)
        raise();
}

void PreparedStatementWrapper::close()
{
    if (m_stmt && m_connection)
        m_connection->sessionEnded();
    if (m_stmt && !m_library->mysql_stmt_close(m_stmt))
    {
        // A null handle tells execute to prepare again and tells an open result set that its rows
        // are gone.
        m_stmt = nullptr;
        reportStoredResult(0);
    }
}

void PreparedStatementWrapper::bindResults(MYSQL_RES* metadata)
{
    LibMariaDB& lib = *m_library;
    const unsigned int count = lib.mysql_num_fields(metadata);
    m_resultBinds.assign(count, MYSQL_BIND{});
    m_columns.clear();
    // Sized in one step before the loop, because the binds keep pointers to the elements and a
    // later resize would leave them dangling.
    m_columns.resize(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        const MYSQL_FIELD* field = lib.mysql_fetch_field_direct(metadata, i);
        Column& column = m_columns[i];
        column.type = field->type;
        column.isUnsigned = (field->flags & UNSIGNED_FLAG) != 0;
        column.fieldLength = field->length;
        column.capacity = columnBufferSize(*field);
        if (column.capacity)
            column.data.reset(new char[column.capacity]());
        MYSQL_BIND& bind = m_resultBinds[i];
        bind.buffer_type = field->type;
        bind.buffer = column.data.get();
        bind.buffer_length = static_cast<unsigned long>(column.capacity);
        bind.length = &column.length;
        bind.is_null = &column.isNull;
        bind.error = &column.error;
        bind.is_unsigned = column.isUnsigned;
    }
    if (lib.mysql_stmt_bind_result(m_stmt, m_resultBinds.empty() ? nullptr : m_resultBinds.data()))
        raise();
}

}  // namespace dbc::my_sql
