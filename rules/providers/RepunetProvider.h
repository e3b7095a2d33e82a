#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/RepunetProviderBase.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "Repunet": the reputation of the module the event names (or of the examined
// process's executable). Stored modules keep the reputation columns, so it has an SQL form.
class RepunetProvider final : public RepunetProviderBase<RepunetProvider, GetEvaluatedOnModuleHashVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"Repunet";

    using RepunetProviderBase::RepunetProviderBase;
    RepunetProvider(const RepunetProvider&) = default;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createRepunetProvider(cloudutils::IModuleInfoCache& cache);

}  // namespace rules
