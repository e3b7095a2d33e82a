#pragma once

#include "db/access/IConsoleExclusionsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeConsoleExclusionsData : public da::IConsoleExclusionsData
{
public:
    bool getExclusionsNames(std::vector<std::string>*) override { return script.call<bool>("getExclusionsNames"); }
    bool getExclusionIdByUuid(const boost::uuids::uuid&, int*) override
    {
        return script.call<bool>("getExclusionIdByUuid");
    }
    bool getTargetsDetailsForRule(int, std::vector<da::Target>*) override
    {
        return script.call<bool>("getTargetsDetailsForRule");
    }
    bool getTargetsDetailsForExclusion(int, std::vector<da::Target>*) override
    {
        return script.call<bool>("getTargetsDetailsForExclusion");
    }
    bool updateTargetsForRule(int, const std::vector<int>&, int*, const da::AuditActor*) override
    {
        return script.call<bool>("updateTargetsForRule");
    }
    bool updateTargetsForExclusion(int, const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<bool>("updateTargetsForExclusion");
    }

    FakeDataScript script;
};

}  // namespace vqtest
