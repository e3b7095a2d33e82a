/*
 * Runs a query text given by the caller, sent under the id of the rule matching task, and turns
 * each result row into a basic event record. Columns are read by position, so the query must
 * select event id, process, opcode, time and client in that order.
 */
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/BasicEventInfo.h"
#include "db/access/DataAccessTime.h"
#include "db/access/EventSearchDataAccess.h"
#include "db/statements/SqlStatementId.h"

namespace da
{

std::vector<sql_common::BasicEventInfo> EventSearchDataAccess::getEventsMatchingQuery(const std::string& query)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Rows of a failed attempt are not kept: a retry reads them all again.
        std::vector<sql_common::BasicEventInfo> found;
        auto result = connection->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"RULE_MATCHING_TASK">(), query));
        while (result && result->next())
        {
            sql_common::BasicEventInfo row;
            row.eventId = result->getInt64(0);
            // A null process is stored as 0.
            row.process = result->isNull(1) ? 0 : result->getInt64(1);
            row.opcode = result->getInt32(2);
            // A time that cannot be converted becomes the default time point.
            if (!result->isNull(3))
                row.timestamp = da::fromUtcTm(result->getDateTime(3)).value_or(utils::TimePoint{});
            row.client = result->getInt32(4);
            found.push_back(row);
        }
        return found;
    });
}

}  // namespace da
