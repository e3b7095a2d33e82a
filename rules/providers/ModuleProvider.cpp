/*
 * Builds the Module component in its 30- or 31-property variant and gives each variant an SQL
 * translator with the same Tags and N.
 */
#include "rules/providers/ModuleProvider.h"

#include "rules/sql/ModuleProviderSQLTranslator.h"

namespace rules
{

template <class Tags, std::size_t N>
std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
ModuleProvider<Tags, N>::createSqlTranslator(const ISqlTranslationContext* context) const
{
    return std::make_unique<ModuleProviderSQLTranslator<Tags, N>>(context);
}

// The header holds no body for createSqlTranslator(), so another pair of Tags and N needs an
// instantiation here to link.
template class ModuleProvider<SentivarModuleTags, 30>;
template class ModuleProvider<SentivarModuleTags, 31>;

std::unique_ptr<IPropertiesProvider> createModuleProvider(cloudutils::IModuleInfoCache& cache,
                                                          utils::ITimeSource& timeSource, bool withScore)
{
    if (withScore)
        return std::make_unique<ModuleProvider<SentivarModuleTags, 31>>(&cache, &timeSource);
    return std::make_unique<ModuleProvider<SentivarModuleTags, 30>>(&cache, &timeSource);
}

}  // namespace rules
