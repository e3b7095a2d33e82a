/*
 * Instantiates both sizes of the "ClientModule" provider and picks one at run time.
 */
#include "rules/providers/ClientModuleProvider.h"

namespace rules
{

// These match the `extern template` declarations in the header; without them, users of the header
// could fail to link.
template class ClientModuleProvider<SentivarModuleTags, 30>;
template class ClientModuleProvider<SentivarModuleTags, 31>;

std::unique_ptr<IPropertiesProvider> createClientModuleProvider(cloudutils::IModuleInfoCache& cache,
                                                                utils::ITimeSource& timeSource, bool withScore)
{
    if (withScore)
        return std::make_unique<ClientModuleProvider<SentivarModuleTags, 31>>(&cache, &timeSource);
    return std::make_unique<ClientModuleProvider<SentivarModuleTags, 30>>(&cache, &timeSource);
}

}  // namespace rules
