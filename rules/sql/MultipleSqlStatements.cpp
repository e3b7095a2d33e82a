#include "rules/sql/MultipleSqlStatements.h"

#include <utility>

namespace rules
{

void MultipleSqlStatements::add(std::unique_ptr<IRuleSqlStatement> statement)
{
    m_statements.push_back(std::move(statement));
}

bool MultipleSqlStatements::execute(da::IDataAccess& dataAccess, std::vector<sql_common::BasicEventInfo>& rows)
{
    if (m_statements.empty())
        return false;
    for (const auto& statement : m_statements)
        if (!statement->execute(dataAccess, rows))
            return false;
    return true;
}

}  // namespace rules
