#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/HalcyraProviderBase.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "ClientHalcyra": as "Halcyra", but a WMI request is evaluated on the executable of
// the process that issued it. No SQL form.
class ClientHalcyraProvider final
    : public HalcyraProviderBase<ClientHalcyraProvider, GetEvaluatedOnClientModuleHashVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"ClientHalcyra";

    using HalcyraProviderBase::HalcyraProviderBase;
    ClientHalcyraProvider(const ClientHalcyraProvider&) = default;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createClientHalcyraProvider(cloudutils::IModuleInfoCache& cache);

}  // namespace rules
