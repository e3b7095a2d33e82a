/*
 * Negates a single operand, held by id, in evaluation, SQL and printed form. Evaluation reaches
 * the operand through the context, while SQL and printing use the condition table.
 */
#include "rules/conditions/LogicalNot.h"

#include <fmt/format.h>

#include "rules/conditions/LogicalOperands.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

std::unique_ptr<ICondition> LogicalNot::clone(IPropertiesProvider* provider) const
{
    (void)provider;
    return std::make_unique<LogicalNot>(m_operand);
}

ConditionResult LogicalNot::evaluate(IConditionEvaluationCtx& context)
{
    // Only the value is flipped. Unknown stays Unknown, because the negation of an undecided
    // condition is undecided too, and the cacheable flag is the operand's own.
    ConditionResult result = context.evaluate(context, m_operand);
    if (result.value == ConditionValue::True)
        result.value = ConditionValue::False;
    else if (result.value == ConditionValue::False)
        result.value = ConditionValue::True;
    return result;
}

std::u16string LogicalNot::describe(const std::optional<std::u16string>& currentValue) const
{
    (void)currentValue;
    return u"NOT";
}

bool LogicalNot::equals(const ICondition& other) const
{
    const LogicalNot* same = sameClass(other);
    // Comparing ids is enough when equal operands have already been interned to one id.
    return same != nullptr && same->m_operand == m_operand;
}

RuleSqlStatements LogicalNot::convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                                     const ISqlTranslationContext* context) const
{
    // The id indexes the table unchecked, so it must be a real position, not kNoConditionId. The
    // operand's joins are kept as they are.
    RuleSqlStatements result = table[m_operand]->convertToSqlStatements(table, operation, context);
    for (std::string& condition : result.conditions)
        condition = fmt::format("NOT ({})", condition);
    return result;
}

void LogicalNot::print(const ConditionTable& table, std::size_t level, std::u16string& out) const
{
    // The single id is passed as an array of length one, which lets NOT share the printing helper
    // with AND and OR.
    logical::printNode(u"NOT", &m_operand, 1, table, level, out);
}

}  // namespace rules
