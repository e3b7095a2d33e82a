#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/LegacyHalcyraProviderBase.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "Halcyra" with the computer properties that older rules use besides "Safe"; the
// engines that evaluate uploaded and stored events are built with it.
class LegacyHalcyraProvider final
    : public LegacyHalcyraProviderBase<LegacyHalcyraProvider, GetEvaluatedOnModuleHashVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"Halcyra";

    using LegacyHalcyraProviderBase::LegacyHalcyraProviderBase;
    LegacyHalcyraProvider(const LegacyHalcyraProvider&) = default;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createLegacyHalcyraProvider(cloudutils::IModuleInfoCache& cache);

}  // namespace rules
