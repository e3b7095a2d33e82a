/*
 * Converts rules and exclusions received from the cloud into the records of the data access.
 * Action numbers go through a lookup table into a bit mask, and UUID texts go through one strict
 * parser. A bad UUID throws out of the conversion, so the caller gets either a complete record or
 * none.
 */
#include "rules/cloud/CloudRuleRecords.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/utils/UuidText.h"
#include "rule_management/v1beta/ruleset_current_state_service.pb.h"

namespace rulez
{

namespace
{

// RuleAction value and the position of its action in the rule action list, sorted by value.
constexpr std::array<std::pair<int, int>, 26> CloudActionBits = {{
    {1, 0},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 19},  {7, 20},  {8, 22},  {9, 23},
    {10, 10}, {11, 11}, {12, 9},  {13, 21}, {14, 13}, {15, 14}, {16, 17}, {17, 8},  {18, 15},
    {19, 16}, {20, 24}, {21, 26}, {22, 27}, {23, 28}, {24, 29}, {25, 7},  {26, 30},
}};

// ruleActionBit() searches by halves, which needs this order; an entry added in the wrong place
// fails to compile.
static_assert(std::is_sorted(CloudActionBits.begin(), CloudActionBits.end()));

boost::uuids::uuid strictUuid(const std::string& text)
{
    // The cloud sends canonical text; the empty text is no UUID.
    return utils::parseUuid(text);
}

}  // namespace

std::uint32_t ruleActionBit(int ruleAction) noexcept
{
    const auto it = std::lower_bound(CloudActionBits.begin(), CloudActionBits.end(), ruleAction,
                                     [](const auto& entry, int value) { return entry.first < value; });
    // lower_bound stops at the first entry that is not smaller, so a number missing from the table
    // has to be ruled out here.
    if (it == CloudActionBits.end() || it->first != ruleAction)
        return 0;
    return 1u << it->second;
}

boost::uuids::uuid targetUuid(const rule_management::v1beta::Target& target)
{
    return strictUuid(target.uuid());
}

da::Rule toRuleRecord(const rule_management::v1beta::RulesetRule& rule)
{
    da::Rule record;
    // Actions 1 and 2 map to positions 0 and 3, giving 1 | 8 = 9. Unknown actions add 0 and so
    // vanish without an error. The highest position in the table is 30, so the sign bit stays
    // clear in the cast below.
    std::uint32_t actions = 0;
    for (const int action : rule.active_actions())
        actions |= ruleActionBit(action);
    record.actions = static_cast<std::int32_t>(actions);
    for (const auto& target : rule.targets())
        record.targetUuids.push_back(targetUuid(target));
    // The order matters, as both have the same type: definition first, then rule.
    record.cloudIds = std::make_pair(strictUuid(rule.rule_definition_uuid()), strictUuid(rule.rule_uuid()));
    record.xml = rule.body();
    record.enabled = true;
    return record;
}

da::Exclusion toExclusionRecord(const rule_management::v1beta::RulesetExclusion& exclusion)
{
    da::Exclusion record;
    record.exclusionUuid = strictUuid(exclusion.exclusion_uuid());
    // The body is taken over unparsed as the advanced definition.
    record.definition.isAdvanced = true;
    record.definition.advancedDefinition = exclusion.body();
    for (const auto& target : exclusion.targets())
        record.targetUuids.push_back(targetUuid(target));
    for (const auto& rule : exclusion.rule_uuids())
        record.ruleUuids.push_back(strictUuid(rule));
    return record;
}

}  // namespace rulez
