/*
 * Creates an unbound "ClientProcessInfo" prototype that needs no outside service.
 */
#include "rules/providers/ClientProcessInfoProvider.h"

namespace rules
{

std::unique_ptr<IPropertiesProvider> createClientProcessInfoProvider()
{
    return std::make_unique<ClientProcessInfoProvider>();
}

}  // namespace rules
