#pragma once

#include "db/access/IModuleDetailsData.h"
#include "db/access/ModuleFileFacts.h"
#include "db/access/ModuleFilteringRule.h"
#include "db/access/ModuleOrigins.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeModuleDetailsData : public da::IModuleDetailsData
{
public:
    void updateTargetsForModuleSafeFlag(std::int64_t, const std::vector<std::int32_t>&) override
    {
        script.call<void>("updateTargetsForModuleSafeFlag");
    }
    da::ModuleOrigins getModuleOrigins(std::int64_t, const std::vector<std::int32_t>&) override
    {
        return script.call<da::ModuleOrigins>("getModuleOrigins");
    }
    std::optional<da::ModuleTypeFlags> getModuleTypeFlags(std::int64_t) override
    {
        return script.call<std::optional<da::ModuleTypeFlags>>("getModuleTypeFlags");
    }
    std::optional<da::ModuleNameAndSize> getModuleNameAndSize(std::int64_t) override
    {
        return script.call<std::optional<da::ModuleNameAndSize>>("getModuleNameAndSize");
    }
    std::optional<std::int32_t> getComputerIdForProcess(std::int64_t) override
    {
        return script.call<std::optional<std::int32_t>>("getComputerIdForProcess");
    }
    std::optional<da::ModuleFilteringRule> getModuleFilteringRule(std::int64_t, std::int32_t,
                                                                  const std::vector<std::int32_t>&) override
    {
        return script.call<std::optional<da::ModuleFilteringRule>>("getModuleFilteringRule");
    }

    FakeDataScript script;
};

}  // namespace vqtest
