#include "rules/conditions/LogicalOr.h"

#include <set>

#include "rules/conditions/LogicalOperands.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

LogicalOr::LogicalOr(std::vector<ConditionId> operands) : m_operands(std::move(operands)) {}

std::unique_ptr<ICondition> LogicalOr::clone(IPropertiesProvider* provider) const
{
    (void)provider;
    return std::make_unique<LogicalOr>(m_operands);
}

ConditionResult LogicalOr::evaluate(IConditionEvaluationCtx& context)
{
    ConditionResult result{ConditionValue::False, true};
    const bool shortCircuit = context.canShortCircuit();
    for (const ConditionId id : m_operands)
    {
        result = logical::combineOr(result, context.evaluate(context, id));
        if (shortCircuit && result.value == ConditionValue::True)
            break;
    }
    return result;
}

std::u16string LogicalOr::describe(const std::optional<std::u16string>& currentValue) const
{
    (void)currentValue;
    return u"OR";
}

bool LogicalOr::equals(const ICondition& other) const
{
    const LogicalOr* same = sameClass(other);
    return same != nullptr && same->m_operands == m_operands;
}

RuleSqlStatements LogicalOr::convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                                    const ISqlTranslationContext* context) const
{
    RuleSqlStatements result;
    std::set<std::string> conditions;
    logical::collectOperandSql(m_operands, table, operation, context, result.joins, conditions);
    result.conditions.push_back(joinSqlOrConditions(conditions));
    return result;
}

void LogicalOr::print(const ConditionTable& table, std::size_t level, std::u16string& out) const
{
    logical::printNode(u"OR", m_operands.data(), m_operands.size(), table, level, out);
}

}  // namespace rules
