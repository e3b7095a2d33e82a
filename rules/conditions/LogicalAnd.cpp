#include "rules/conditions/LogicalAnd.h"

#include <set>

#include "rules/conditions/LogicalOperands.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

LogicalAnd::LogicalAnd(std::vector<ConditionId> operands) : m_operands(std::move(operands)) {}

std::unique_ptr<ICondition> LogicalAnd::clone(IPropertiesProvider* provider) const
{
    (void)provider;
    return std::make_unique<LogicalAnd>(m_operands);
}

ConditionResult LogicalAnd::evaluate(IConditionEvaluationCtx& context)
{
    ConditionResult result{ConditionValue::True, true};
    const bool shortCircuit = context.canShortCircuit();
    for (const ConditionId id : m_operands)
    {
        result = logical::combineAnd(result, context.evaluate(context, id));
        if (shortCircuit && result.value == ConditionValue::False)
            break;
    }
    return result;
}

std::u16string LogicalAnd::describe(const std::optional<std::u16string>& currentValue) const
{
    (void)currentValue;
    return u"AND";
}

bool LogicalAnd::equals(const ICondition& other) const
{
    const LogicalAnd* same = sameClass(other);
    return same != nullptr && same->m_operands == m_operands;
}

RuleSqlStatements LogicalAnd::convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                                     const ISqlTranslationContext* context) const
{
    RuleSqlStatements result;
    std::set<std::string> conditions;
    logical::collectOperandSql(m_operands, table, operation, context, result.joins, conditions);
    result.conditions.push_back(sql_common::joinConditionsAnd(conditions));
    return result;
}

void LogicalAnd::print(const ConditionTable& table, std::size_t level, std::u16string& out) const
{
    logical::printNode(u"AND", m_operands.data(), m_operands.size(), table, level, out);
}

}  // namespace rules
