#pragma once

#include "db/access/ICloudRulesData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeCloudRulesData : public da::ICloudRulesData
{
public:
    bool insertOrUpdateNimbraRule(const da::Rule&) override { return script.call<bool>("insertOrUpdateNimbraRule"); }
    bool insertOrUpdateNimbraExclusion(const da::Exclusion&) override
    {
        return script.call<bool>("insertOrUpdateNimbraExclusion");
    }
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<bool>("removeNotPresentNimbraRules");
    }
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<bool>("removeNotPresentNimbraExclusions");
    }

    FakeDataScript script;
};

}  // namespace vqtest
