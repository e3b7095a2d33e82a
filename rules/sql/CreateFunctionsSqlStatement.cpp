/*
 * Creates the helper functions one after another and keeps a guard for each, which owns the
 * request that drops it again.
 */
#include "rules/sql/CreateFunctionsSqlStatement.h"

#include <utility>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace rules
{

CreateFunctionsSqlStatement::CreateFunctionsSqlStatement(IReporting& reporting, std::vector<Function> functions,
                                                         const dbc::ISqlStatementsHandler& statements)
    : m_reporting(reporting), m_functions(std::move(functions)), m_statements(statements)
{
}

bool CreateFunctionsSqlStatement::execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData&,
                                          std::vector<sql_common::BasicEventInfo>&)
{
    // Guards of an earlier run must go before anything is created; released later, they would drop
    // new functions of the same name.
    m_created.clear();
    for (const auto& function : m_functions)
    {
        // Run before the creation, so that a function left under this name is not in the way.
        dbc::SqlRequest drop =
            m_statements.formatStatement(dbc::sqlStatement<"DROP_FUNCTION">(), dbc::SqlIdentifier(function.name));
        connection->createStatement()->execute(drop);
        connection->createStatement()->execute(function.creation);
        // Added only after the creation succeeded; if a later function fails, the earlier ones are
        // already guarded.
        m_created.push_back(std::make_unique<SqlFunctionGuard>(m_reporting, connection, std::move(drop)));
    }
    return true;
}

}  // namespace rules
