/*
 * Answers condition evaluations and process navigation from plain public fields, so a test can set
 * the starting state and read back what the conditions did to it. The select methods move
 * `process` and `distance`, which the getters then report; `level` changes only when the test sets
 * it. `process` is a raw pointer, so the test must keep the selected process and its parent chain
 * alive while conditions run.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "events/model/BaseEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/conditions/ConditionResult.h"
#include "rules/conditions/ICondition.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rulestest
{

// An evaluation context whose answers the test sets directly. Evaluations run the conditions of
// `table` when it is set, otherwise they answer from `results`.
class FakeEvaluationCtx : public rules::IConditionEvaluationCtx
{
public:
    const events::BaseEvent* currentEvent = nullptr;
    const events::ProcessInfo* process = nullptr;
    std::uint32_t level = 0;
    std::uint32_t distance = 0;
    bool processScope = false;
    rules::EOperationType operation = rules::EOperationType::WriteFile;
    std::map<std::uint32_t, rules::ConditionResult> results;
    int cachedEvaluations = 0;
    std::shared_ptr<groups::INode> node;
    const rules::ConditionTable* table = nullptr;
    bool shortCircuit = false;

    rules::ConditionResult evaluate(IConditionEvaluationCtx& outer, std::uint32_t index) override
    {
        // Passing `outer` on, not `*this`, lets nested conditions call back into the context that
        // began the evaluation.
        if (table != nullptr)
            return table->at(index)->evaluate(outer);
        return resultOf(index);
    }
    rules::ConditionResult evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index) override
    {
        // Nothing is cached: each call is counted and evaluated again.
        ++cachedEvaluations;
        return evaluate(outer, index);
    }
    bool canShortCircuit() const override { return shortCircuit; }
    bool selectProcess(ProcessSlot slot) override { return select(slot, 0); }
    bool selectParent(ProcessSlot slot) override
    {
        // With no parent to select, the scope and distance 1 are still set, but the process
        // becomes null and the result is false.
        if (slot == nullptr || !*slot || !(*slot)->parent)
            return select(nullptr, 1);
        return select(&(*slot)->parent, 1);
    }
    AncestorStep selectNextAncestor(bool) override
    {
        if (process == nullptr || !process->parent)
        {
            // The failed step clears the process but keeps the distance. With two ancestors above
            // a process at distance 0, the calls give {true, 1}, {true, 2}, then {false, 2} on
            // every further call.
            process = nullptr;
            return {false, distance};
        }
        process = process->parent.get();
        ++distance;
        return {true, distance};
    }
    bool selectOperationProcess(ProcessSlot slot) override
    {
        // Unlike select(), this leaves process scope, so hasProcessLevel() turns false even when a
        // process is found.
        processScope = false;
        process = slot != nullptr && *slot ? slot->get() : nullptr;
        distance = 0;
        return process != nullptr;
    }
    const events::BaseEvent* event() const override { return currentEvent; }
    rules::EOperationType operationType() const override { return operation; }
    // Setting `operation` to OperationCount makes the context report no operation.
    bool hasOperation() const override { return operation < rules::EOperationType::OperationCount; }
    const std::shared_ptr<groups::INode>& sharedState() const override { return node; }
    const events::ProcessInfo* currentProcess() const override { return process; }
    std::uint32_t remainingProcesses() const override { return level; }
    std::uint32_t depth() const override { return distance; }
    bool hasProcessLevel() const override { return processScope; }
    std::u16string conditionName(std::uint32_t index) const override
    {
        // Only the last digit is kept, so indexes 2 and 12 are both "condition 2".
        return u"condition " + std::u16string(1, static_cast<char16_t>(u'0' + index % 10));
    }
    MarkResult markProcess(std::uint64_t, ProcessSlot) override { return {}; }

private:
    rules::ConditionResult resultOf(std::uint32_t index) const
    {
        const auto found = results.find(index);
        return found == results.end() ? rules::ConditionResult{} : found->second;
    }
    bool select(ProcessSlot slot, std::uint32_t newDistance)
    {
        process = slot != nullptr && *slot ? slot->get() : nullptr;
        processScope = true;
        distance = newDistance;
        return process != nullptr;
    }
};

}  // namespace rulestest
