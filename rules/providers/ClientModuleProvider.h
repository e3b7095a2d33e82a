#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "rules/providers/ModuleProviderBase.h"
#include "rules/providers/SentivarModuleTags.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "ClientModule": as "Module", except that a WMI request is judged by the executable
// of the process that issued it. No stored form.
template <class Tags, std::size_t N>
class ClientModuleProvider
    : public ModuleProviderBase<ClientModuleProvider<Tags, N>, GetEvaluatedOnClientModuleHashVisitor, Tags, N>
{
public:
    static constexpr std::u16string_view kComponentName = u"ClientModule";
    static constexpr std::array<PropertyDescriptor, N> kProperties = firstModuleProperties<N>();

    ClientModuleProvider(cloudutils::IModuleInfoCache* cache, utils::ITimeSource* timeSource)
        : ModuleProviderBase<ClientModuleProvider<Tags, N>, GetEvaluatedOnClientModuleHashVisitor, Tags, N>(cache,
                                                                                                            timeSource)
    {
    }
    ClientModuleProvider(const ClientModuleProvider&) = default;
};

extern template class ClientModuleProvider<SentivarModuleTags, 30>;
extern template class ClientModuleProvider<SentivarModuleTags, 31>;

// The "ClientModule" prototype, variants as for createModuleProvider.
std::unique_ptr<IPropertiesProvider> createClientModuleProvider(cloudutils::IModuleInfoCache& cache,
                                                                utils::ITimeSource& timeSource, bool withScore);

}  // namespace rules
