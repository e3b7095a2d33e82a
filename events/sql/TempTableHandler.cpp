#include "events/sql/TempTableHandler.h"

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace sql_common
{

TempTableHandler::TempTableHandler(IReporting& reporting, dbc::Connection& connection, std::string tableName,
                                   dbc::SqlRequest cleanup, bool created)
    : m_reporting(reporting),
      m_connection(connection),
      m_tableName(std::move(tableName)),
      m_cleanup(std::move(cleanup)),
      m_created(created)
{
}

TempTableHandler::~TempTableHandler()
{
    if (!m_created)
        return;
    try
    {
        m_connection.createStatement()->execute(m_cleanup);
    }
    catch (const dbc::SQLException& e)
    {
        // A temporary table belongs to its session: with the session gone there is nothing left to empty, and the
        // work that used the table meets the lost session itself.
        m_reporting.log(e.isConnectionLost(false) ? Debug : Error, "{}", e.describe(true));
    }
}

std::unique_ptr<TempTableHandler> createTempTable(IReporting& reporting, std::string_view columnDefinitions,
                                                  const dbc::ISqlStatementsHandler& statements,
                                                  std::string_view tableName, dbc::Connection& connection,
                                                  bool decorate)
{
    // Checked before it is formatted into any text, decorated or not.
    const dbc::SqlIdentifier plain(tableName);
    std::string name = plain.name();
    if (decorate)
        name = statements.formatStatement(dbc::sqlStatement<"TEMP_TABLE">(), dbc::SqlFragment(name)).text;
    const dbc::SqlIdentifier table(name);

    const dbc::SqlRequest create =
        statements.formatStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), table,
                                   dbc::SqlFragment(std::string(columnDefinitions)));
    dbc::SqlRequest cleanup = statements.formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), table);
    connection.createStatement()->execute(create);
    return std::make_unique<TempTableHandler>(reporting, connection, std::move(name), std::move(cleanup), true);
}

}  // namespace sql_common
