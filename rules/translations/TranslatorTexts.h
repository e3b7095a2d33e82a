#pragma once

#include <memory>

#include "rules/translations/ITranslatorTexts.h"

class IKorvanModulesFramework;
class TranslatorExports;

namespace rules
{

// The resource module's texts over the module framework's exports, open while this lives.
class TranslatorTexts : public ITranslatorTexts
{
public:
    explicit TranslatorTexts(IKorvanModulesFramework& framework);
    ~TranslatorTexts() override;

    std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) override;

private:
    std::unique_ptr<TranslatorExports> m_exports;
};

// Opens the resource module of the framework anew for each use.
TranslatorTextsProvider makeTranslatorTextsProvider(IKorvanModulesFramework& framework);

}  // namespace rules
