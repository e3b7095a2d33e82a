#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IConsoleRulesData.h"

namespace da
{

// IConsoleRulesData on the calling thread's connection of the shared core.
class ConsoleRulesDataAccess : public virtual DataAccessArea, public virtual IConsoleRulesData
{
public:
    using time_point = utils::TimePoint;

    explicit ConsoleRulesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<Rule> getRule(std::int32_t ruleId) override;
    std::vector<std::string> getRulesNames() override;
    std::optional<std::int32_t> checkIfRuleExists(const std::string& name) override;
    std::optional<std::int32_t> getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId) override;
    std::int64_t getRuleUnresolvedDetectionsCount(std::int32_t ruleId) override;
    void setRuleAuthor(std::int32_t ruleId, const std::string& author) override;
    bool updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions) override;
    std::vector<RuleSummaryInfo> getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds) override;
    std::vector<RuleIdAndName> getLatestEnabledReferencingRules(std::int32_t ruleId) override;
};

}  // namespace da
