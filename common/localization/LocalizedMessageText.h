#pragma once

#include <cstdint>
#include <string_view>

namespace utils
{

inline constexpr std::int32_t LocalizedMessageCount = 345;

// The text of a message in a language: the Japanese, Ukrainian and Simplified Chinese tables fall
// back to English for a missing entry, and so do Polish and Jamaican English, which have no table
// of their own. Empty for an unknown message or language.
std::string_view localizedMessageText(std::int32_t messageId, std::int32_t language) noexcept;

// The entry of one table, without fallback (empty when absent); for checks of the tables.
std::string_view localizedTableEntry(std::int32_t messageId, std::int32_t language) noexcept;

}  // namespace utils
