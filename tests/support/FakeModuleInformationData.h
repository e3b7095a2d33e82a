#pragma once

#include "db/access/IModuleInformationData.h"
#include "db/access/ModuleMetadata.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeModuleInformationData : public da::IModuleInformationData
{
public:
    bool getModuleMetadata(const utils::UniqueModuleIdentifier&, da::StoredModuleMetadata*) override
    {
        return script.call<bool>("getModuleMetadata");
    }
    bool getModuleCachedData(std::vector<da::ModuleCachedData>*,
                             const std::vector<utils::UniqueModuleIdentifier>&) override
    {
        return script.call<bool>("getModuleCachedData");
    }
    bool getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>*) override
    {
        return script.call<bool>("getModulesWithStaleRepunetInfo");
    }
    bool updateCloudInfo(const da::CloudInfo&, bool, std::int64_t) override
    {
        return script.call<bool>("updateCloudInfo");
    }
    bool updateModuleMetadata(const ::da::ModuleMetadata&, bool*, std::int64_t) override
    {
        return script.call<bool>("updateModuleMetadata");
    }
    bool getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>*) override
    {
        return script.call<bool>("getTargetsForModuleSafeFlag");
    }
    bool getModuleIdByHash(const utils::UniqueModuleIdentifier&, std::int64_t*) override
    {
        return script.call<bool>("getModuleIdByHash");
    }
    bool getModuleHash(std::int64_t, utils::UniqueModuleIdentifier*) override
    {
        return script.call<bool>("getModuleHash");
    }
    bool getComputersWhereModuleSeen(std::int64_t, std::vector<std::int32_t>*) override
    {
        return script.call<bool>("getComputersWhereModuleSeen");
    }
    bool getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier&, std::vector<da::Target>*) override
    {
        return script.call<bool>("getTargetsDetailsForBlockedHash");
    }
    bool getTargetsDetailsForSafeFlag(std::int64_t, std::vector<da::Target>*) override
    {
        return script.call<bool>("getTargetsDetailsForSafeFlag");
    }
    bool getTagsForModuleByHash(const utils::UniqueModuleIdentifier&, da::ModuleTagSet*) override
    {
        return script.call<bool>("getTagsForModuleByHash");
    }
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier&, std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getModuleFileOrigin");
    }

    FakeDataScript script;
};

}  // namespace vqtest
