#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/FileItemProviderBase.h"

namespace rules
{

// The component "DestFileItem": the new name of a renamed file.
class DestFileItemProvider : public FileItemProviderBase<DestFileItemProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"DestFileItem";

    DestFileItemProvider() = default;
    DestFileItemProvider(const DestFileItemProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createDestFileItemProvider();

}  // namespace rules
