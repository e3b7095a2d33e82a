#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/SentivarProvider.h"

namespace rules
{

std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories()
{
    return {
        &createSentivarProvider,
    };
}

}  // namespace rules
