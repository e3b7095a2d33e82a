#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/FileItemProviderBase.h"

namespace rules
{

// The component "ClientFileItem": the image of the client process of a WMI request.
class ClientFileItemProvider final : public FileItemProviderBase<ClientFileItemProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"ClientFileItem";

    ClientFileItemProvider() = default;
    ClientFileItemProvider(const ClientFileItemProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createClientFileItemProvider();

}  // namespace rules
