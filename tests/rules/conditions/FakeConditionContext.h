#pragma once

#include <memory>
#include <vector>

#include "rules/conditions/ICondition.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace vqtest
{

// Evaluates the conditions of one table directly, recording which ids were asked for.
class FakeConditionContext final : public rules::IConditionEvaluationCtx
{
public:
    explicit FakeConditionContext(rules::ConditionTable& table, bool shortCircuit = true)
        : m_table(table), m_shortCircuit(shortCircuit)
    {
    }

    rules::ConditionResult evaluate(IConditionEvaluationCtx& outer, std::uint32_t index) override
    {
        evaluated.push_back(index);
        return m_table.at(index)->evaluate(outer);
    }
    rules::ConditionResult evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index) override
    {
        return evaluate(outer, index);
    }
    bool canShortCircuit() const override
    {
        ++shortCircuitQuestions;
        return m_shortCircuit;
    }
    bool selectProcess(ProcessSlot) override { return false; }
    bool selectParent(ProcessSlot) override { return false; }
    AncestorStep selectNextAncestor(bool) override { return {}; }
    bool selectOperationProcess(ProcessSlot) override { return false; }
    const events::BaseEvent* event() const override { return nullptr; }
    rules::EOperationType operationType() const override { return rules::EOperationType::WriteFile; }
    bool hasOperation() const override { return false; }
    const std::shared_ptr<groups::INode>& sharedState() const override { return m_node; }
    const events::ProcessInfo* currentProcess() const override { return nullptr; }
    std::uint32_t remainingProcesses() const override { return 0; }
    std::uint32_t depth() const override { return 0; }
    bool hasProcessLevel() const override { return false; }
    std::u16string conditionName(std::uint32_t) const override { return {}; }
    MarkResult markProcess(std::uint64_t, ProcessSlot) override { return {}; }

    std::vector<std::uint32_t> evaluated;
    mutable int shortCircuitQuestions = 0;

private:
    rules::ConditionTable& m_table;
    bool m_shortCircuit;
    std::shared_ptr<groups::INode> m_node;
};

}  // namespace vqtest
