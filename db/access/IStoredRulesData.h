#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/Exclusion.h"
#include "db/access/RulesContentRecords.h"

class IReporting;

namespace da
{

// The stored rules and exclusions as the rule engine loads them, the tasks resolve with them and the console
// and the content install read them. The calling rules are those of DataAreas.
class IStoredRulesData
{
public:
    using time_point = utils::TimePoint;
    using ExclusionState = da::ExclusionState;

    virtual ~IStoredRulesData() = default;

    // Reading the stored rules and exclusions.
    virtual std::vector<RuleStatusAndFlags> getInternalRulesStatus() = 0;
    virtual std::vector<RuleStatusAndFlags> getActiveRulesStatus() = 0;
    // Empty when there is no such rule.
    virtual std::optional<RuleStatusAndFlags> getRuleStatus(int ruleId) = 0;
    // The ids of the newest row with the guid; reports "Error getting IDs for rule (guid: {})" when none.
    virtual std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                                   const boost::uuids::uuid& guid) = 0;
    // Empty when there is no such rule.
    virtual std::optional<std::string> getRuleBody(int ruleId) = 0;
    // The rule engine's loading: a rule version's family, body and actions override (empty when there is no
    // such rule); the ids of the exclusions (deleted ones left out) bound to the rule's family; the rule's
    // active diagnostic task, empty when none.
    virtual std::optional<RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) = 0;
    virtual std::vector<int> getExclusionsIdsForRule(int ruleId) = 0;
    // The newest task linked to the rule, active or stopped; empty when the rule has none.
    virtual std::optional<RuleDiagnosticTask> getDiagnosticTaskByRule(int ruleId) = 0;
    // The exclusions bound to the rule family, by id, each with its XML body; only the enabled ones when asked.
    virtual std::vector<std::pair<Exclusion, std::string>> getExclusionsForRule(int ruleFamilyId, bool onlyEnabled) = 0;
    // The ids of every version of the given rule families.
    virtual std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds) = 0;
    // Rules, respectively exclusions, tagged "New" or "Updated".
    virtual std::int64_t getNewOrUpdatedRulesCount() = 0;
    virtual std::int64_t getNewOrUpdatedExclusionsCount() = 0;
    virtual std::vector<ExclusionState> getInternalExclusionsStates() = 0;
    virtual std::vector<int> getDuplicatedInternalExclusions() = 0;
    virtual std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids) = 0;
    // Empty when there is no such exclusion.
    virtual std::optional<StoredExclusion> getExclusion(int exclusionId) = 0;
};

}  // namespace da
