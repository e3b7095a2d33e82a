#pragma once

#include "common/memory/LoggingMemoryResource.h"
#include "rules/engine/IConditionEvaluationCtx.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>
#include <functional>

namespace rules
{

class ClassifiedEvent;

// Per rule and process, the mark bits with which the evaluator remembers what it has already
// reported. There are two tables: one for rules, one for the targets of rules.
class RuleEvaluationCtx
{
public:
    // The rule whose marks are read and written now.
    struct RuleKey
    {
        boost::uuids::uuid uuid{};
        std::int32_t id = 0;

        friend bool operator==(const RuleKey&, const RuleKey&) = default;
    };

    struct RuleKeyHash
    {
        std::size_t operator()(const RuleKey& key) const noexcept;
    };

    template <typename T>
    using Allocator = vqalloc::track::LoggingAllocator<T, RuleEvaluationCtx>;
    // Process key to mark word, for one rule.
    using ProcessMarks =
        boost::unordered_flat_map<std::int64_t, std::uint64_t, std::hash<std::int64_t>, std::equal_to<std::int64_t>,
                                  Allocator<std::pair<const std::int64_t, std::uint64_t>>>;
    // Looked up for every rule at every event: an open-addressing table, read through by value only.
    using MarkTable = boost::unordered_flat_map<RuleKey, ProcessMarks, RuleKeyHash, std::equal_to<RuleKey>,
                                                Allocator<std::pair<const RuleKey, ProcessMarks>>>;

    RuleEvaluationCtx();

    void setRule(const RuleKey& key) noexcept { m_rule = key; }
    const RuleKey& rule() const noexcept { return m_rule; }
    void setTarget(bool target) noexcept { m_target = target; }
    bool target() const noexcept { return m_target; }

    // ORs `bits` into the mark word of the current rule and the process (created as 0).
    IConditionEvaluationCtx::MarkResult mark(std::int64_t processKey, std::uint64_t bits);

    // The current mark word of the current rule and the process; 0 when none.
    std::uint64_t markOf(std::int64_t processKey) const;
    // The mark word of the given rule (as a rule, not a target) and the process; 0 when none.
    std::uint64_t ruleMarkOf(const RuleKey& rule, std::int64_t processKey) const;

    // ANDs the current rule's word of the process with the mask (zero-extended); nothing when absent.
    void andMark(std::int64_t processKey, std::uint32_t mask);

    // Applies what the classified event does to its processes: an exec keeps bits 1 to 31 of their
    // words, a start or end drops them, in every rule entry of both tables.
    void init(const ClassifiedEvent& classified);

    // Empties both tables.
    void clear();

    static void andMark(ProcessMarks& marks, std::int64_t processKey, std::uint32_t mask);
    static void removeMark(ProcessMarks& marks, std::int64_t processKey);

private:
    MarkTable& table() noexcept { return m_tables[m_target ? 1 : 0]; }
    const MarkTable& table() const noexcept { return m_tables[m_target ? 1 : 0]; }

    RuleKey m_rule;
    bool m_target = false;
    std::array<MarkTable, 2> m_tables;
};

}  // namespace rules
