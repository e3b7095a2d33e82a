/*
 * Answers text lookups from the module framework's translator exports, after turning away ids too
 * large for them. The provider made here builds a new reader on each call, and the shared pointer
 * it returns decides how long that reader lives.
 */
#include "rules/translations/TranslatorTexts.h"

#include <limits>

#include "modules/exports/TranslatorExports.h"

namespace rules
{

TranslatorTexts::TranslatorTexts(korvan_modules_framework::IKorvanModulesFramework& framework)
    : m_exports(std::make_unique<korvan_modules_framework::TranslatorExports>(framework))
{
}

// Defined here because the unique_ptr needs the complete TranslatorExports type to delete it, and
// the header just declares that type.
TranslatorTexts::~TranslatorTexts() = default;

std::optional<std::string> TranslatorTexts::getText(std::uint64_t resourceId, std::uint32_t lcid)
{
    // The module numbers its texts with 32 bits; larger ids are none of its own.
    if (resourceId > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return m_exports->getText(static_cast<std::uint32_t>(resourceId), lcid);
}

TranslatorTextsProvider makeTranslatorTextsProvider(korvan_modules_framework::IKorvanModulesFramework& framework)
{
    // The framework is captured by reference, so it must outlive the provider and its copies.
    return [&framework]() -> std::shared_ptr<ITranslatorTexts> { return std::make_shared<TranslatorTexts>(framework); };
}

}  // namespace rules
