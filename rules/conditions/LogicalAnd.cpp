/*
 * Supplies the steps in which AND differs from the shared junction code, each forwarded to a
 * helper.
 */
#include "rules/conditions/LogicalAnd.h"

#include "rules/conditions/LogicalOperands.h"
#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

// LogicalJunction::evaluate calls this once per operand, passing the running result first.
ConditionResult LogicalAnd::combine(ConditionResult soFar, ConditionResult operand) noexcept
{
    return logical::combineAnd(soFar, operand);
}

std::string LogicalAnd::joinSql(const std::set<std::string>& conditions)
{
    return sql_common::joinConditionsAnd(conditions);
}

}  // namespace rules
