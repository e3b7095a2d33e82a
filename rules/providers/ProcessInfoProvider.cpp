#include "rules/providers/ProcessInfoProvider.h"

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/ProcessInfoProviderSQLTranslator.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
ProcessInfoProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("ProcessInfoProviderSQLTranslator needs a translation context!");
    if (context->conditionScope() == SqlConditionScope_Operation)
        throw UnsupportedRuleSyntax("ProcessInfoProviderSQLTranslator can not provide statements for operations!");
    return std::make_unique<ProcessInfoProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createProcessInfoProvider()
{
    return std::make_unique<ProcessInfoProvider>();
}

}  // namespace rules
