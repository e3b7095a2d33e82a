/*
 * Creates the "ClientRepunet" prototype, which works on the cache passed in.
 */
#include "rules/providers/ClientRepunetProvider.h"

namespace rules
{

std::unique_ptr<IPropertiesProvider> createClientRepunetProvider(cloudutils::IModuleInfoCache& cache)
{
    return std::make_unique<ClientRepunetProvider>(cache);
}

}  // namespace rules
