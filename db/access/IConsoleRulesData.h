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

// The console's rules. The calling rules are those of IDataAccess.
class IConsoleRulesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleRulesData() = default;

    // The console's rules.
    // The rule version with its access group's name and its family's author; false when there is no
    // such rule or the read fails. The description texts, MITRE names and tags are read separately.
    virtual bool getRule(std::int32_t ruleId, Rule* rule) = 0;
    // The distinct names of the current rules, in name order; replaces the list.
    virtual bool getRulesNames(std::vector<std::string>* names) = 0;
    // The newest current rule with that name; 0 when there is none. False when the read fails.
    virtual bool checkIfRuleExists(const std::string& name, std::int32_t* ruleId) = 0;
    // The newest version of the family; false when the family has none or the read fails.
    virtual bool getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId, std::int32_t* ruleId) = 0;
    virtual bool getRuleUnresolvedDetectionsCount(std::int32_t ruleId, std::int64_t* count) = 0;
    // The display name of the console user who created the rule, on its family's first version.
    virtual bool setRuleAuthor(std::int32_t ruleId, const std::string& author) = 0;
    // The users' actions mask of the rule version (none clears it), with the next rules revision; false
    // for an unknown rule.
    virtual bool updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions) = 0;
    // The rules of those ids, in id order; replaces the list.
    virtual bool getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds, std::vector<RuleSummaryInfo>* rules) = 0;
    // The current enabled rules that refer to the rule's GUID; replaces the list.
    virtual bool getLatestEnabledReferencingRules(std::int32_t ruleId, std::vector<RuleIdAndName>* rules) = 0;
};

}  // namespace da
