#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/ClientModuleProvider.h"
#include "rules/providers/ModuleProvider.h"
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

std::vector<PropertiesProviderFactory> moduleInfoPropertiesProviderFactories(cloudutils::IModuleInfoCache& cache,
                                                                             utils::ITimeSource& timeSource,
                                                                             bool withScore)
{
    return {
        [&cache, &timeSource, withScore] { return createModuleProvider(cache, timeSource, withScore); },
        [&cache, &timeSource, withScore] { return createClientModuleProvider(cache, timeSource, withScore); },
    };
}

}  // namespace rules
