/*
 * Allocates one ODBC statement handle on a connection, asks for a scrollable cursor, and records
 * whether a cursor is open and which result set owns it. Once markCursorOpen has set that record,
 * closeCursor, closeQuietly or the destructor ends the cursor.
 */
#include "db/mssql/StatementWrapper.h"

#include <sqlext.h>

#include "db/mssql/OdbcDiagnostics.h"

namespace dbc::ms_sql
{

StatementWrapper::StatementWrapper(ConnectionWrapperPtr connection) : m_connection(std::move(connection))
{
    checkResult(SQL_HANDLE_DBC, m_connection->handle(),
                SQLAllocHandle(SQL_HANDLE_STMT, m_connection->handle(), &m_handle), {});
    try
    {
        // A grown long-value buffer is filled by fetching the same row again, which needs a scrollable cursor.
        checkResult(
            SQL_HANDLE_STMT, m_handle,
            SQLSetStmtAttr(m_handle, SQL_ATTR_CURSOR_SCROLLABLE, reinterpret_cast<SQLPOINTER>(SQL_SCROLLABLE), 0), {});
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the handle is freed here.
        SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
        throw;
    }
}

StatementWrapper::~StatementWrapper()
{
    if (m_cursorOpen)
        SQLCloseCursor(m_handle);
    SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
}

void StatementWrapper::closeCursor()
{
    if (!m_cursorOpen)
        return;
    // Cleared before the checked call: if closing throws, the destructor does not close the cursor
    // again.
    m_cursorOpen = false;
    m_owner = nullptr;
    checkResult(SQL_HANDLE_STMT, m_handle, SQLCloseCursor(m_handle), {});
}

void StatementWrapper::closeQuietly() noexcept
{
    m_cursorOpen = false;
    m_owner = nullptr;
    // SQL_CLOSE also succeeds without an open cursor and keeps the handle allocated.
    SQLFreeStmt(m_handle, SQL_CLOSE);
}

}  // namespace dbc::ms_sql
