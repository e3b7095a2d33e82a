#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rules/engine/RuleEntry.h"
#include "rules/model/EOperationType.h"

namespace rules
{

class Rule;

// For each kind of event (its classified operation type), the positions in an evaluator's working list
// of the rules that an event of that kind can make match or leave a mark that matters, in list order.
// Built from the rules' compiled definitions whenever the list is set, and read for every event, so that
// an event touches only the rules it can concern: a rule of renames never sees a DNS lookup.
//
// What decides a kind is only the structure the compiler gave the rule, never a value of the event:
//  - a rule without a process part is evaluated only on the kinds its operations name (a process start
//    counts as a creation by the parent);
//  - a rule with a process part and operations is evaluated on the kinds its operations name, and on any
//    other kind only while it has marked a step of its operations for the event's process: until then its
//    process part alone can neither match nor leave a mark that a later event reads;
//  - a rule with a process part only is evaluated on every kind: it matches on the first event of a process
//    it sees, of whatever kind (a process seen in an earlier batch starts none in this one);
//  - an explained rule, a rule of a diagnostic run and a rule that compiled to nothing are evaluated on
//    every event, as they may log or collect whatever the outcome.
class RuleSelection
{
public:
    // What an event's process must show before a listed rule is evaluated for it.
    enum class Check : std::uint8_t
    {
        None,        // nothing: always evaluated
        StepMarked,  // the rule's mark word for the process has an operation step (a bit above bit 0)
    };

    // One listed rule: its position in the working list and its check, in one word.
    class Candidate
    {
    public:
        Candidate(std::uint32_t position, Check check) noexcept
            : m_word(position | (static_cast<std::uint32_t>(check) << kCheckShift))
        {
        }
        std::uint32_t position() const noexcept { return m_word & kPositionMask; }
        Check check() const noexcept { return static_cast<Check>(m_word >> kCheckShift); }

        // Whether a rule with this check is to be evaluated given its mark word for the event's process.
        bool passes(std::uint64_t markWord) const noexcept
        {
            return check() == Check::None || (markWord & ~std::uint64_t{1}) != 0;
        }

    private:
        static constexpr unsigned kCheckShift = 30;
        static constexpr std::uint32_t kPositionMask = (1u << kCheckShift) - 1;
        std::uint32_t m_word;
    };

    // Every classified operation type has a list, rule operations and the others alike.
    static constexpr std::size_t kKindCount = static_cast<std::size_t>(EOperationType::InvalidOperation) + 1;

    // Where one rule is evaluated: always on the kinds of `kinds` (bit per operation type value), and on
    // every other kind under `elsewhere`, when set.
    struct Reach
    {
        std::uint64_t kinds = 0;
        std::optional<Check> elsewhere;

        friend bool operator==(const Reach&, const Reach&) = default;
    };

    static Reach reachOf(const Rule& rule);

    // Lists the entries by position. `settleable` tells, by position, the rules that the evaluator may
    // settle for a process (see candidatesFor). With `everyRule`, every kind lists every rule without a
    // check, as if there were no selection.
    void build(const RuleEntries& entries, const std::vector<bool>& settleable, bool everyRule = false);

    // The rules to evaluate for an event of the kind, in list order; `allSettled` leaves out the settleable
    // ones, for a process for which every one of them is settled.
    std::span<const Candidate> candidatesFor(EOperationType kind, bool allSettled = false) const noexcept
    {
        const auto index = static_cast<std::size_t>(kind);
        if (index >= kKindCount)
            return {};
        return allSettled ? m_unsettleable[index] : m_lists[index];
    }

private:
    std::array<std::vector<Candidate>, kKindCount> m_lists;
    // The same lists without the settleable rules.
    std::array<std::vector<Candidate>, kKindCount> m_unsettleable;
};

}  // namespace rules
