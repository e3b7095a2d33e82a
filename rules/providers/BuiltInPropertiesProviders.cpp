#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/NetworkProvider.h"
#include "rules/providers/RegistryItemProvider.h"
#include "rules/providers/SentivarProvider.h"

namespace rules
{

std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories()
{
    return {
        &createSentivarProvider,
        &createNetworkProvider,
        &createRegistryItemProvider,
    };
}

}  // namespace rules
