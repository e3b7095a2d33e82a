#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rules/conditions/LogicalJunction.h"

namespace rules
{

// OR over operand conditions in three-valued logic; stops at the first decisive operand when
// the context allows it. The parser sorts the operands ascending (duplicates kept), so expressions
// that differ only in operand order compile to one condition.
class LogicalOr final : public LogicalJunction<LogicalOr>
{
public:
    explicit LogicalOr(std::vector<ConditionId> operands) : LogicalJunction(std::move(operands)) {}

    static constexpr const char16_t* kWord = u"OR";
    static constexpr ConditionValue kNoOperands = ConditionValue::False;
    static constexpr ConditionValue kDecisive = ConditionValue::True;
    static ConditionResult combine(ConditionResult soFar, ConditionResult operand) noexcept;
    static std::string joinSql(const std::set<std::string>& conditions);
};

extern template class LogicalJunction<LogicalOr>;

}  // namespace rules
