/*
 * Looks up message texts by id and language in per-language tables; one lookup reports only a
 * language's own entry, the other falls back to English.
 */
#include "common/localization/LocalizedMessageText.h"

#include "common/localization/Language.h"
#include "common/localization/MessageTables.h"

namespace utils
{

namespace
{

const char* const* tableOf(std::int32_t language) noexcept
{
    switch (language)
    {
    case Localization::EN_US:
    case Localization::PL_PL:
    case Localization::EN_JM:
        return EnglishMessages;
    case Localization::JA_JP:
        return JapaneseMessages;
    case Localization::UK_UA:
        return UkrainianMessages;
    case Localization::ZH_CN:
        return ChineseMessages;
    default:
        return nullptr;
    }
}

}  // namespace

std::string_view localizedTableEntry(std::int32_t messageId, std::int32_t language) noexcept
{
    // PL_PL and EN_JM borrow the English table, so they are turned away here; otherwise English
    // text would pass for their own entry.
    if (messageId < 0 || messageId >= LocalizedMessageCount || language == Localization::PL_PL ||
        language == Localization::EN_JM)
        return {};
    const char* const* table = tableOf(language);
    if (table == nullptr || table[messageId] == nullptr)
        return {};
    return table[messageId];
}

std::string_view localizedMessageText(std::int32_t messageId, std::int32_t language) noexcept
{
    if (messageId < 0 || messageId >= LocalizedMessageCount)
        return {};
    const char* const* table = tableOf(language);
    if (table == nullptr)
        return {};
    // A gap in a translated table is filled from English, but an unknown language number has
    // already returned empty text above.
    const char* text = table[messageId] != nullptr ? table[messageId] : EnglishMessages[messageId];
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace utils
