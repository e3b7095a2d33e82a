#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/DnsInfoProvider.h"
#include "rules/providers/SentivarProvider.h"
#include "rules/providers/UserLogonDataProvider.h"

namespace rules
{

std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories()
{
    return {
        &createSentivarProvider,
        &createUserLogonDataProvider,
        &createDnsInfoProvider,
    };
}

}  // namespace rules
