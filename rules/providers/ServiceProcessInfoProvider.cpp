/*
 * Creates the provider, whose behaviour comes from its base template and visitor.
 */
#include "rules/providers/ServiceProcessInfoProvider.h"

namespace rules
{

std::unique_ptr<IPropertiesProvider> createServiceProcessInfoProvider()
{
    return std::make_unique<ServiceProcessInfoProvider>();
}

}  // namespace rules
