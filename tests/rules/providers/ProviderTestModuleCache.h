#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/CloudData.h"

namespace providertest
{

// A module information cache that answers reputation and safe-flag targets from set lists (a module
// is found when its hashes match) and counts the questions; everything else knows nothing.
class ProviderTestModuleCache final : public cloudutils::IModuleInfoCache
{
public:
    std::vector<std::pair<utils::UniqueModuleIdentifier, cloudutils::CloudData>> reputations;
    // A module absent here has no answer; one present with an empty list is flagged nowhere.
    std::vector<std::pair<utils::UniqueModuleIdentifier, std::vector<std::int32_t>>> safeFlagTargets;
    int reputationQuestions = 0;
    int safeFlagQuestions = 0;

    bool getModuleRepunet(const utils::UniqueModuleIdentifier& identifier, cloudutils::CloudData& out) override
    {
        ++reputationQuestions;
        for (const auto& [module, data] : reputations)
        {
            if (module.matches(identifier))
            {
                out = data;
                return true;
            }
        }
        return false;
    }
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier,
                                  std::vector<std::int32_t>& out) override
    {
        ++safeFlagQuestions;
        for (const auto& [module, groups] : safeFlagTargets)
        {
            if (module.matches(identifier))
            {
                out = groups;
                return true;
            }
        }
        return false;
    }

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
    void setModulesSafeFlags(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQueryA(const utils::UniqueModuleIdentifier&) override { return false; }
    void clearModulesSafeFlags() override {}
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

// A module known by a SHA-1 whose bytes are all `fill`, or by a SHA-256 only.
inline utils::UniqueModuleIdentifier sha1Module(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest;
    digest.fill(fill);
    return utils::UniqueModuleIdentifier(std::optional(digest), std::nullopt);
}

inline utils::UniqueModuleIdentifier sha256Module(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha256Digest digest;
    digest.fill(fill);
    return utils::UniqueModuleIdentifier(std::nullopt, std::optional(digest));
}

}  // namespace providertest
