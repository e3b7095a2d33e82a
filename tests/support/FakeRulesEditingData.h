#pragma once

#include "db/access/IRulesEditingData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeRulesEditingData : public da::IRulesEditingData
{
public:
    sql_common::RuleIds updateRuleByGuid(const da::RuleToStore&, std::string_view, bool, const std::vector<int>&,
                                         da::RuleFlags, bool, audit_log::IAuditContext*,
                                         boost::optional<unsigned int>) override
    {
        return script.call<sql_common::RuleIds>("updateRuleByGuid");
    }
    bool markRuleWithEnabled(int, bool, audit_log::IAuditContext*) override
    {
        return script.call<bool>("markRuleWithEnabled");
    }
    bool markRuleWithRemoved(int, int, audit_log::IAuditContext*) override
    {
        return script.call<bool>("markRuleWithRemoved");
    }
    void clearRuleFlagNew(int) override { script.call<void>("clearRuleFlagNew"); }
    void enableReferencedRules(int) override { script.call<void>("enableReferencedRules"); }
    bool deleteExclusions(const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<bool>("deleteExclusions");
    }
    std::optional<int> newExclusionForRule(const da::Exclusion&, const std::string&, const std::vector<int>&,
                                           const da::AuditActor*) override
    {
        return script.call<std::optional<int>>("newExclusionForRule");
    }
    bool updateExclusion(const da::Exclusion&, const std::string&, const std::vector<int>&, bool,
                         const da::AuditActor*) override
    {
        return script.call<bool>("updateExclusion");
    }

    FakeDataScript script;
};

}  // namespace vqtest
