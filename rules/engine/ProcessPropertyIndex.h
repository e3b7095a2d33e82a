#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/ICondition.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/engine/RuleEntry.h"

namespace rules
{

class IPropertiesProvider;

// The settleable rules of an evaluator whose process condition is one text comparison "is" on a property
// that many of them read, as rule sets name executables by the hundred: the property is read once per
// event and looked up among the rules' values, so that the rules it cannot match are known false without
// each comparing it. Only a cacheable property is indexed: what the lookup says is what each comparison
// would have kept for the process.
class ProcessPropertyIndex
{
public:
    using ProcessSlot = IConditionEvaluationCtx::ProcessSlot;

    // A property is indexed once this many rules compare it; fewer compare faster one by one.
    static constexpr std::size_t kMinimumRules = 4;

    // Indexes the entries by position; `settleable` tells the rules that may be indexed. `conditions` is the
    // evaluator's table, which must outlive the index (the index keeps views of its values).
    void build(const RuleEntries& entries, const std::vector<bool>& settleable, const ConditionTable& conditions);

    // Forgets the values read for the previous event.
    void beginEvent() noexcept { ++m_event; }

    // Whether the rule at `position` is indexed.
    bool indexes(std::size_t position) const noexcept
    {
        return position < m_members.size() && m_members[position].group != kNone;
    }

    // Whether the process condition of the rule at `position`, examined at the process of `slot`, is known
    // false. Reads the property once per event and indexed property, through the context; false for a rule
    // not indexed and whenever the property has no value (the comparison decides then).
    bool knownFalse(std::size_t position, IConditionEvaluationCtx& context, ProcessSlot slot);

    // How many rules are indexed.
    std::size_t indexedCount() const noexcept { return m_indexed; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Group
    {
        IPropertiesProvider* provider = nullptr;
        unsigned property = 0;
        EPropertyType type = PT_String;
        // Value text to its id; a dual text has its text as written and lower-cased, each looked up as the
        // event supplies the property.
        std::unordered_map<std::u16string_view, std::uint32_t> written;
        std::unordered_map<std::u16string_view, std::uint32_t> lowered;
        std::size_t members = 0;
        // Of the event numbered `event`: whether the property was read, and the ids its value has.
        std::uint64_t event = 0;
        bool read = false;
        bool loweredSupplied = false;
        std::uint32_t writtenHit = kNone;
        std::uint32_t loweredHit = kNone;
    };

    struct Member
    {
        std::uint32_t group = kNone;
        std::uint32_t written = kNone;
        std::uint32_t lowered = kNone;
    };

    void readProperty(Group& group, IConditionEvaluationCtx& context, ProcessSlot slot);

    std::vector<Group> m_groups;
    // By rule position.
    std::vector<Member> m_members;
    std::size_t m_indexed = 0;
    std::uint64_t m_event = 1;
};

}  // namespace rules
