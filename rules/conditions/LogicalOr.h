#pragma once

#include <vector>

#include "rules/conditions/ConditionBaseCRT.h"

namespace rules
{

// OR over operand conditions in three-valued logic; stops at the first decisive operand when
// the context allows it. The parser sorts the operands ascending (duplicates kept), so expressions
// that differ only in operand order compile to one condition.
class LogicalOr final : public ConditionBaseCRT<LogicalOr>
{
public:
    explicit LogicalOr(std::vector<ConditionId> operands);

    const std::vector<ConditionId>& operands() const noexcept { return m_operands; }

    std::unique_ptr<ICondition> clone(IPropertiesProvider* provider) const override;
    IPropertiesProvider* propertiesProvider() const override { return nullptr; }
    ConditionResult evaluate(IConditionEvaluationCtx& context) override;
    std::optional<std::u16string> currentValueText() const override { return std::nullopt; }
    std::u16string describe(const std::optional<std::u16string>& currentValue) const override;
    bool equals(const ICondition& other) const override;
    bool isPropertyComparison() const override { return false; }
    RuleSqlStatements convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                             const ISqlTranslationContext* context) const override;
    void print(const ConditionTable& table, std::size_t level, std::u16string& out) const override;

private:
    std::vector<ConditionId> m_operands;
};

}  // namespace rules
