/*
 * Declares the node that negates one other condition, which it names by id instead of holding it.
 * The calls that render SQL or print receive the table in which that id is looked up.
 */
#pragma once

#include "rules/conditions/ConditionBaseCRT.h"

namespace rules
{

// Negation in three-valued logic: Unknown stays Unknown, the cacheable flag passes through.
class LogicalNot final : public ConditionBaseCRT<LogicalNot>
{
public:
    explicit LogicalNot(ConditionId operand) noexcept : m_operand(operand) {}

    ConditionId operand() const noexcept { return m_operand; }

    std::unique_ptr<ICondition> clone(IPropertiesProvider* provider) const override;
    // The negation reads no property itself, so it has neither a provider nor a current value
    // text.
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
    // Meaningful only with the table the id was issued for; the node does not own its operand.
    ConditionId m_operand;
};

}  // namespace rules
