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
    std::optional<da::StoredModuleMetadata> getModuleMetadata(const utils::UniqueModuleIdentifier&) override
    {
        return script.call<std::optional<da::StoredModuleMetadata>>("getModuleMetadata");
    }
    std::vector<da::ModuleCachedData> getModuleCachedData(const std::vector<utils::UniqueModuleIdentifier>&) override
    {
        return script.call<std::vector<da::ModuleCachedData>>("getModuleCachedData");
    }
    std::unordered_set<utils::UniqueModuleIdentifier> getModulesWithStaleRepunetInfo() override
    {
        return script.call<std::unordered_set<utils::UniqueModuleIdentifier>>("getModulesWithStaleRepunetInfo");
    }
    bool updateCloudInfo(const da::CloudInfo&, bool, std::int64_t) override
    {
        return script.call<bool>("updateCloudInfo");
    }
    bool updateModuleMetadata(const ::da::ModuleMetadata&, std::int64_t) override
    {
        return script.call<bool>("updateModuleMetadata");
    }
    std::vector<std::int32_t> getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier&) override
    {
        return script.call<std::vector<std::int32_t>>("getTargetsForModuleSafeFlag");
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
    da::ModuleTagSet getTagsForModuleByHash(const utils::UniqueModuleIdentifier&) override
    {
        return script.call<da::ModuleTagSet>("getTagsForModuleByHash");
    }
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier&, std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getModuleFileOrigin");
    }

    FakeDataScript script;
};

}  // namespace vqtest
