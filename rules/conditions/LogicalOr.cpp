/*
 * Supplies the two OR-specific steps declared by LogicalOr, combining results and joining SQL
 * texts, by forwarding each to a shared function.
 */
#include "rules/conditions/LogicalOr.h"

#include "rules/conditions/LogicalOperands.h"
#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

ConditionResult LogicalOr::combine(ConditionResult soFar, ConditionResult operand) noexcept
{
    return logical::combineOr(soFar, operand);
}

std::string LogicalOr::joinSql(const std::set<std::string>& conditions)
{
    return joinSqlOrConditions(conditions);
}

}  // namespace rules
