/*
 * Joins condition texts with AND or OR, putting each in its own parentheses so that operators
 * inside a text cannot bind to its neighbours.
 */
#include "rules/sql/SqlConditionsJoin.h"

#include <fmt/format.h>

namespace
{

std::string joinSqlConditionsWith(const std::set<std::string>& conditions, const char* keyword)
{
    if (conditions.empty())
        return {};
    const std::string separator = fmt::format(") {} (", keyword);
    std::string joined;
    for (const auto& condition : conditions)
    {
        // Compares addresses to recognise the first element, which works because the loop takes
        // references into the set.
        if (&condition != &*conditions.begin())
            joined += separator;
        joined += condition;
    }
    return fmt::format("({})", joined);
}

}  // namespace

namespace sql_common
{

std::string joinConditionsAnd(const std::set<std::string>& conditions)
{
    return joinSqlConditionsWith(conditions, "AND");
}

}  // namespace sql_common

namespace rules
{

std::string joinSqlOrConditions(const std::set<std::string>& conditions)
{
    return joinSqlConditionsWith(conditions, "OR");
}

}  // namespace rules
