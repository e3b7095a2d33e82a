#pragma once

#include "db/access/IRulesVersionsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeRulesVersionsData : public da::IRulesVersionsData
{
public:
    std::int32_t getModulesSafeFlagsVersion() override
    {
        return script.call<std::int32_t>("getModulesSafeFlagsVersion");
    }
    std::int32_t getCurrentRulesRevision() override { return script.call<std::int32_t>("getCurrentRulesRevision"); }
    da::ChangedRuleEngineData<da::ChangedRule> getRulesListChangedSinceVersion(int) override
    {
        return script.call<da::ChangedRuleEngineData<da::ChangedRule>>("getRulesListChangedSinceVersion");
    }
    std::int32_t getExclusionsVersion() override { return script.call<std::int32_t>("getExclusionsVersion"); }
    std::int32_t getCurrentTagsObjectsRevision() override
    {
        return script.call<std::int32_t>("getCurrentTagsObjectsRevision");
    }
    da::ChangedRuleEngineData<da::ChangedExclusion> getExclusionsInfo(int) override
    {
        return script.call<da::ChangedRuleEngineData<da::ChangedExclusion>>("getExclusionsInfo");
    }
    da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> getModulesSafeFlagInfo(int) override
    {
        return script.call<da::ChangedRuleEngineData<da::ChangedModuleSafeFlag>>("getModulesSafeFlagInfo");
    }
    da::ChangedRuleEngineData<da::ChangedModuleTags> getModulesTagsChangedSinceVersion(int) override
    {
        return script.call<da::ChangedRuleEngineData<da::ChangedModuleTags>>("getModulesTagsChangedSinceVersion");
    }

    FakeDataScript script;
};

}  // namespace vqtest
