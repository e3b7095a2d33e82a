#include "rules/engine/RuleEvaluationCtx.h"

#include "events/model/ProcessInfo.h"
#include "rules/engine/CachedConditionEvaluationCtx.h"
#include "rules/engine/ClassifiedEvent.h"

#include <boost/container_hash/hash.hpp>

namespace rules
{

std::size_t RuleEvaluationCtx::RuleKeyHash::operator()(const RuleKey& key) const noexcept
{
    std::size_t seed = boost::hash_range(key.uuid.begin(), key.uuid.end());
    boost::hash_combine(seed, key.id);
    return seed;
}

RuleEvaluationCtx::RuleEvaluationCtx()
{
    for (auto& table : m_tables)
    {
        table.max_load_factor(1.0f);
        table.rehash(8);
    }
}

IConditionEvaluationCtx::MarkResult RuleEvaluationCtx::mark(std::int64_t processKey, std::uint64_t bits)
{
    std::uint64_t& word = table()[m_rule][processKey];
    const bool first = (word & bits) == 0;
    word |= bits;
    return {word, first};
}

std::uint64_t RuleEvaluationCtx::markOf(std::int64_t processKey) const
{
    const auto rule = table().find(m_rule);
    if (rule == table().end())
        return 0;
    const auto word = rule->second.find(processKey);
    return word == rule->second.end() ? 0 : word->second;
}

void RuleEvaluationCtx::andMark(std::int64_t processKey, std::uint32_t mask)
{
    const auto rule = table().find(m_rule);
    if (rule != table().end())
        andMark(rule->second, processKey, mask);
}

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
