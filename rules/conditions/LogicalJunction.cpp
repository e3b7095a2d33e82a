/*
 * Implements the behaviour AND and OR share, with the differences taken from the final class at
 * compile time. Operands are known only by id: evaluation resolves them through the context, SQL
 * and printing through the condition table.
 */
#include "rules/conditions/LogicalJunction.h"

#include <set>

#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/LogicalOperands.h"
#include "rules/conditions/LogicalOr.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

template <class Final>
std::unique_ptr<ICondition> LogicalJunction<Final>::clone(IPropertiesProvider* provider) const
{
    (void)provider;
    return std::make_unique<Final>(m_operands);
}

template <class Final>
ConditionResult LogicalJunction<Final>::evaluate(IConditionEvaluationCtx& context)
{
    // A junction without operands returns this start value, marked cacheable.
    ConditionResult result{Final::kNoOperands, true};
    const bool shortCircuit = context.canShortCircuit();
    for (const ConditionId id : m_operands)
    {
        result = Final::combine(result, context.evaluate(context, id));
        // Without permission to short-circuit, every operand is evaluated even after the result is
        // decided.
        if (shortCircuit && result.value == Final::kDecisive)
            break;
    }
    return result;
}

template <class Final>
std::u16string LogicalJunction<Final>::describe(const std::optional<std::u16string>& currentValue) const
{
    (void)currentValue;
    return Final::kWord;
}

template <class Final>
bool LogicalJunction<Final>::equals(const ICondition& other) const
{
    const Final* same = ConditionBaseCRT<Final>::sameClass(other);
    // The id lists are compared in order, so {1, 2} and {2, 1} would differ; equality relies on
    // operands sorted beforehand.
    return same != nullptr && same->operands() == m_operands;
}

template <class Final>
RuleSqlStatements LogicalJunction<Final>::convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                                                 const ISqlTranslationContext* context) const
{
    RuleSqlStatements result;
    // The set drops operands with identical SQL and orders the rest by text, so the output does
    // not depend on operand order.
    std::set<std::string> conditions;
    logical::collectOperandSql(m_operands, table, operation, context, result.joins, conditions);
    result.conditions.push_back(Final::joinSql(conditions));
    return result;
}

template <class Final>
void LogicalJunction<Final>::print(const ConditionTable& table, std::size_t level, std::u16string& out) const
{
    logical::printNode(Final::kWord, m_operands.data(), m_operands.size(), table, level, out);
}

// The member bodies are visible only in this source file, so a further junction class needs its
// own line here or its members will not link.
template class LogicalJunction<LogicalAnd>;
template class LogicalJunction<LogicalOr>;

}  // namespace rules
