#include "db/mysql/StatementImpl.h"

#include "db/mysql/StatementResultSet.h"

namespace dbc::my_sql
{

StatementImpl::StatementImpl(LibMariaDBPtr library, ConnectionWrapperPtr connection, IReporting& sink)
    : m_library(std::move(library)), m_connection(std::move(connection)), m_sink(sink)
{
}

void StatementImpl::executeWorker(const SqlRequest& request)
{
    LibMariaDB& lib = *m_library;
    MYSQL* handle = m_connection->handle();
    m_connection->raiseIfSessionEnded(request.text);
    const bool ok = runWithOutOfSyncRecovery(
        *m_connection,
        [&] {
            return lib.mysql_real_query(handle, request.text.data(), static_cast<unsigned long>(request.text.size())) ==
                   0;
        },
        m_sink);
    if (!ok && lib.mysql_errno(handle) != 0)
        m_connection->raise(request.text);
}

bool StatementImpl::execute(const SqlRequest& request)
{
    executeWorker(request);
    LibMariaDB& lib = *m_library;
    MYSQL* handle = m_connection->handle();
    unsigned long columns = 0;
    for (;;)
    {
        MYSQL_RES* result = lib.mysql_store_result(handle);
        const unsigned int fieldCount = lib.mysql_field_count(handle);
        if (result)
            lib.mysql_free_result(result);
        else if (fieldCount != 0)
        {
            auto e = m_connection->error(request.text);
            throw MySQLException("One of statements should return data but it didn't. " + e.getMessage(),
                                 e.getSqlState(), e.getErrorCode(), request.text);
        }
        const int next = lib.mysql_next_result(handle);
        if (next > 0)
        {
            auto e = m_connection->error(request.text);
            throw MySQLException("Unable to get result of one or more queries. " + e.getMessage(), e.getSqlState(),
                                 e.getErrorCode(), request.text);
        }
        columns += fieldCount;
        if (next == -1)
            return columns != 0;
    }
}

void StatementImpl::discardPendingResults(const SqlRequest& request)
{
    LibMariaDB& lib = *m_library;
    MYSQL* handle = m_connection->handle();
    for (;;)
    {
        const int next = lib.mysql_next_result(handle);
        if (next == -1)
            return;
        if (next > 0)
            m_connection->raise(request.text);
        if (MYSQL_RES* result = lib.mysql_store_result(handle))
            lib.mysql_free_result(result);
    }
}

std::uint64_t StatementImpl::executeUpdate(const SqlRequest& request)
{
    executeWorker(request);
    LibMariaDB& lib = *m_library;
    MYSQL* handle = m_connection->handle();
    std::uint64_t affected = 0;
    if (lib.mysql_field_count(handle) != 0)
    {
        // A result nobody reads would leave the handle out of sync for the next command.
        if (MYSQL_RES* result = lib.mysql_store_result(handle))
            lib.mysql_free_result(result);
    }
    else
        affected = lib.mysql_affected_rows(handle);
    discardPendingResults(request);
    return affected;
}

ResultSetPtr StatementImpl::executeQuery(const SqlRequest& request)
{
    executeWorker(request);
    auto result = std::make_unique<StatementResultSet>(m_library, m_connection);
    discardPendingResults(request);
    return result;
}

}  // namespace dbc::my_sql
