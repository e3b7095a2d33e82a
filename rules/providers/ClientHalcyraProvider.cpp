/*
 * Creates the "ClientHalcyra" prototype, which works on the cache passed in.
 */
#include "rules/providers/ClientHalcyraProvider.h"

namespace rules
{

std::unique_ptr<IPropertiesProvider> createClientHalcyraProvider(cloudutils::IModuleInfoCache& cache)
{
    return std::make_unique<ClientHalcyraProvider>(cache);
}

}  // namespace rules
