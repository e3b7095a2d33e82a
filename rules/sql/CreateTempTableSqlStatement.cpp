/*
 * Creates a temporary table through the shared table manager and fills it with the prepared insert
 * text. It finds no events itself, so the caller's rows stay untouched.
 */
#include "rules/sql/CreateTempTableSqlStatement.h"

#include <utility>

#include "db/Connection.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/statements/SqlStatementId.h"
#include "rules/sql/TempTableManager.h"

namespace rules
{

// The catalogue is held by reference and must outlive the statement, while the table manager is
// kept alive by shared ownership.
CreateTempTableSqlStatement::CreateTempTableSqlStatement(std::string insertText, std::string columnDefinitions,
                                                         std::string tableName,
                                                         const dbc::ISqlStatementsHandler& statements,
                                                         std::shared_ptr<TempTableManager> tables)
    : m_insertText(std::move(insertText)),
      m_columnDefinitions(std::move(columnDefinitions)),
      m_tableName(std::move(tableName)),
      m_statements(statements),
      m_tables(std::move(tables))
{
}

bool CreateTempTableSqlStatement::execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData&,
                                          std::vector<sql_common::BasicEventInfo>&)
{
    // The table has to exist before the insert runs, and both use the same connection because a
    // temporary table belongs to its session.
    m_tables->createTable(connection, m_tableName, m_columnDefinitions);
    connection->createStatement()->executeUpdate(
        dbc::SqlRequest(dbc::sqlStatement<"RULE_MATCHING_TASK">(), m_insertText));
    return true;
}

}  // namespace rules
