/*
 * Creates or reuses a temporary table on the connection, empties it and writes the given ids in
 * batches. The returned handler belongs to the caller, and its table name is what a query joins
 * to. With no ids the table stays empty, so an inner join on it selects nothing.
 */
#include "events/stored/IdTempTable.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/sql/TempTableHandler.h"

namespace da
{

namespace
{
constexpr std::size_t kIdTableRowsPerInsert = 1000;
}

std::unique_ptr<sql_common::TempTableHandler>
fillIdTempTable(IReporting& reporting, dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                std::string_view tableName, std::string_view columnDefinitions, const std::vector<std::int64_t>& ids)
{
    auto table = sql_common::createTempTable(reporting, columnDefinitions, statements, tableName, connection, true);
    const dbc::SqlIdentifier name(table->tableName());
    auto statement = connection.createStatement();
    // A user that let go of the table without emptying it must not leave its ids in this read.
    statement->execute(statements.formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), name));
    // The text is still a format pattern here; each batch puts its own list of rows into it.
    const dbc::SqlRequest insert = statements.formatInsertValues(name);
    for (std::size_t start = 0; start < ids.size(); start += kIdTableRowsPerInsert)
    {
        // The last batch may be short: 2500 ids go in as 1000, 1000 and 500.
        const std::size_t end = std::min(ids.size(), start + kIdTableRowsPerInsert);
        std::string values;
        for (std::size_t i = start; i < end; ++i)
        {
            if (i != start)
                values += ',';
            // Each id is a row of its own, so 7 and 9 give "(7),(9)".
            values += fmt::format("({})", ids[i]);
        }
        statement->executeUpdate(dbc::SqlRequest(insert.statementId, fmt::format(fmt::runtime(insert.text), values)));
    }
    return table;
}

}  // namespace da
