#include "rules/providers/BuiltInPropertiesProviders.h"

#include "rules/providers/ClientFileItemProvider.h"
#include "rules/providers/ClientProcessInfoProvider.h"
#include "rules/providers/CodeInjectionProvider.h"
#include "rules/providers/DateTimeProvider.h"
#include "rules/providers/DestFileItemProvider.h"
#include "rules/providers/FileAttributeProvider.h"
#include "rules/providers/FileItemProvider.h"
#include "rules/providers/ProcessBehaviorProvider.h"
#include "rules/providers/ProcessInfoProvider.h"
#include "rules/providers/SentivarDetectionProvider.h"
#include "rules/providers/SentivarProvider.h"
#include "rules/providers/ServiceProcessInfoProvider.h"

namespace rules
{

std::vector<PropertiesProviderFactory> builtInPropertiesProviderFactories()
{
    return {
        &createSentivarProvider,           &createProcessInfoProvider,       &createClientProcessInfoProvider,
        &createServiceProcessInfoProvider, &createSentivarDetectionProvider, &createDateTimeProvider,
        &createProcessBehaviorProvider,    &createCodeInjectionProvider,     &createFileAttributeProvider,
        &createFileItemProvider,           &createDestFileItemProvider,      &createClientFileItemProvider,
    };
}

}  // namespace rules
