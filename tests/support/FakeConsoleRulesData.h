#pragma once

#include "db/access/IConsoleRulesData.h"
#include "db/access/Rule.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeConsoleRulesData : public da::IConsoleRulesData
{
public:
    std::optional<da::Rule> getRule(std::int32_t) override { return script.call<std::optional<da::Rule>>("getRule"); }
    std::vector<std::string> getRulesNames() override { return script.call<std::vector<std::string>>("getRulesNames"); }
    std::optional<std::int32_t> checkIfRuleExists(const std::string&) override
    {
        return script.call<std::optional<std::int32_t>>("checkIfRuleExists");
    }
    std::optional<std::int32_t> getRecentRuleIdByFamilyId(std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getRecentRuleIdByFamilyId");
    }
    std::int64_t getRuleUnresolvedDetectionsCount(std::int32_t) override
    {
        return script.call<std::int64_t>("getRuleUnresolvedDetectionsCount");
    }
    void setRuleAuthor(std::int32_t, const std::string&) override { script.call<void>("setRuleAuthor"); }
    bool updateRuleUsersActions(std::int32_t, std::optional<std::int64_t>) override
    {
        return script.call<bool>("updateRuleUsersActions");
    }
    std::vector<da::RuleSummaryInfo> getRulesBasicInfo(const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<da::RuleSummaryInfo>>("getRulesBasicInfo");
    }
    std::vector<da::RuleIdAndName> getLatestEnabledReferencingRules(std::int32_t) override
    {
        return script.call<std::vector<da::RuleIdAndName>>("getLatestEnabledReferencingRules");
    }

    FakeDataScript script;
};

}  // namespace vqtest
