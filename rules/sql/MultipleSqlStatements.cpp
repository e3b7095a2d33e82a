#include "rules/sql/MultipleSqlStatements.h"

#include <utility>

namespace rules
{

void MultipleSqlStatements::add(std::unique_ptr<IRuleSqlStatement> statement)
{
    m_statements.push_back(std::move(statement));
}

bool MultipleSqlStatements::execute(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events,
                                    std::vector<sql_common::BasicEventInfo>& rows)
{
    if (m_statements.empty())
        return false;
    for (const auto& statement : m_statements)
        if (!statement->execute(connection, events, rows))
            return false;
    return true;
}

}  // namespace rules
