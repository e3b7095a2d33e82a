/*
 * Adds the SQL translator and the factory function to the reputation provider, whose binding and
 * property reading come from its base template.
 */
#include "rules/providers/RepunetProvider.h"

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/RepunetProviderSQLTranslator.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
RepunetProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("RepunetProviderSQLTranslator needs a translation context");
    // The null check above must come first, since the context is dereferenced here.
    return std::make_unique<RepunetProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createRepunetProvider(cloudutils::IModuleInfoCache& cache)
{
    return std::make_unique<RepunetProvider>(cache);
}

}  // namespace rules
