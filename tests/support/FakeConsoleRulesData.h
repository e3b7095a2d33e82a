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
    bool getRule(std::int32_t, da::Rule*) override { return script.call<bool>("getRule"); }
    bool getRulesNames(std::vector<std::string>*) override { return script.call<bool>("getRulesNames"); }
    bool checkIfRuleExists(const std::string&, std::int32_t*) override
    {
        return script.call<bool>("checkIfRuleExists");
    }
    bool getRecentRuleIdByFamilyId(std::int32_t, std::int32_t*) override
    {
        return script.call<bool>("getRecentRuleIdByFamilyId");
    }
    bool getRuleUnresolvedDetectionsCount(std::int32_t, std::int64_t*) override
    {
        return script.call<bool>("getRuleUnresolvedDetectionsCount");
    }
    bool setRuleAuthor(std::int32_t, const std::string&) override { return script.call<bool>("setRuleAuthor"); }
    bool updateRuleUsersActions(std::int32_t, std::optional<std::int64_t>) override
    {
        return script.call<bool>("updateRuleUsersActions");
    }
    bool getRulesBasicInfo(const std::vector<std::int32_t>&, std::vector<da::RuleSummaryInfo>*) override
    {
        return script.call<bool>("getRulesBasicInfo");
    }
    bool getLatestEnabledReferencingRules(std::int32_t, std::vector<da::RuleIdAndName>*) override
    {
        return script.call<bool>("getLatestEnabledReferencingRules");
    }

    FakeDataScript script;
};

}  // namespace vqtest
