/*
 * Records the condition evaluations made through a wrapped context and turns the records into
 * indented text. `evaluate` and `evaluateCached` both go through `record`, which appends a record
 * before the inner call and completes it afterwards, so a parent stands before its nested records.
 * The scope selectors move the inner context first and then open a new section, which prints and
 * clears the records gathered so far. The last section reaches `m_text` only when the caller runs
 * `flushSection` after the evaluation.
 */
#include "rules/explain/ExplainableEvaluationCtx.h"

#include <algorithm>
#include <utility>

#include "common/utils/TextConversion.h"
#include "events/model/ProcessInfo.h"
#include "rules/providers/IPropertiesProvider.h"

using events::BaseEvent;
using events::ProcessInfo;

namespace rules
{
namespace
{

constexpr std::size_t kExplanationInlineRoom = 500;

std::u16string explanationNumber(std::int64_t value)
{
    // Decimal digits and the minus sign are ASCII, so widening each char yields valid UTF-16.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string_view explanationResultWord(std::uint8_t result) noexcept
{
    switch (result)
    {
    case 0:
        return u"False";
    case 1:
        return u"True";
    case 2:
        return u"Fail";
    case ExplanationRecord::kRunning:
        return u"Uninit";
    default:
        return u"Unknown";
    }
}

ExplainableEvaluationCtx::ExplainableEvaluationCtx(IConditionEvaluationCtx& inner, const ConditionTable& conditions)
    : m_inner(inner), m_conditions(conditions)
{
    m_text.reserve(kExplanationInlineRoom);
}

const ICondition* ExplainableEvaluationCtx::conditionAt(std::uint32_t index) const
{
    // Null for an index past the table; the description then falls back to the inner context's
    // name for the condition.
    return index < m_conditions.size() ? m_conditions[index].get() : nullptr;
}

ConditionResult ExplainableEvaluationCtx::record(IConditionEvaluationCtx& outer, std::uint32_t index, RecordKind kind)
{
    // The position is kept rather than the reference, because nested evaluations append to
    // `m_records` and may reallocate it, which would leave `begun` dangling.
    const std::size_t position = m_records.size();
    ExplanationRecord& begun = m_records.emplace_back();
    begun.depth = m_depth++;
    begun.conditionId = index;

    const ICondition* condition = conditionAt(index);
    // The value the condition saw is shown even when the result comes from the per-process cache.
    if (kind == RecordKind::ProcessCondition && condition != nullptr)
        if (IPropertiesProvider* provider = condition->propertiesProvider())
            provider->bound = provider->bind(m_inner);

    // A record is always closed, also when the evaluation throws, so that the nesting stays printable.
    const auto close = [&](std::uint8_t result) -> ExplanationRecord& {
        ExplanationRecord& ended = m_records[position];
        ended.sequence = m_sequence++;
        // Nested records were appended right after this one, so they fill the range from position
        // + 1 up to the current size; without any, the two bounds are equal. With AND at 0 and two
        // leaves at 1 and 2, AND gets the bounds 1 and 3, and the sequences are 0 and 1 for the
        // leaves and 2 for AND.
        ended.firstChild = static_cast<std::int64_t>(position + 1);
        ended.childrenEnd = static_cast<std::int64_t>(m_records.size());
        ended.result = result;
        --m_depth;
        return ended;
    };
    ConditionResult result;
    try
    {
        // `outer` is passed on unchanged, so nested evaluations made through it are recorded too
        // when it is this object.
        result = kind == RecordKind::ProcessCondition ? m_inner.evaluateCached(outer, index)
                                                      : m_inner.evaluate(outer, index);
    }
    catch (...)
    {
        // The record keeps the running mark, printed as Uninit, and the exception goes on to the
        // caller.
        close(ExplanationRecord::kRunning);
        throw;
    }
    ExplanationRecord& ended = close(static_cast<std::uint8_t>(result.value));
    if (condition != nullptr)
        ended.currentValue = condition->currentValueText();
    return result;
}

ConditionResult ExplainableEvaluationCtx::evaluate(IConditionEvaluationCtx& outer, std::uint32_t index)
{
    return record(outer, index, RecordKind::Plain);
}

ConditionResult ExplainableEvaluationCtx::evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index)
{
    return record(outer, index, RecordKind::ProcessCondition);
}

bool ExplainableEvaluationCtx::canShortCircuit() const
{
    return m_inner.canShortCircuit();
}

bool ExplainableEvaluationCtx::selectProcess(ProcessSlot slot)
{
    const bool found = m_inner.selectProcess(slot);
    // The section is opened even when nothing was selected; with no current process its records
    // are discarded at the next flush.
    beginSection(u"Process");
    return found;
}

bool ExplainableEvaluationCtx::selectParent(ProcessSlot slot)
{
    const bool found = m_inner.selectParent(slot);
    beginSection(u"Parent");
    return found;
}

IConditionEvaluationCtx::AncestorStep ExplainableEvaluationCtx::selectNextAncestor(bool unique)
{
    const AncestorStep step = m_inner.selectNextAncestor(unique);
    // The depth is read after the step, so depth 2 with `unique` gives Ancestor#2(unique).
    std::u16string name = u"Ancestor#" + explanationNumber(m_inner.depth());
    if (unique)
        name += u"(unique)";
    beginSection(std::move(name));
    return step;
}

bool ExplainableEvaluationCtx::selectOperationProcess(ProcessSlot slot)
{
    const bool found = m_inner.selectOperationProcess(slot);
    beginSection(std::u16string(operationTypeName(m_inner.operationType())));
    return found;
}

const BaseEvent* ExplainableEvaluationCtx::event() const
{
    return m_inner.event();
}

EOperationType ExplainableEvaluationCtx::operationType() const
{
    return m_inner.operationType();
}

bool ExplainableEvaluationCtx::hasOperation() const
{
    return m_inner.hasOperation();
}

const std::shared_ptr<groups::INode>& ExplainableEvaluationCtx::sharedState() const
{
    return m_inner.sharedState();
}

const ProcessInfo* ExplainableEvaluationCtx::currentProcess() const
{
    return m_inner.currentProcess();
}

std::uint32_t ExplainableEvaluationCtx::remainingProcesses() const
{
    return m_inner.remainingProcesses();
}

std::uint32_t ExplainableEvaluationCtx::depth() const
{
    return m_inner.depth();
}

bool ExplainableEvaluationCtx::hasProcessLevel() const
{
    return m_inner.hasProcessLevel();
}

std::u16string ExplainableEvaluationCtx::conditionName(std::uint32_t index) const
{
    return m_inner.conditionName(index);
}

IConditionEvaluationCtx::MarkResult ExplainableEvaluationCtx::markProcess(std::uint64_t bits, ProcessSlot slot)
{
    return m_inner.markProcess(bits, slot);
}

void ExplainableEvaluationCtx::beginSection(std::u16string name)
{
    // Must come first: the flush prints under the old name and process and then clears both.
    flushSection();
    m_sectionProcess = m_inner.currentProcess();
    m_sectionName = std::move(name);
}

void ExplainableEvaluationCtx::flushSection()
{
    // The process is read here, not when the section began, so it must stay alive until the flush.
    // Records made without a process are dropped unprinted.
    if (!m_records.empty() && m_sectionProcess != nullptr)
    {
        m_text.append(u"  ").append(m_sectionName).append(u"[");
        m_text.append(m_sectionProcess->imagePath.fileName()).append(u"]: {\n");
        printRecord(0);
        m_text.append(u"  } = ").append(explanationResultWord(m_records.front().result)).append(u"\n");
    }
    m_depth = 1;
    m_sequence = 0;
    m_records.clear();
    m_sectionProcess = nullptr;
    m_sectionName.clear();
}

std::u16string ExplainableEvaluationCtx::describeCondition(std::uint32_t index,
                                                           const std::optional<std::u16string>& currentValue) const
{
    if (const ICondition* condition = conditionAt(index))
        return condition->describe(currentValue);
    return m_inner.conditionName(index);
}

std::size_t ExplainableEvaluationCtx::printRecord(std::size_t index)
{
    const ExplanationRecord& record = m_records[index];
    // Depth 1 gives 4 spaces and depth 2 gives 6, which nests the tree inside the section's own 2.
    const std::u16string indent(static_cast<std::size_t>(record.depth) * 2 + 2, u' ');
    m_text.append(indent).append(describeCondition(record.conditionId, record.currentValue));
    m_text.append(u"(").append(explanationNumber(record.sequence)).append(u")");
    const auto end = static_cast<std::size_t>(record.childrenEnd);
    auto child = static_cast<std::size_t>(record.firstChild);
    if (child != end)
    {
        m_text.append(u" {\n");
        // Each call returns the index after the subtree it printed, which is the next sibling.
        while (child < end)
            child = printRecord(child);
        m_text.append(indent).append(u"}");
    }
    m_text.append(u" = ").append(explanationResultWord(record.result)).append(u",\n");
    // A record not yet closed has `childrenEnd` 0; the maximum then still moves on by one, so the
    // caller's loop cannot stall.
    return std::max(end, index + 1);
}

}  // namespace rules
