#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/LegacyHalcyraProviderBase.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "ClientHalcyra" with the computer properties that older rules use besides "Safe".
// No SQL form.
class LegacyClientHalcyraProvider final
    : public LegacyHalcyraProviderBase<LegacyClientHalcyraProvider, GetEvaluatedOnClientModuleHashVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"ClientHalcyra";

    using LegacyHalcyraProviderBase::LegacyHalcyraProviderBase;
    LegacyClientHalcyraProvider(const LegacyClientHalcyraProvider&) = default;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createLegacyClientHalcyraProvider(cloudutils::IModuleInfoCache& cache);

}  // namespace rules
