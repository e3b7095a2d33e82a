#pragma once

#include <map>
#include <optional>
#include <vector>

#include "db/access/ModuleMetadata.h"
#include "events/model/CloudData.h"
#include "support/NullModuleInfoCache.h"

namespace vqtest
{

// A module information cache that answers metadata and reputation from set tables, keyed by SHA-1 (an
// identifier without one reads the all-zero key); everything else answers nothing.
class FakeModuleInfoCache : public NullModuleInfoCache
{
public:
    using NullModuleInfoCache::getModuleMetadata;
    using NullModuleInfoCache::getModuleRepunet;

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

    // The real cache's answer: a module without targets is flagged nowhere.
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        return true;
    }

    std::map<utils::UniqueModuleIdentifier::Sha1Digest, da::ModuleMetadataPtr> metadata;
    std::map<utils::UniqueModuleIdentifier::Sha1Digest, cloudutils::CloudData> repunet;
};

}  // namespace vqtest
