/*
 * Creates or reuses a temporary table and fills it in batches, with the row text supplied by a
 * callback. The returned guard owns the table's use, so the caller must hold it while querying.
 */
#include "events/stored/StageTempTable.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/stored/ReadingContext.h"

#include <fmt/format.h>

#include <algorithm>

namespace da
{
namespace
{
constexpr std::size_t kRowsPerInsert = 1000;
}

std::unique_ptr<sql_common::TempTableHandler> fillStageTempTable(const ReadingContext& context,
                                                                 std::string_view tableName, std::string_view columns,
                                                                 std::size_t count,
                                                                 const std::function<std::string(std::size_t)>& row)
{
    auto table = sql_common::createTempTable(context.reporting, columns, context.statements, tableName,
                                             context.connection, true);
    if (count == 0)
        return table;
    const dbc::SqlRequest insert = context.statements.formatInsertValues(dbc::SqlIdentifier(table->tableName()));
    auto statement = context.connection.createStatement();
    // 2,500 rows make three inserts, of rows 0-999, 1000-1999 and 2000-2499; the last batch may be
    // short.
    for (std::size_t start = 0; start < count; start += kRowsPerInsert)
    {
        const std::size_t end = std::min(count, start + kRowsPerInsert);
        std::string values;
        for (std::size_t i = start; i < end; ++i)
        {
            if (i != start)
                values += ',';
            values += '(';
            values += row(i);
            values += ')';
        }
        // The joined rows replace the placeholder in the statement's text. They go into the SQL as
        // they are, so row(i) must return finished SQL literals.
        statement->executeUpdate(dbc::SqlRequest(insert.statementId, fmt::format(fmt::runtime(insert.text), values)));
    }
    return table;
}

}  // namespace da
