#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/ProcessInfoProviderBase.h"
#include "rules/visitors/GetEvaluatedOnProcessVisitor.h"

namespace rules
{

// The component "ServiceProcessInfo": the service's process for service activity; for other events
// the examined process.
class ServiceProcessInfoProvider final
    : public ProcessInfoProviderBase<ServiceProcessInfoProvider, GetEvaluatedOnServiceProcessVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"ServiceProcessInfo";

    ServiceProcessInfoProvider() = default;
    ServiceProcessInfoProvider(const ServiceProcessInfoProvider&) = default;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createServiceProcessInfoProvider();

}  // namespace rules
