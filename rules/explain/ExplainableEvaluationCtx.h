#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rules/conditions/ICondition.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/explain/ExplanationRecord.h"

namespace rules
{

// Wraps the evaluator's context for one rule and one event and records every condition evaluation
// with its nesting, completion order, the value the condition saw and its result, in one section per
// scope entered (process, parent, ancestor, operation). Everything else is forwarded unchanged.
// After the evaluation, `flushSection` writes the last section and `text` holds the explanation:
//
//   ␣␣Process[cmd.exe]: {
//   ␣␣␣␣AND(2) {
//   ␣␣␣␣␣␣<condition>(0) = True,
//   ␣␣␣␣␣␣<condition>(1) = False,
//   ␣␣␣␣} = False,
//   ␣␣} = False
//
// Lives on the evaluating thread's stack; nothing is shared.
class ExplainableEvaluationCtx : public IConditionEvaluationCtx
{
public:
    // `conditions` is the evaluator's condition table: it describes conditions and gives their values.
    ExplainableEvaluationCtx(IConditionEvaluationCtx& inner, const ConditionTable& conditions);

    ConditionResult evaluate(IConditionEvaluationCtx& outer, std::uint32_t index) override;
    ConditionResult evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index) override;
    bool canShortCircuit() const override;
    bool selectProcess(ProcessSlot slot) override;
    bool selectParent(ProcessSlot slot) override;
    AncestorStep selectNextAncestor(bool unique) override;
    bool selectOperationProcess(ProcessSlot slot) override;
    const events::BaseEvent* event() const override;
    EOperationType operationType() const override;
    bool hasOperation() const override;
    const std::shared_ptr<groups::INode>& sharedState() const override;
    const events::ProcessInfo* currentProcess() const override;
    std::uint32_t remainingProcesses() const override;
    std::uint32_t depth() const override;
    bool hasProcessLevel() const override;
    std::u16string conditionName(std::uint32_t index) const override;
    MarkResult markProcess(std::uint64_t bits, ProcessSlot slot) override;

    // Closes the current section (named `name`) and starts the next on the process now examined.
    void beginSection(std::u16string name);
    // Writes the section when something was evaluated on a process, then starts afresh.
    void flushSection();

    const std::u16string& text() const noexcept { return m_text; }
    const std::vector<ExplanationRecord>& records() const noexcept { return m_records; }

private:
    enum class RecordKind
    {
        Plain,
        ProcessCondition,
    };

    ConditionResult record(IConditionEvaluationCtx& outer, std::uint32_t index, RecordKind kind);
    std::size_t printRecord(std::size_t index);
    std::u16string describeCondition(std::uint32_t index, const std::optional<std::u16string>& currentValue) const;
    const ICondition* conditionAt(std::uint32_t index) const;

    IConditionEvaluationCtx& m_inner;
    const ConditionTable& m_conditions;
    std::u16string m_sectionName;
    const events::ProcessInfo* m_sectionProcess = nullptr;
    std::int64_t m_depth = 1;
    std::int64_t m_sequence = 0;
    std::vector<ExplanationRecord> m_records;
    std::u16string m_text;
};

}  // namespace rules
