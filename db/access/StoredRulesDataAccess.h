#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IStoredRulesData.h"

namespace da
{

// IStoredRulesData on the calling thread's connection of the shared core.
class StoredRulesDataAccess : public virtual DataAccessArea, public virtual IStoredRulesData
{
public:
    using time_point = utils::TimePoint;

    explicit StoredRulesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<RuleStatusAndFlags> getInternalRulesStatus() override;
    std::vector<RuleStatusAndFlags> getActiveRulesStatus() override;
    std::optional<RuleStatusAndFlags> getRuleStatus(int ruleId) override;
    std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                           const boost::uuids::uuid& guid) override;
    std::optional<std::string> getRuleBody(int ruleId) override;
    std::optional<RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) override;
    std::vector<int> getExclusionsIdsForRule(int ruleId) override;
    std::optional<RuleDiagnosticTask> getDiagnosticTaskByRule(int ruleId) override;
    std::vector<std::pair<Exclusion, std::string>> getExclusionsForRule(int ruleFamilyId, bool onlyEnabled) override;
    std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds) override;
    std::int64_t getNewOrUpdatedRulesCount() override;
    std::int64_t getNewOrUpdatedExclusionsCount() override;
    std::vector<ExclusionState> getInternalExclusionsStates() override;
    std::vector<int> getDuplicatedInternalExclusions() override;
    std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids) override;
    std::optional<StoredExclusion> getExclusion(int exclusionId) override;
};

}  // namespace da
