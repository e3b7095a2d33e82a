#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rules/conditions/LogicalJunction.h"

namespace rules
{

// AND over operand conditions in three-valued logic; stops at the first decisive operand when
// the context allows it. The parser sorts the operands ascending (duplicates kept), so expressions
// that differ only in operand order compile to one condition.
class LogicalAnd final : public LogicalJunction<LogicalAnd>
{
public:
    explicit LogicalAnd(std::vector<ConditionId> operands) : LogicalJunction(std::move(operands)) {}

    static constexpr const char16_t* kWord = u"AND";
    static constexpr ConditionValue kNoOperands = ConditionValue::True;
    static constexpr ConditionValue kDecisive = ConditionValue::False;
    static ConditionResult combine(ConditionResult soFar, ConditionResult operand) noexcept;
    static std::string joinSql(const std::set<std::string>& conditions);
};

extern template class LogicalJunction<LogicalAnd>;

}  // namespace rules
