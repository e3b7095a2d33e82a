#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Localization
{

// The numbers are stored with users' settings and passed between components.
enum Language : std::int32_t
{
    EN_US = 0,
    PL_PL = 1,
    EN_JM = 2,
    JA_JP = 3,
    UK_UA = 4,
    ZH_CN = 5,
};

inline constexpr int LanguageCount = 6;

// "EN_US", "PL_PL", "EN_JM", "JA_JP", "UK_UA", "ZH_CN"; empty outside 0 to 5.
std::string_view languageCode(std::int32_t language) noexcept;

}  // namespace Localization

namespace utils
{

// A language from a tag such as "ja-jp", "JA-JP" or "ja_JP" (ASCII letters folded to upper case,
// '-' read as '_'); nothing for an unknown tag.
std::optional<Localization::Language> parseLanguageCode(std::string_view tag);

}  // namespace utils
