/*
 * Creates and empties a temporary table in the constructor and empties it again in the destructor,
 * with one prepared cleanup request serving both.
 */
#include "db/access/CallTempTable.h"

#include <string>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

// If a statement here throws, the object was never constructed and its destructor does not run.
CallTempTable::CallTempTable(IReporting& reporting, dbc::Connection& connection,
                             const dbc::ISqlStatementsHandler& statements, std::string_view name,
                             std::string_view columns)
    : m_reporting(reporting),
      m_connection(connection),
      m_table(statements.formatStatement(dbc::sqlStatement<"TEMP_TABLE">(), dbc::SqlFragment(std::string(name))).text)
{
    m_cleanup = statements.formatStatement(dbc::sqlStatement<"EMPTY_TEMPORARY_TABLE">(), m_table);
    connection.createStatement()->execute(statements.formatStatement(
        dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), m_table, dbc::SqlFragment(std::string(columns))));
    // The table may already exist on this connection, so creating it does not prove it empty.
    connection.createStatement()->execute(m_cleanup);
}

CallTempTable::~CallTempTable()
{
    // A database error that left a destructor would end the process, so it is logged here instead.
    try
    {
        m_connection.createStatement()->execute(m_cleanup);
    }
    catch (const dbc::SQLException& e)
    {
        // A temporary table goes with its session: a lost session leaves nothing to empty.
        m_reporting.log(e.isConnectionLost(false) ? Debug : Error, "{}", e.describe(true));
    }
}

}  // namespace da
