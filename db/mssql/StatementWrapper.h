#pragma once

#include <sql.h>

#include <memory>

#include "db/mssql/ConnectionWrapper.h"

namespace dbc
{
class ResultSet;
}

namespace dbc::ms_sql
{

// One ODBC statement handle with a scrollable cursor, and which result set (if any) owns its cursor.
class StatementWrapper
{
public:
    explicit StatementWrapper(ConnectionWrapperPtr connection);
    ~StatementWrapper();
    StatementWrapper(const StatementWrapper&) = delete;
    StatementWrapper& operator=(const StatementWrapper&) = delete;

    SQLHSTMT handle() const noexcept { return m_handle; }
    const ConnectionWrapperPtr& connection() const noexcept { return m_connection; }

    // Closes the open cursor, if any (checked).
    void closeCursor();
    // Frees pending results after a failure so the handle can be used again.
    void closeQuietly() noexcept;
    void markCursorOpen(const ResultSet* owner) noexcept
    {
        m_cursorOpen = true;
        m_owner = owner;
    }
    bool cursorOpen() const noexcept { return m_cursorOpen; }
    const ResultSet* cursorOwner() const noexcept { return m_owner; }

private:
    ConnectionWrapperPtr m_connection;
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
    bool m_cursorOpen = false;
    const ResultSet* m_owner = nullptr;
};

using StatementWrapperPtr = std::shared_ptr<StatementWrapper>;

}  // namespace dbc::ms_sql
