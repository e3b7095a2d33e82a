#pragma once

#include <memory>

#include "rules/translations/ITranslatorTexts.h"

namespace korvan_modules_framework
{
class IKorvanModulesFramework;
}
namespace korvan_modules_framework
{
class TranslatorExports;
}

namespace rules
{

// The resource module's texts over the module framework's exports, open while this lives.
class TranslatorTexts : public ITranslatorTexts
{
public:
    explicit TranslatorTexts(korvan_modules_framework::IKorvanModulesFramework& framework);
    ~TranslatorTexts() override;

    std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) override;

private:
    std::unique_ptr<korvan_modules_framework::TranslatorExports> m_exports;
};

// Opens the resource module of the framework anew for each use.
TranslatorTextsProvider makeTranslatorTextsProvider(korvan_modules_framework::IKorvanModulesFramework& framework);

}  // namespace rules
