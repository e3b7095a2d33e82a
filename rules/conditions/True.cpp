/*
 * Implements a condition that holds whatever the context: evaluation, description and SQL give
 * constants and ignore their arguments, and the printout uses just its indent level. No method
 * here reads a field, so a clone is simply a new object and equality is a mere class check.
 */
#include "rules/conditions/True.h"

#include "rules/conditions/LogicalOperands.h"

namespace rules
{

std::unique_ptr<ICondition> True::clone(IPropertiesProvider* provider) const
{
    (void)provider;
    return std::make_unique<True>();
}

ConditionResult True::evaluate(IConditionEvaluationCtx& context)
{
    (void)context;
    return {ConditionValue::True, true};
}

std::u16string True::describe(const std::optional<std::u16string>& currentValue) const
{
    (void)currentValue;
    return u"TRUE";
}

bool True::equals(const ICondition& other) const
{
    return sameClass(other) != nullptr;
}

RuleSqlStatements True::convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                               const ISqlTranslationContext* context) const
{
    (void)table;
    (void)operation;
    (void)context;
    RuleSqlStatements result;
    // A comparison that is true for every row, so joining it to others with AND changes nothing.
    result.conditions.emplace_back("1=1");
    return result;
}

void True::print(const ConditionTable& table, std::size_t level, std::u16string& out) const
{
    (void)table;
    logical::appendIndent(level, out);
    out.append(u"TRUE\n");
}

}  // namespace rules
