/*
 * Makes the prototype provider around the caller's module cache and, for rules turned into SQL, a
 * translator built on the caller's context.
 */
#include "rules/providers/HalcyraProvider.h"

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/HalcyraProviderSQLTranslator.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
HalcyraProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // The translator takes a reference, so null has to be refused before the pointer is
    // dereferenced.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("HalcyraProviderSQLTranslator needs a translation context");
    return std::make_unique<HalcyraProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createHalcyraProvider(cloudutils::IModuleInfoCache& cache)
{
    return std::make_unique<HalcyraProvider>(cache);
}

}  // namespace rules
