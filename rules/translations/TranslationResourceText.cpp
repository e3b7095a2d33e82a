/*
 * Looks a resource text up in two stages: the resource module under the language's Windows LCID,
 * then the built-in message table of that language. One table indexed by language number supplies
 * both the LCID and the built-in texts, so its rows must stay in the order of the language
 * numbers.
 */
#include "rules/translations/TranslationResourceText.h"

#include <array>
#include <iterator>
#include <optional>

#include "common/localization/Language.h"
#include "common/localization/MessageTables.h"
#include "rules/translations/ITranslatorTexts.h"

namespace rules
{

namespace translation_text_detail
{

struct LanguageTexts
{
    // The Windows LCID the resource module knows the language by.
    std::uint32_t lcid;
    // Null: no built-in table.
    const char* const* builtIn;
};

// Indexed by the language number.
const std::array<LanguageTexts, Localization::LanguageCount> kLanguages{{
    {1033, utils::EnglishMessages},
    {1045, nullptr},
    {8201, nullptr},
    {1041, utils::JapaneseMessages},
    {1058, utils::UkrainianMessages},
    {2052, utils::ChineseMessages},
}};

// The English length bounds the lookup in the other tables too, so they need at least as many
// entries.
constexpr std::size_t kBuiltInMessages = std::size(utils::EnglishMessages);

}  // namespace translation_text_detail

std::string translationResourceText(ITranslatorTexts* translator, std::uint64_t resourceId, std::int32_t language)
{
    using namespace translation_text_detail;
    const bool known = language >= 0 && language < Localization::LanguageCount;
    // An unknown number still reaches the module, with LCID 0, but has no built-in table.
    const LanguageTexts texts = known ? kLanguages[static_cast<std::size_t>(language)] : LanguageTexts{0, nullptr};
    if (translator)
        if (std::optional<std::string> text = translator->getText(resourceId, texts.lcid))
            return std::move(*text);
    // A table may hold null for an id, which must not be turned into a string.
    if (texts.builtIn && resourceId < kBuiltInMessages && texts.builtIn[resourceId])
        return texts.builtIn[resourceId];
    return {};
}

}  // namespace rules
