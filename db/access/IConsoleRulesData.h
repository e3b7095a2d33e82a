#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/RulesContentRecords.h"

namespace da
{
struct Rule;
}  // namespace da

namespace da
{

// The console's rules. The calling rules are those of DataAreas.
class IConsoleRulesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleRulesData() = default;

    // The console's rules.
    // The rule version with its access group's name and its family's author; empty when there is no such
    // rule. The description texts, MITRE names and tags are read separately.
    virtual std::optional<Rule> getRule(std::int32_t ruleId) = 0;
    // The distinct names of the current rules, in name order.
    virtual std::vector<std::string> getRulesNames() = 0;
    // The newest current rule with that name; empty when there is none.
    virtual std::optional<std::int32_t> checkIfRuleExists(const std::string& name) = 0;
    // The newest version of the family; empty when the family has none.
    virtual std::optional<std::int32_t> getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId) = 0;
    virtual std::int64_t getRuleUnresolvedDetectionsCount(std::int32_t ruleId) = 0;
    // The display name of the console user who created the rule, on its family's first version.
    virtual void setRuleAuthor(std::int32_t ruleId, const std::string& author) = 0;
    // The users' actions mask of the rule version (none clears it), with the next rules revision; false
    // for an unknown rule.
    virtual bool updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions) = 0;
    // The rules of those ids, in id order.
    virtual std::vector<RuleSummaryInfo> getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds) = 0;
    // The current enabled rules that refer to the rule's GUID.
    virtual std::vector<RuleIdAndName> getLatestEnabledReferencingRules(std::int32_t ruleId) = 0;
};

}  // namespace da
