#pragma once

#include <array>
#include <cstdint>

namespace resmod
{
struct Language
{
    std::uint32_t lcid;
    const char* code;
};

// The 45 languages of the container, in the order the language list is handed out.
extern const std::array<Language, 45> kLanguageTable;

constexpr std::uint32_t kFallbackLanguage = 1033;
constexpr std::uint32_t kSerbianLatinAlias = 9242;
constexpr std::uint32_t kSerbianLatin = 2074;

// The table row of a language, or null.
const Language* findLanguage(std::uint32_t lcid) noexcept;
}  // namespace resmod
