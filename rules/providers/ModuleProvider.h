#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "rules/providers/ModuleProviderBase.h"
#include "rules/providers/SentivarModuleTags.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"

namespace rules
{

// The component "Module": the module of the operation (the loaded library, the dropped module, the
// driver, the service or task executable, the target of an injection or WMI execution) or of the
// process the rule looks at. It has a stored form for rules over stored events.
template <class Tags, std::size_t N>
class ModuleProvider : public ModuleProviderBase<ModuleProvider<Tags, N>, GetEvaluatedOnModuleHashVisitor, Tags, N>
{
public:
    static constexpr std::u16string_view kComponentName = u"Module";
    static constexpr std::array<PropertyDescriptor, N> kProperties = firstModuleProperties<N>();

    ModuleProvider(cloudutils::IModuleInfoCache* cache, utils::ITimeSource* timeSource)
        : ModuleProviderBase<ModuleProvider<Tags, N>, GetEvaluatedOnModuleHashVisitor, Tags, N>(cache, timeSource)
    {
    }
    ModuleProvider(const ModuleProvider&) = default;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

extern template class ModuleProvider<SentivarModuleTags, 30>;
extern template class ModuleProvider<SentivarModuleTags, 31>;

// The "Module" prototype: with `withScore` the 31-property variant (upload, rule matching and
// search engines), otherwise the 30-property one (the rules editor's engine).
std::unique_ptr<IPropertiesProvider> createModuleProvider(cloudutils::IModuleInfoCache& cache,
                                                          utils::ITimeSource& timeSource, bool withScore);

}  // namespace rules
