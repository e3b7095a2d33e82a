#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/FileItemProviderBase.h"

namespace rules
{

// The component "FileItem": the file an operation works on, or else the image of the process examined.
class FileItemProvider : public FileItemProviderBase<FileItemProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"FileItem";

    FileItemProvider() = default;
    FileItemProvider(const FileItemProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createFileItemProvider();

}  // namespace rules
