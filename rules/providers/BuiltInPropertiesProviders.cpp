/*
 * Builds the lists of factories from which an engine gets its component prototypes. The lists are
 * split by what the components need from outside: nothing, the module information cache with or
 * without a time source, or the groups manager. Calling one of these functions creates no
 * provider; that happens when a returned factory is invoked. Factories that need a service hold a
 * reference to it and pass it on to the provider they create, so the service is shared and not
 * owned.
 */
#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/AmsiProvider.h"
#include "rules/providers/BitsJobAddFileProvider.h"
#include "rules/providers/ClientFileItemProvider.h"
#include "rules/providers/ClientHalcyraProvider.h"
#include "rules/providers/ClientModuleProvider.h"
#include "rules/providers/ClientProcessInfoProvider.h"
#include "rules/providers/ClientRepunetProvider.h"
#include "rules/providers/CodeInjectionProvider.h"
#include "rules/providers/DateTimeProvider.h"
#include "rules/providers/DestFileItemProvider.h"
#include "rules/providers/DnsInfoProvider.h"
#include "rules/providers/EndpointProvider.h"
#include "rules/providers/FileAttributeProvider.h"
#include "rules/providers/FileItemProvider.h"
#include "rules/providers/HalcyraProvider.h"
#include "rules/providers/LegacyClientHalcyraProvider.h"
#include "rules/providers/LegacyHalcyraProvider.h"
#include "rules/providers/ModuleProvider.h"
#include "rules/providers/NetworkProvider.h"
#include "rules/providers/OpenProcessProvider.h"
#include "rules/providers/ProcessBehaviorProvider.h"
#include "rules/providers/ProcessInfoProvider.h"
#include "rules/providers/RegistryItemProvider.h"
#include "rules/providers/RepunetProvider.h"
#include "rules/providers/ScheduledTaskProvider.h"
#include "rules/providers/SentivarDetectionProvider.h"
#include "rules/providers/SentivarProvider.h"
#include "rules/providers/ServiceProcessInfoProvider.h"
#include "rules/providers/ServiceProvider.h"
#include "rules/providers/SystemApiCallProvider.h"
#include "rules/providers/SystemInfoProvider.h"
#include "rules/providers/USBMountProvider.h"
#include "rules/providers/UserDataProvider.h"
#include "rules/providers/UserGroupDataProvider.h"
#include "rules/providers/UserLogonDataProvider.h"
#include "rules/providers/VolumeShadowCopyDeleteProvider.h"
#include "rules/providers/WmiExecutionProvider.h"
#include "rules/providers/WmiPersistenceProvider.h"
#include "rules/providers/WmiQueryProvider.h"

namespace rules
{

std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories()
{
    // These creators take no arguments, so their addresses serve directly as factories and the
    // list depends on no object's lifetime. A component that needs a service can't be listed this
    // way; it needs a lambda that captures the service, as in the functions below.
    return {
        &createSentivarProvider,
        &createUSBMountProvider,
        &createVolumeShadowCopyDeleteProvider,
        &createBitsJobAddFileProvider,
        &createScheduledTaskProvider,
        &createServiceProvider,
        &createEndpointProvider,
        &createOpenProcessProvider,
        &createAmsiProvider,
        &createSystemApiCallProvider,
        &createWmiQueryProvider,
        &createWmiExecutionProvider,
        &createWmiPersistenceProvider,
        &createUserGroupDataProvider,
        &createDoneByUserDataProvider,
        &createTargetUserDataProvider,
        &createNetworkProvider,
        &createRegistryItemProvider,
        &createUserLogonDataProvider,
        &createDnsInfoProvider,
        &createProcessInfoProvider,
        &createClientProcessInfoProvider,
        &createServiceProcessInfoProvider,
        &createSentivarDetectionProvider,
        &createDateTimeProvider,
        &createProcessBehaviorProvider,
        &createCodeInjectionProvider,
        &createFileAttributeProvider,
        &createFileItemProvider,
        &createDestFileItemProvider,
        &createClientFileItemProvider,
    };
}

std::vector<PropertiesProviderFactory> moduleInfoPropertiesProviderFactories(cloudutils::IModuleInfoCache& cache,
                                                                             utils::ITimeSource& timeSource,
                                                                             bool withScore)
{
    // The services are captured by reference and refer to the caller's objects, while `withScore`
    // is copied: it is a parameter of this function and would be gone by the time a factory runs.
    // Both lambdas get the same flag, so "Module" and "ClientModule" are created in matching
    // variants. With `withScore` true, for example, the client factory makes the 31-property
    // provider, otherwise the 30-property one.
    return {
        [&cache, &timeSource, withScore] { return createModuleProvider(cache, timeSource, withScore); },
        [&cache, &timeSource, withScore] { return createClientModuleProvider(cache, timeSource, withScore); },
    };
}

std::vector<PropertiesProviderFactory> moduleReputationPropertiesProviderFactories(cloudutils::IModuleInfoCache& cache,
                                                                                   bool legacySafeFlags)
{
    // This pair is the same in both modes and comes first; the flag affects just the two factories
    // appended after it.
    std::vector<PropertiesProviderFactory> factories{
        [&cache] { return createRepunetProvider(cache); },
        [&cache] { return createClientRepunetProvider(cache); },
    };
    // Exactly one of the two pairs is added, so the result has four factories in either mode. The
    // legacy and current forms stand for the same two components and are alternatives, not
    // additions. The choice is made here once: the factories don't keep the flag, and a different
    // mode needs a new list.
    if (legacySafeFlags)
    {
        factories.emplace_back([&cache] { return createLegacyHalcyraProvider(cache); });
        factories.emplace_back([&cache] { return createLegacyClientHalcyraProvider(cache); });
    }
    else
    {
        factories.emplace_back([&cache] { return createHalcyraProvider(cache); });
        factories.emplace_back([&cache] { return createClientHalcyraProvider(cache); });
    }
    return factories;
}

std::vector<PropertiesProviderFactory> computerPropertiesProviderFactories(groups::IGroupsManager& groupsManager)
{
    // A list of one, so that it has the same type as the other lists and can be joined with them.
    // The manager is used when the factory is invoked, not here.
    return {
        [&groupsManager] { return createSystemInfoProvider(groupsManager); },
    };
}

}  // namespace rules
