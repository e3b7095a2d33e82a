#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/CloudData.h"
#include "support/NullModuleInfoCache.h"

namespace providertest
{

// A module information cache that answers reputation and safe-flag targets from set lists (a module
// is found when its hashes match) and counts the questions; everything else knows nothing.
class ProviderTestModuleCache final : public vqtest::NullModuleInfoCache
{
public:
    using vqtest::NullModuleInfoCache::getModuleMetadata;
    using vqtest::NullModuleInfoCache::getModuleRepunet;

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
