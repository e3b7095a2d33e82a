#pragma once

#include <vector>

#include "rules/conditions/ConditionBaseCRT.h"

namespace rules
{

// What AND and OR share: operand conditions combined in three-valued logic, stopping at the first
// decisive result when the context allows it. The final class says which junction it is:
//   static constexpr const char16_t* kWord;               its name in descriptions and printed trees
//   static constexpr ConditionValue kNoOperands;          the result before any operand
//   static constexpr ConditionValue kDecisive;            the value after which no operand can change it
//   static ConditionResult combine(ConditionResult soFar, ConditionResult operand) noexcept;
//   static std::string joinSql(const std::set<std::string>& conditions);
// The members are instantiated once, for LogicalAnd and LogicalOr, in LogicalJunction.cpp.
template <class Final>
class LogicalJunction : public ConditionBaseCRT<Final>
{
public:
    explicit LogicalJunction(std::vector<ConditionId> operands) : m_operands(std::move(operands)) {}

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
