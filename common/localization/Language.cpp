/*
 * Maps language numbers to their codes and tags back to numbers through one table, whose order
 * must therefore follow the Language enum.
 */
#include "common/localization/Language.h"

#include <array>
#include <string>

namespace
{

constexpr std::array<std::string_view, Localization::LanguageCount> LanguageCodes = {"EN_US", "PL_PL", "EN_JM",
                                                                                     "JA_JP", "UK_UA", "ZH_CN"};

}  // namespace

namespace Localization
{

std::string_view languageCode(std::int32_t language) noexcept
{
    // The number arrives as a plain integer, so both ends are checked before it becomes an
    // unsigned index.
    if (language < 0 || language >= LanguageCount)
        return {};
    return LanguageCodes[static_cast<std::size_t>(language)];
}

}  // namespace Localization

namespace utils
{

std::optional<Localization::Language> parseLanguageCode(std::string_view tag)
{
    std::string code(tag);
    for (char& c : code)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c == '-')
            c = '_';
    }
    // The position found is the enum value: "ja-jp" has become "JA_JP", found at index 3.
    for (std::size_t i = 0; i < LanguageCodes.size(); ++i)
    {
        if (code == LanguageCodes[i])
            return static_cast<Localization::Language>(i);
    }
    return std::nullopt;
}

}  // namespace utils
