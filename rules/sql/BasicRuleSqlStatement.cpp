#include "rules/sql/BasicRuleSqlStatement.h"

#include <utility>

#include "db/access/IDataAccess.h"

namespace rules
{

BasicRuleSqlStatement::BasicRuleSqlStatement(std::string text) : m_text(std::move(text)) {}

bool BasicRuleSqlStatement::execute(da::IDataAccess& dataAccess, std::vector<sql_common::BasicEventInfo>& rows)
{
    const std::vector<sql_common::BasicEventInfo> found = dataAccess.getEventsMatchingQuery(m_text);
    rows.insert(rows.end(), found.begin(), found.end());
    return true;
}

}  // namespace rules
