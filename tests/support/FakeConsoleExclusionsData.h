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
    std::vector<std::string> getExclusionsNames() override
    {
        return script.call<std::vector<std::string>>("getExclusionsNames");
    }
    std::optional<int> getExclusionIdByUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<int>>("getExclusionIdByUuid");
    }
    std::optional<std::vector<da::Target>> getTargetsDetailsForRule(int) override
    {
        return script.call<std::optional<std::vector<da::Target>>>("getTargetsDetailsForRule");
    }
    std::vector<da::Target> getTargetsDetailsForExclusion(int) override
    {
        return script.call<std::vector<da::Target>>("getTargetsDetailsForExclusion");
    }
    std::optional<int> updateTargetsForRule(int, const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<std::optional<int>>("updateTargetsForRule");
    }
    bool updateTargetsForExclusion(int, const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<bool>("updateTargetsForExclusion");
    }

    FakeDataScript script;
};

}  // namespace vqtest
