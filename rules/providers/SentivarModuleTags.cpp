/*
 * Asks the cache for a module's tags and copies them into an ordered set; no answer stays distinct
 * from an empty set.
 */
#include "rules/providers/SentivarModuleTags.h"

#include "cloud/modinfo/IModuleInfoCache.h"

namespace rules
{

std::optional<std::set<std::u16string>> SentivarModuleTags::fetch(cloudutils::IModuleInfoCache& cache,
                                                                  const utils::UniqueModuleIdentifier& module)
{
    std::optional<da::ModuleTagSet> tags = cache.getModuleTags(module);
    if (!tags)
        return std::nullopt;
    return std::set<std::u16string>(tags->begin(), tags->end());
}

}  // namespace rules
