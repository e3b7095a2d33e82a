#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"

namespace vqtest
{

// A module information cache that knows no module, for tests that only need one to exist.
class NullModuleInfoCache : public cloudutils::IModuleInfoCache
{
public:
    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier&) override { return nullptr; }
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier&,
                                                        const MetadataEdit&) override
    {
        return nullptr;
    }
    cloudutils::CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier&, SteadyTime*,
                                              utils::TimePoint*) override
    {
        return nullptr;
    }
    cloudutils::CloudDataPtr updateModuleRepunet(const utils::UniqueModuleIdentifier&, const cloudutils::CloudData&,
                                                 utils::TimePoint, SteadyTime, bool) override
    {
        return nullptr;
    }
    void preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>&) override {}
    bool isRepunetInfoOutdated(const utils::UniqueModuleIdentifier&, SteadyTime) override { return true; }
    bool getModuleMetadata(const utils::UniqueModuleIdentifier&, da::ModuleMetadata&) override { return false; }
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier&, std::int32_t) override
    {
        return std::nullopt;
    }
    bool getModuleRepunet(const utils::UniqueModuleIdentifier&, cloudutils::CloudData&) override { return false; }
    void setModulesSafeFlags(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQueryA(const utils::UniqueModuleIdentifier&) override { return false; }
    void clearModulesSafeFlags() override {}
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        return false;
    }
    std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    void invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&) override {}
    void reservedHookB(const utils::UniqueModuleIdentifier&) override {}
    bool reservedQueryC(const utils::UniqueModuleIdentifier&) override { return false; }
    std::optional<std::int64_t> getModuleStorageValue(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    cloudutils::ModuleInfoCacheStatistics getStatistics() override { return {}; }
};

}  // namespace vqtest
