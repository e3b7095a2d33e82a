#pragma once

#include "db/access/IModuleDetailsData.h"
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
    bool updateTargetsForModuleSafeFlag(std::int64_t, const std::vector<std::int32_t>&) override
    {
        return script.call<bool>("updateTargetsForModuleSafeFlag");
    }
    bool getModuleOrigins(std::int64_t, const std::vector<std::int32_t>&, da::ModuleOrigins*) override
    {
        return script.call<bool>("getModuleOrigins");
    }
    bool getModuleTypeFlags(std::int64_t, std::optional<std::uint32_t>*) override
    {
        return script.call<bool>("getModuleTypeFlags");
    }
    bool getModuleNameAndSize(std::int64_t, std::optional<std::string>*, std::optional<std::uint64_t>*) override
    {
        return script.call<bool>("getModuleNameAndSize");
    }
    bool getComputerIdForProcess(std::int64_t, std::int32_t*) override
    {
        return script.call<bool>("getComputerIdForProcess");
    }
    bool getModuleFilteringRule(da::ModuleFilteringRule*, const std::vector<std::int32_t>&) override
    {
        return script.call<bool>("getModuleFilteringRule");
    }

    FakeDataScript script;
};

}  // namespace vqtest
