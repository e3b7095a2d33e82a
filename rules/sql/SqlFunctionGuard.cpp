/*
 * Runs a stored drop request when the guard is destroyed, sharing ownership of the connection so
 * that it still exists by then.
 */
#include "rules/sql/SqlFunctionGuard.h"

#include <exception>
#include <utility>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/Statement.h"

namespace rules
{

SqlFunctionGuard::SqlFunctionGuard(IReporting& reporting, std::shared_ptr<dbc::Connection> connection,
                                   dbc::SqlRequest drop)
    : m_reporting(reporting), m_connection(std::move(connection)), m_drop(std::move(drop))
{
}

SqlFunctionGuard::~SqlFunctionGuard()
{
    // An exception leaving a destructor would end the program, so errors are reported here. The
    // reporting object is held by reference and must outlive the guard.
    try
    {
        m_connection->createStatement()->execute(m_drop);
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", e.describe(true));
    }
    catch (const std::exception& e)
    {
        m_reporting.error("{}", e.what());
    }
}

}  // namespace rules
