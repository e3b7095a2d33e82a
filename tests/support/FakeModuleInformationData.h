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
    std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier&) override
    {
        return script.call<std::optional<std::int64_t>>("getModuleIdByHash");
    }
    std::optional<utils::UniqueModuleIdentifier> getModuleHash(std::int64_t) override
    {
        return script.call<std::optional<utils::UniqueModuleIdentifier>>("getModuleHash");
    }
    std::vector<std::int32_t> getComputersWhereModuleSeen(std::int64_t) override
    {
        return script.call<std::vector<std::int32_t>>("getComputersWhereModuleSeen");
    }
    std::optional<std::vector<da::Target>>
    getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier&) override
    {
        return script.call<std::optional<std::vector<da::Target>>>("getTargetsDetailsForBlockedHash");
    }
    std::vector<da::Target> getTargetsDetailsForSafeFlag(std::int64_t) override
    {
        return script.call<std::vector<da::Target>>("getTargetsDetailsForSafeFlag");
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
