/*
 * Holds the work that AND and OR nodes have in common: folding operand results pairwise, gathering
 * the operands' SQL, and printing a node with its children. Operands are ids resolved through the
 * condition table, so the SQL and print functions recurse into each operand's own virtual method.
 */
#include "rules/conditions/LogicalOperands.h"

namespace rules::logical
{

ConditionResult combineAnd(ConditionResult soFar, ConditionResult operand) noexcept
{
    ConditionResult result;
    result.cacheable = soFar.cacheable && operand.cacheable;
    // False wins even over Unknown, so Unknown AND False is False. The cacheable flag ignores
    // which operand decided: one operand that is not cacheable clears it.
    if (soFar.value == ConditionValue::False || operand.value == ConditionValue::False)
        result.value = ConditionValue::False;
    else if (soFar.value == ConditionValue::True && operand.value == ConditionValue::True)
        result.value = ConditionValue::True;
    else
        result.value = ConditionValue::Unknown;
    return result;
}

ConditionResult combineOr(ConditionResult soFar, ConditionResult operand) noexcept
{
    ConditionResult result;
    result.cacheable = soFar.cacheable && operand.cacheable;
    // Mirror image of AND: True wins over Unknown, while False OR Unknown stays Unknown.
    if (soFar.value == ConditionValue::True || operand.value == ConditionValue::True)
        result.value = ConditionValue::True;
    else if (soFar.value == ConditionValue::False && operand.value == ConditionValue::False)
        result.value = ConditionValue::False;
    else
        result.value = ConditionValue::Unknown;
    return result;
}

void collectOperandSql(const std::vector<ConditionId>& operands, const ConditionTable& table, EOperationType operation,
                       const ISqlTranslationContext* context, std::vector<std::string>& joins,
                       std::set<std::string>& conditions)
{
    for (const ConditionId id : operands)
    {
        RuleSqlStatements operand = table[id]->convertToSqlStatements(table, operation, context);
        for (std::string& join : operand.joins)
            joins.push_back(std::move(join));
        for (std::string& condition : operand.conditions)
        {
            // An operand without a translation may hand back an empty text, which must not reach
            // the joined expression.
            if (!condition.empty())
                conditions.insert(std::move(condition));
        }
    }
}

void appendIndent(std::size_t level, std::u16string& out)
{
    // Level 0 gives 2 spaces, level 2 gives 6.
    out.append(2 * level + 2, u' ');
}

void printNode(std::u16string_view word, const ConditionId* operands, std::size_t count, const ConditionTable& table,
               std::size_t level, std::u16string& out)
{
    appendIndent(level, out);
    out.append(word).append(u" {\n");
    // A pointer with a count lets a single id be printed without building a vector; zero operands
    // leave just the braces.
    for (std::size_t i = 0; i < count; ++i)
        table[operands[i]]->print(table, level + 1, out);
    appendIndent(level, out);
    out.append(u"}\n");
}

}  // namespace rules::logical
