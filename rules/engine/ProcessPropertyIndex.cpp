/*
 * Turns the value texts of many "is" comparisons into small numeric ids, so that one property read
 * and one hash lookup per event replace a text comparison per rule. build groups the rules by what
 * they read and gives each indexed rule the ids of its texts. During evaluation knownFalse has
 * readProperty fetch a group's value at the first question of an event, keeps the id found in the
 * group, and then merely compares ids. The event number ties the two together: beginEvent advances
 * it, which makes every group's kept value stale at once.
 */
#include "rules/engine/ProcessPropertyIndex.h"

#include "rules/conditions/PropertyComparator.h"
#include "rules/conditions/TextComparison.h"
#include "rules/model/Rule.h"
#include "rules/providers/IPropertiesProvider.h"

namespace rules
{
namespace process_property_index_detail
{

using O = EComparisonOperator;

// What one rule compares: the property of a provider and the value's texts as the comparison reads them.
struct Comparison
{
    IPropertiesProvider* provider = nullptr;
    unsigned property = 0;
    EPropertyType type = PT_String;
    // Both are views of the comparator's own text and own nothing; `lowered` is filled for dual
    // strings alone.
    std::u16string_view written;
    std::u16string_view lowered;
    bool dual = false;
};

// Fills `out` when the condition is a cacheable "is" comparison of type N. The dynamic_cast yields
// null for another comparator type and for a null condition; `out` is then untouched, so the
// overload below can try the types in turn.
template <EPropertyType N>
bool comparisonOf(ICondition* condition, Comparison& out)
{
    const auto* comparator = dynamic_cast<const PropertyComparator<N, O::Is>*>(condition);
    if (comparator == nullptr || !comparator->cacheable())
        return false;
    out.provider = comparator->propertiesProvider();
    out.property = comparator->propertyIndex();
    out.type = N;
    if constexpr (N == PT_DualString)
    {
        out.written = comparator->value().effective();
        out.lowered = comparator->value().lowered;
        out.dual = true;
    }
    else
    {
        out.written = comparator->value();
    }
    return true;
}

bool comparisonOf(ICondition* condition, Comparison& out)
{
    return comparisonOf<PT_DualString>(condition, out) || comparisonOf<PT_String>(condition, out) ||
           comparisonOf<PT_CaseSensitiveString>(condition, out);
}

// A new text gets the number of texts already present, a known one keeps its id: "a", "b", "a"
// give 0, 1, 0. Rules with equal texts therefore share an id and are hit together.
std::uint32_t idOf(std::unordered_map<std::u16string_view, std::uint32_t>& ids, std::u16string_view text)
{
    return ids.try_emplace(text, static_cast<std::uint32_t>(ids.size())).first->second;
}

std::uint32_t lookUp(const std::unordered_map<std::u16string_view, std::uint32_t>& ids, std::u16string_view text,
                     std::uint32_t none)
{
    const auto found = ids.find(text);
    return found == ids.end() ? none : found->second;
}

}  // namespace process_property_index_detail

// Works in three passes: collect the comparisons and count the rules per candidate group, keep the
// groups that are large enough, then give the members of those groups their ids. Rules passed over
// on the way keep kNone in m_members and are left to their own comparison.
void ProcessPropertyIndex::build(const RuleEntries& entries, const std::vector<bool>& settleable,
                                 const ConditionTable& conditions)
{
    using namespace process_property_index_detail;
    m_groups.clear();
    m_members.assign(entries.size(), Member{});
    m_indexed = 0;

    std::vector<Comparison> comparisons(entries.size());
    std::vector<std::uint32_t> groupOf(entries.size(), kNone);
    std::vector<Group> candidates;
    for (std::size_t i = 0; i < entries.size() && i < settleable.size(); ++i)
    {
        if (!settleable[i])
            continue;
        const std::int32_t index = entries[i].rule->conditions().processCondition;
        if (index < 0 || static_cast<std::size_t>(index) >= conditions.size())
            continue;
        Comparison& comparison = comparisons[i];
        if (!comparisonOf(conditions[static_cast<std::size_t>(index)].get(), comparison))
            continue;
        // A linear search over the groups found so far. The type is part of the identity because
        // readProperty picks the provider's interface by it.
        std::uint32_t group = 0;
        while (group < candidates.size() &&
               (candidates[group].provider != comparison.provider ||
                candidates[group].property != comparison.property || candidates[group].type != comparison.type))
            ++group;
        if (group == candidates.size())
        {
            candidates.emplace_back();
            candidates.back().provider = comparison.provider;
            candidates.back().property = comparison.property;
            candidates.back().type = comparison.type;
        }
        ++candidates[group].members;
        groupOf[i] = group;
    }

    // Maps candidate numbers to final group numbers, since dropped candidates close the gaps: with
    // 5, 2 and 4 members the entries become 0, kNone and 1.
    std::vector<std::uint32_t> kept(candidates.size(), kNone);
    for (std::size_t group = 0; group < candidates.size(); ++group)
        if (candidates[group].members >= kMinimumRules)
        {
            kept[group] = static_cast<std::uint32_t>(m_groups.size());
            m_groups.push_back(std::move(candidates[group]));
        }

    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (groupOf[i] == kNone || kept[groupOf[i]] == kNone)
            continue;
        Member& member = m_members[i];
        member.group = kept[groupOf[i]];
        Group& group = m_groups[member.group];
        member.written = idOf(group.written, comparisons[i].written);
        if (comparisons[i].dual)
            member.lowered = idOf(group.lowered, comparisons[i].lowered);
        ++m_indexed;
    }
}

