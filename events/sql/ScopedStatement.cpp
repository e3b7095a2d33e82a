/*
 * Executes the stored statement on destruction, through a connection that must still be alive
 * then.
 */
#include "events/sql/ScopedStatement.h"

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"

namespace sql_common
{

ScopedStatement::~ScopedStatement()
{
    // Destructors are noexcept by default, so an escaping SQLException would terminate the
    // program.
    try
    {
        m_connection.createStatement()->execute(m_statement);
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", e.describe(true));
    }
}

}  // namespace sql_common
