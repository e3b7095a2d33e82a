#pragma once

#include "events/stored/IModuleMetadataRefresher.h"

namespace cloudutils
{
class IModuleInfoCache;
}

namespace eventwriter
{

// Hands the module metadata that stored-event readers find to the module information cache: what the
// store holds is merged into the cached record under the cache's lock, the cache's signature kept
// when it has one, and the merged record comes back.
class ModuleInfoCacheMetadataRefresher final : public da::IModuleMetadataRefresher
{
public:
    explicit ModuleInfoCacheMetadataRefresher(cloudutils::IModuleInfoCache& cache) : m_cache(cache) {}

    da::ModuleMetadataPtr refresh(const da::ModuleMetadata& stored) override;

private:
    cloudutils::IModuleInfoCache& m_cache;
};

}  // namespace eventwriter