// When the event's text is none of the group's values, the hit stays kNone and differs from every
// member's id, so all rules of the group are known false. If the rules' ids are 0, 1 and 2 and the
// hit is 1, only the rule with id 1 remains to be evaluated.
bool ProcessPropertyIndex::knownFalse(std::size_t position, IConditionEvaluationCtx& context, ProcessSlot slot)
{
    if (position >= m_members.size())
        return false;
    const Member& member = m_members[position];
    if (member.group == kNone)
        return false;
    Group& group = m_groups[member.group];
    // The value is kept per event and not per slot, so calls between two beginEvent calls must
    // concern the same process. A new group has event 0 while m_event starts at 1, which forces
    // the first read.
    if (group.event != m_event)
    {
        readProperty(group, context, slot);
        // Set after the read, so that an exception leaves the group stale and the next call reads
        // again.
        group.event = m_event;
    }
    if (!group.read)
        return false;
    // A dual text supplied lower-cased is compared with the lowered value, any other with the value as written.
    return group.loweredSupplied ? member.lowered != group.loweredHit : member.written != group.writtenHit;
}

void ProcessPropertyIndex::readProperty(Group& group, IConditionEvaluationCtx& context, ProcessSlot slot)
{
    using namespace process_property_index_detail;
    // Reset before the early returns below; otherwise a failed read would leave the previous
    // event's ids in force.
    group.read = false;
    group.loweredSupplied = false;
    group.writtenHit = kNone;
    group.loweredHit = kNone;
    // As the comparison itself does: the process examined, the provider bound to it, the property read.
    if (!context.selectProcess(slot))
        return;
    IPropertiesProvider& provider = *group.provider;
    const bool bound = provider.bind(context);
    provider.bound = bound;
    if (!bound)
        return;
    if (group.type == PT_DualString)
    {
        PropertyTypeView<PT_DualString> view;
        if (!static_cast<IPropertiesProviderBase<PT_DualString>&>(provider).getProperty(group.property, &view))
            return;
        group.read = true;
        // The provider supplies one form or the other, and the lookup must use the map of the same
        // form. With neither present, an empty text is looked up among the lowered values.
        if (view.value.caseSensitive)
            group.writtenHit = lookUp(group.written, trimTrailingNul(*view.value.caseSensitive), kNone);
        else
            group.loweredHit =
                lookUp(group.lowered, trimTrailingNul(view.value.lowerCase.value_or(std::u16string_view{})), kNone);
        group.loweredSupplied = !view.value.caseSensitive;
        return;
    }
    std::u16string_view text;
    if (group.type == PT_String)
    {
        PropertyTypeView<PT_String> view;
        if (!static_cast<IPropertiesProviderBase<PT_String>&>(provider).getProperty(group.property, &view))
            return;
        text = view.value;
    }
    else
    {
        PropertyTypeView<PT_CaseSensitiveString> view;
        if (!static_cast<IPropertiesProviderBase<PT_CaseSensitiveString>&>(provider).getProperty(group.property, &view))
            return;
        text = view.value;
    }
    // Set even when the lookup finds nothing: a text that was read but matches no rule is exactly
    // what rules the group out.
    group.read = true;
    group.writtenHit = lookUp(group.written, trimTrailingNul(text), kNone);
}

}  // namespace rules
