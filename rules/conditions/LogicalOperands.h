#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/conditions/ICondition.h"

namespace rules
{

// What the AND and OR nodes share: the combination of operand results and of operand SQL.
namespace logical
{

// Three-valued AND / OR of the result so far with one operand's result.
ConditionResult combineAnd(ConditionResult soFar, ConditionResult operand) noexcept;
ConditionResult combineOr(ConditionResult soFar, ConditionResult operand) noexcept;

// Renders every operand; appends all joins (duplicates kept) and collects the distinct non-empty
// condition texts in byte-wise order.
void collectOperandSql(const std::vector<ConditionId>& operands, const ConditionTable& table, EOperationType operation,
                       const ISqlTranslationContext* context, std::vector<std::string>& joins,
                       std::set<std::string>& conditions);

// Appends "{indent}{word} {" + operand lines + "{indent}}" as a logical node prints itself.
void printNode(std::u16string_view word, const ConditionId* operands, std::size_t count, const ConditionTable& table,
               std::size_t level, std::u16string& out);

// 2 * level + 2 spaces.
void appendIndent(std::size_t level, std::u16string& out);

}  // namespace logical

}  // namespace rules
