#pragma once

#include "db/access/IRuleActionsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeRuleActionsData : public da::IRuleActionsData
{
public:
    std::int64_t getProcessId(std::uint32_t, const utils::UniqueModuleIdentifier&, utils::TimePoint,
                              std::int32_t) override
    {
        return script.call<std::int64_t>("getProcessId");
    }
    std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t) override
    {
        return script.call<std::vector<utils::UniqueModuleIdentifier>>("getSuspiciousModulesForProcess");
    }
    bool hasLockingSandvaultSubmission(const std::array<std::uint8_t, 32>&) override
    {
        return script.call<bool>("hasLockingSandvaultSubmission");
    }
    std::optional<boost::uuids::uuid> getRuleUuid(std::int32_t) override
    {
        return script.call<std::optional<boost::uuids::uuid>>("getRuleUuid");
    }
    std::int32_t getTagId(const std::string&) override { return script.call<std::int32_t>("getTagId"); }
    bool incrementAllRulesRevision() override { return script.call<bool>("incrementAllRulesRevision"); }

    FakeDataScript script;
};

}  // namespace vqtest
