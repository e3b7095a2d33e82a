#pragma once

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"

namespace vqtest
{

// A module information cache that answers metadata and reputation from set tables, keyed by SHA-1 (an
// identifier without one reads the all-zero key); everything else answers nothing.
class FakeModuleInfoCache : public cloudutils::IModuleInfoCache
{
public:
    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) override
    {
        auto found = metadata.find(identifier.sha1.value_or(utils::UniqueModuleIdentifier::Sha1Digest{}));
        return found == metadata.end() ? nullptr : found->second;
    }
    bool getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, cloudutils::CloudData& out) override
    {
        auto found = repunet.find(identifier.sha1.value_or(utils::UniqueModuleIdentifier::Sha1Digest{}));
        if (found == repunet.end())
            return false;
        out = found->second;
        return true;
    }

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
    void setModulesSafeFlags(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQueryA(const utils::UniqueModuleIdentifier&) override { return false; }
    void clearModulesSafeFlags() override {}
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        return true;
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

    std::map<utils::UniqueModuleIdentifier::Sha1Digest, da::ModuleMetadataPtr> metadata;
    std::map<utils::UniqueModuleIdentifier::Sha1Digest, cloudutils::CloudData> repunet;
};

}  // namespace vqtest
