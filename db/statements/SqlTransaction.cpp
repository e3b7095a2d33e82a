/*
 * Wraps work in START TRANSACTION and COMMIT or ROLLBACK, taking their texts from the statement
 * catalogue. The connection counts the nesting: the scope that gets depth 0 issues the statements,
 * and inner scopes only raise and lower the count. The destructor settles whatever commit() has
 * not already finished.
 */
#include "db/statements/SqlTransaction.h"

#include <exception>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{

SqlTransaction::SqlTransaction(const ISqlStatementsHandler& statements, Connection& connection, IReporting& sink)
    : m_statements(statements),
      m_connection(connection),
      m_sink(sink),
      m_depth(connection.beginNested()),
      m_uncaught(std::uncaught_exceptions())
{
    if (!isOutermost())
        return;
    try
    {
        run(static_cast<int>(dbc::sqlStatement<"START_TRANSACTION">()));
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor threw, so this is the one
        // place that can restore the count.
        m_connection.endNested();  // no transaction was opened: leave the depth as it was
        throw;
    }
}

void SqlTransaction::run(int which)
{
    const SqlRequest& request = m_statements.getStatement(static_cast<ESqlStatement>(which));
    m_connection.createStatement()->execute(request);
}

void SqlTransaction::commit()
{
    committed = true;
    if (m_finished || !isOutermost())
        return;
    // Set before COMMIT runs, so that after a failure the destructor issues neither a second
    // COMMIT nor a ROLLBACK.
    m_finished = true;
    try
    {
        run(static_cast<int>(dbc::sqlStatement<"COMMIT">()));
    }
    catch (const SQLException&)
    {
        // A failure of this ROLLBACK is dropped so that the rethrow below passes on the COMMIT
        // error.
        try
        {
            run(static_cast<int>(dbc::sqlStatement<"ROLLBACK">()));
        }
        catch (const SQLException&)
        {
        }
        throw;
    }
}

SqlTransaction::~SqlTransaction() noexcept(false)
{
    m_connection.endNested();
    if (m_finished || !isOutermost())
        return;
    // Compared with the count at construction: a scope opened while another exception was already
    // unwinding sees 1 and 1, and may still commit.
    const bool unwinding = std::uncaught_exceptions() > m_uncaught;
    if (committed && !unwinding)
    {
        commit();
        return;
    }
    m_finished = true;
    try
    {
        run(static_cast<int>(dbc::sqlStatement<"ROLLBACK">()));
    }
    catch (const SQLException& e)
    {
        // A session that is gone took its transaction with it: the database has undone it already, and the
        // work's own error tells the caller.
        m_sink.log(e.isConnectionLost(false) ? Debug : Error, "Rollback failed. {}",
                   exceptionTextForLog(e.describe(false)));
    }
}

}  // namespace dbc
