#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/RepunetProviderBase.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "ClientRepunet": as "Repunet", but a WMI request is evaluated on the executable of
// the process that issued it. No SQL form.
class ClientRepunetProvider final
    : public RepunetProviderBase<ClientRepunetProvider, GetEvaluatedOnClientModuleHashVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"ClientRepunet";

    using RepunetProviderBase::RepunetProviderBase;
    ClientRepunetProvider(const ClientRepunetProvider&) = default;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createClientRepunetProvider(cloudutils::IModuleInfoCache& cache);

}  // namespace rules
