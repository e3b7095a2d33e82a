/*
 * Draws each revision as one more than the larger of the stored revision and the last one handed
 * out in this process.
 */
#include "db/access/RulesRevision.h"

#include <algorithm>
#include <mutex>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::int32_t nextRulesRevision(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    static std::mutex mutex;
    static std::int32_t last = 0;
    std::int32_t stored = 0;
    auto rows = connection.createStatement()->executeQuery(
        statements.getStatement(dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">()));
    if (rows && rows->next() && !rows->isNull(0))
        stored = rows->getInt32(0);
    // The read above runs unlocked: with last at 5, two threads that both read 7 still get 8 and
    // 9.
    std::lock_guard lock(mutex);
    last = std::max(last, stored) + 1;
    return last;
}

}  // namespace da
