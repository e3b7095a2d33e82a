#pragma once

#include "db/access/IObjectTargetsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeObjectTargetsData : public da::IObjectTargetsData
{
public:
    std::vector<int> getTargetsForObject(ah::DatabaseObjectType, std::int64_t) override
    {
        return script.call<std::vector<int>>("getTargetsForObject");
    }
    da::TargetsByRules getTargetsForAllRules() override
    {
        return script.call<da::TargetsByRules>("getTargetsForAllRules");
    }
    da::TargetsByExclusions getTargetsForAllExclusions() override
    {
        return script.call<da::TargetsByExclusions>("getTargetsForAllExclusions");
    }

    FakeDataScript script;
};

}  // namespace vqtest
