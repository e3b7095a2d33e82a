/*
 * Pairs the older component with the same SQL translator class that HalcyraProvider uses, and
 * creates its prototype on the caller's module cache.
 */
#include "rules/providers/LegacyHalcyraProvider.h"

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/HalcyraProviderSQLTranslator.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
LegacyHalcyraProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // Null is refused here because the translator is built from a reference.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("HalcyraProviderSQLTranslator needs a translation context");
    return std::make_unique<HalcyraProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createLegacyHalcyraProvider(cloudutils::IModuleInfoCache& cache)
{
    return std::make_unique<LegacyHalcyraProvider>(cache);
}

}  // namespace rules
