/*
 * Works out from a rule's compiled operation lists and condition summary which kinds of event it
 * has to be evaluated for, and files its position under each of them. reachOf decides for one
 * rule; build applies that to a whole entry list and fills two parallel sets of lists, one of them
 * without the settleable rules. The lists hold positions, not rules, so build has to run again
 * whenever the entries change.
 */
#include "rules/engine/RuleSelection.h"

#include "rules/model/Rule.h"

namespace rules
{

namespace rule_selection_detail
{

constexpr std::uint64_t kindBit(EOperationType type) noexcept
{
    return std::uint64_t{1} << static_cast<unsigned>(type);
}

constexpr std::uint64_t everyKind = (std::uint64_t{1} << RuleSelection::kKindCount) - 1;

static_assert(RuleSelection::kKindCount <= 64, "a kind mask has one bit per operation type");
static_assert(OperationConditionTable::operationTypeCount == static_cast<std::size_t>(EOperationType::OperationCount),
              "a compiled rule has one operation list per rule operation");

}  // namespace rule_selection_detail

RuleSelection::Reach RuleSelection::reachOf(const Rule& rule)
{
    using namespace rule_selection_detail;
    const std::uint64_t summary = rule.conditionSummary();
    // An explained rule or one of a diagnostic run logs or collects its evaluations, matched or not.
    if (rule.explainLevel() != 0 || rule.explainState() || summary == 0)
        return {everyKind, std::nullopt};

    std::uint64_t kinds = 0;
    const auto& lists = rule.conditions().operationLists;
    // The list index is the operation type's value, so non-empty lists 1 and 4 give the mask
    // 0b10010.
    for (std::size_t type = 0; type < lists.size(); ++type)
        if (!lists[type].empty())
            kinds |= std::uint64_t{1} << type;
    // A process start is evaluated as the creation of the process by its parent.
    if ((kinds & kindBit(EOperationType::CreateProcess)) != 0)
        kinds |= kindBit(EOperationType::ProcessStart);

    // Bit 0 of the summary is the process part and the higher bits are operations; a rule with
    // both needs the mark check on kinds it does not name.
    if ((summary & 1) == 0)
        return {kinds, std::nullopt};
    if (summary == 1)
        return {everyKind, std::nullopt};
    return {kinds, Check::StepMarked};
}

void RuleSelection::build(const RuleEntries& entries, const std::vector<bool>& settleable, bool everyRule)
{
    for (auto& list : m_lists)
        list.clear();
    for (auto& list : m_unsettleable)
        list.clear();
    for (std::size_t position = 0; position < entries.size(); ++position)
    {
        const auto index = static_cast<std::uint32_t>(position);
        const Reach reach =
            everyRule ? Reach{rule_selection_detail::everyKind, std::nullopt} : reachOf(*entries[position].rule);
        // A position past the end of settleable counts as not settleable, so an empty vector puts
        // the same rules in both sets.
        const bool settles = position < settleable.size() && settleable[position];
        for (std::size_t kind = 0; kind < kKindCount; ++kind)
        {
            std::optional<Candidate> candidate;
            if (((reach.kinds >> kind) & 1) != 0)
                candidate.emplace(index, Check::None);
            else if (reach.elsewhere)
                candidate.emplace(index, *reach.elsewhere);
            if (!candidate)
                continue;
            m_lists[kind].push_back(*candidate);
            if (!settles)
                m_unsettleable[kind].push_back(*candidate);
        }
    }
}

}  // namespace rules
