#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/AmsiProvider.h"
#include "rules/providers/BitsJobAddFileProvider.h"
#include "rules/providers/EndpointProvider.h"
#include "rules/providers/OpenProcessProvider.h"
#include "rules/providers/ScheduledTaskProvider.h"
#include "rules/providers/SentivarProvider.h"
#include "rules/providers/ServiceProvider.h"
#include "rules/providers/SystemApiCallProvider.h"
#include "rules/providers/USBMountProvider.h"
#include "rules/providers/UserDataProvider.h"
#include "rules/providers/UserGroupDataProvider.h"
#include "rules/providers/VolumeShadowCopyDeleteProvider.h"
#include "rules/providers/WmiExecutionProvider.h"
#include "rules/providers/WmiPersistenceProvider.h"
#include "rules/providers/WmiQueryProvider.h"

namespace rules
{

std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories()
{
    return {
        &createUSBMountProvider,       &createVolumeShadowCopyDeleteProvider,
        &createBitsJobAddFileProvider, &createScheduledTaskProvider,
        &createServiceProvider,        &createEndpointProvider,
        &createOpenProcessProvider,    &createAmsiProvider,
        &createSystemApiCallProvider,  &createWmiQueryProvider,
        &createWmiExecutionProvider,   &createWmiPersistenceProvider,
        &createUserGroupDataProvider,  &createDoneByUserDataProvider,
        &createTargetUserDataProvider, &createSentivarProvider,
    };
}

}  // namespace rules
