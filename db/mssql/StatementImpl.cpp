/*
 * Runs SQL text directly on one statement handle and sorts out what came back. Each public call
 * closes the previous cursor, executes the text, and then either looks for the first result with
 * columns or walks all results for a row count. The two walking helpers are static because
 * PreparedStatementImpl uses them on its own handle. When a call fails with an SQLException, the
 * handle is closed before the exception goes on, so the next call can start afresh.
 */
#include "db/mssql/StatementImpl.h"

#include <sqlext.h>

#include "common/utils/TextConversion.h"
#include "db/mssql/OdbcDiagnostics.h"
#include "db/mssql/StatementResultSet.h"

namespace dbc::ms_sql
{

StatementImpl::StatementImpl(const ConnectionWrapperPtr& session)
    : m_statement(std::make_shared<StatementWrapper>(session))
{
}

void StatementImpl::executeText(const SqlRequest& request)
{
    m_statement->closeCursor();
    // The wide copy must outlive the call below; SQL_NTS makes the driver read up to its
    // terminating zero.
    std::u16string text = utils::toWide(request.text);
    const SQLHSTMT h = m_statement->handle();
    checkResult(SQL_HANDLE_STMT, h, SQLExecDirectW(h, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS), request.text);
}

bool StatementImpl::findResultWithColumns(StatementWrapper& statement, const std::string& text)
{
    const SQLHSTMT h = statement.handle();
    for (;;)
    {
        // Zero columns means a statement such as an INSERT. For an INSERT followed by a SELECT,
        // the first pass sees 0 and moves on, and the second returns true with the cursor before
        // the first row.
        SQLSMALLINT columns = 0;
        checkResult(SQL_HANDLE_STMT, h, SQLNumResultCols(h, &columns), text);
        if (columns > 0)
            return true;
        // An error in a later statement of the text is reported, never looped over.
        const SQLRETURN rc = SQLMoreResults(h);
        // The check comes before the SQL_NO_DATA test, so both loops rely on checkResult letting
        // that code through.
        checkResult(SQL_HANDLE_STMT, h, rc, text);
        if (rc == SQL_NO_DATA)
            return false;
    }
}

std::int64_t StatementImpl::drainRowCounts(StatementWrapper& statement, const std::string& text)
{
    const SQLHSTMT h = statement.handle();
    std::int64_t count = -1;
    for (;;)
    {
        SQLLEN rows = -1;
        checkResult(SQL_HANDLE_STMT, h, SQLRowCount(h, &rows), text);
        // Each count replaces the one before: statements that change 3 and then 5 rows give 5, not
        // 8.
        count = rows;
        const SQLRETURN rc = SQLMoreResults(h);
        checkResult(SQL_HANDLE_STMT, h, rc, text);
        if (rc == SQL_NO_DATA)
            return count;
    }
}

bool StatementImpl::execute(const SqlRequest& request)
{
    try
    {
        executeText(request);
        if (findResultWithColumns(*m_statement, request.text))
        {
            // No result set is handed out, so the open cursor is recorded without an owner.
            m_statement->markCursorOpen(nullptr);
            return true;
        }
        return false;
    }
    catch (const SQLException&)
    {
        m_statement->closeQuietly();
        throw;
    }
}

std::uint64_t StatementImpl::executeUpdate(const SqlRequest& request)
{
    try
    {
        executeText(request);
        return static_cast<std::uint64_t>(drainRowCounts(*m_statement, request.text));
    }
    catch (const SQLException&)
    {
        m_statement->closeQuietly();
        throw;
    }
}

ResultSetPtr StatementImpl::executeQuery(const SqlRequest& request)
{
    try
    {
        executeText(request);
        const bool hasResult = findResultWithColumns(*m_statement, request.text);
        // Without columns the caller still gets an object, whose next returns false at once.
        return std::make_unique<StatementResultSet>(m_statement, hasResult);
    }
    catch (const SQLException&)
    {
        m_statement->closeQuietly();
        throw;
    }
}

}  // namespace dbc::ms_sql
