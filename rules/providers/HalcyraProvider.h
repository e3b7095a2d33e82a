#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/HalcyraProviderBase.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "Halcyra" with its one property "Safe", on the module the event names (or the
// examined process's executable). Stored modules keep their safe-flag targets, so it has an SQL form.
class HalcyraProvider final : public HalcyraProviderBase<HalcyraProvider, GetEvaluatedOnModuleHashVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"Halcyra";

    using HalcyraProviderBase::HalcyraProviderBase;
    HalcyraProvider(const HalcyraProvider&) = default;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createHalcyraProvider(cloudutils::IModuleInfoCache& cache);

}  // namespace rules
