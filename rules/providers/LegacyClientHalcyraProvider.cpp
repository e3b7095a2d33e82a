/*
 * Creates the prototype on the caller's cache, which must outlive it and its clones.
 */
#include "rules/providers/LegacyClientHalcyraProvider.h"

namespace rules
{

std::unique_ptr<IPropertiesProvider> createLegacyClientHalcyraProvider(cloudutils::IModuleInfoCache& cache)
{
    return std::make_unique<LegacyClientHalcyraProvider>(cache);
}

}  // namespace rules
