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
    bool getRulesListChangedSinceVersion(int, da::ChangedRuleEngineData<da::ChangedRule>*) override
    {
        return script.call<bool>("getRulesListChangedSinceVersion");
    }
    std::int32_t getExclusionsVersion() override { return script.call<std::int32_t>("getExclusionsVersion"); }
    std::int32_t getCurrentTagsObjectsRevision() override
    {
        return script.call<std::int32_t>("getCurrentTagsObjectsRevision");
    }
    bool getExclusionsInfo(int, da::ChangedRuleEngineData<da::ChangedExclusion>*) override
    {
        return script.call<bool>("getExclusionsInfo");
    }
    bool getModulesSafeFlagInfo(int, da::ChangedRuleEngineData<da::ChangedModuleSafeFlag>*) override
    {
        return script.call<bool>("getModulesSafeFlagInfo");
    }
    bool getModulesTagsChangedSinceVersion(int, da::ChangedRuleEngineData<da::ChangedModuleTags>*) override
    {
        return script.call<bool>("getModulesTagsChangedSinceVersion");
    }

    FakeDataScript script;
};

}  // namespace vqtest
