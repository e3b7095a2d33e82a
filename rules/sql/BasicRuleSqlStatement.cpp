/*
 * Runs the stored query through the event search interface and hands the events found to the
 * caller; the connection is not used.
 */
#include "rules/sql/BasicRuleSqlStatement.h"

#include <utility>

#include "db/access/IEventSearchData.h"

namespace rules
{

BasicRuleSqlStatement::BasicRuleSqlStatement(std::string text) : m_text(std::move(text)) {}

bool BasicRuleSqlStatement::execute(const std::shared_ptr<dbc::Connection>&, da::IEventSearchData& events,
                                    std::vector<sql_common::BasicEventInfo>& rows)
{
    const std::vector<sql_common::BasicEventInfo> found = events.getEventsMatchingQuery(m_text);
    // Appended, so that rows the caller has already collected are kept.
    rows.insert(rows.end(), found.begin(), found.end());
    return true;
}

}  // namespace rules
