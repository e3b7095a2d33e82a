#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/ProcessInfoProviderBase.h"
#include "rules/visitors/GetEvaluatedOnProcessVisitor.h"

namespace rules
{

// The component "ClientProcessInfo": the process behind a request, that is the client of a WMI
// request or the injected process of a code injection; for other events the examined process.
class ClientProcessInfoProvider final
    : public ProcessInfoProviderBase<ClientProcessInfoProvider, GetEvaluatedOnClientProcessVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"ClientProcessInfo";

    ClientProcessInfoProvider() = default;
    ClientProcessInfoProvider(const ClientProcessInfoProvider&) = default;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createClientProcessInfoProvider();

}  // namespace rules
