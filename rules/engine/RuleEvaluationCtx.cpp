/*
 * Keeps a 64-bit word of marks for each pair of rule and process, in several tables of the same
 * shape. The mark functions work on the row of the current rule, m_rule, in the table chosen by
 * table(), while ruleMarkOf reads a given rule from the first table. init applies an event's
 * process changes to all tables, so that marks do not carry over to a process they no longer
 * describe.
 */
#include "rules/engine/RuleEvaluationCtx.h"

#include "events/model/ProcessInfo.h"
#include "rules/engine/CachedConditionEvaluationCtx.h"
#include "rules/engine/ClassifiedEvent.h"

#include <cstring>

namespace rules
{

std::size_t RuleEvaluationCtx::RuleKeyHash::operator()(const RuleKey& key) const noexcept
{
    // The uuid's two halves and the number, mixed once; the table mixes the result again.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, key.uuid.data, sizeof low);
    std::memcpy(&high, key.uuid.data + sizeof low, sizeof high);
    // The different multipliers keep swapped halves from cancelling out. Going through uint32_t
    // stops sign extension: an id of -1 alters the low 32 bits only.
    const std::uint64_t mixed = (low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full) ^
                                static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.id));
    return static_cast<std::size_t>(mixed);
}

RuleEvaluationCtx::RuleEvaluationCtx()
{
    for (auto& table : m_tables)
        table.reserve(8);
}

// Creates the row and word when absent. `first` means that none of the given bits was set before:
// on word 1, bits 2 give {3, true}, but bits 3 give {3, false}.
IConditionEvaluationCtx::MarkResult RuleEvaluationCtx::mark(std::int64_t processKey, std::uint64_t bits)
{
    std::uint64_t& word = table()[m_rule][processKey];
    const bool first = (word & bits) == 0;
    word |= bits;
    return {word, first};
}

// Uses find instead of operator[], so asking about an unmarked process adds no row.
std::uint64_t RuleEvaluationCtx::markOf(std::int64_t processKey) const
{
    const auto rule = table().find(m_rule);
    if (rule == table().end())
        return 0;
    const auto word = rule->second.find(processKey);
    return word == rule->second.end() ? 0 : word->second;
}

std::uint64_t RuleEvaluationCtx::ruleMarkOf(const RuleKey& rule, std::int64_t processKey) const
{
    const MarkTable& rules = m_tables[0];
    const auto marks = rules.find(rule);
    if (marks == rules.end())
        return 0;
    const auto word = marks->second.find(processKey);
    return word == marks->second.end() ? 0 : word->second;
}

void RuleEvaluationCtx::andMark(std::int64_t processKey, std::uint32_t mask)
{
    const auto rule = table().find(m_rule);
    if (rule != table().end())
        andMark(rule->second, processKey, mask);
}

// The mask is widened with zeros, so bits 32 to 63 are cleared whatever it holds.
void RuleEvaluationCtx::andMark(ProcessMarks& marks, std::int64_t processKey, std::uint32_t mask)
{
    const auto word = marks.find(processKey);
    if (word != marks.end())
        word->second &= static_cast<std::uint64_t>(mask);
}

void RuleEvaluationCtx::removeMark(ProcessMarks& marks, std::int64_t processKey)
{
    marks.erase(processKey);
}

void RuleEvaluationCtx::init(const ClassifiedEvent& classified)
{
    using State = EventAffectProcessState::State;
    const State state = classified.processState().state();
    if (state == State::NoChange)
        return;
    for (const auto& process : classified.processState().affectedProcesses())
    {
        if (!process)
            continue;
        const std::int64_t key = CachedConditionEvaluationCtx::processKey(process.get());
        for (auto& table : m_tables)
        {
            for (auto& [rule, marks] : table)
            {
                // After an image replacement bits 1 to 31 survive and bit 0 is dropped: a word of
                // 7 becomes 6. In the other states that get here the process loses its whole word.
                if (state == State::ImageReplaced)
                    andMark(marks, key, 0xFFFFFFFEu);
                else
                    removeMark(marks, key);
            }
        }
    }
}

void RuleEvaluationCtx::clear()
{
    for (auto& table : m_tables)
        table.clear();
}

}  // namespace rules
