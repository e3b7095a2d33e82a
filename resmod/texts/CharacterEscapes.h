#pragma once

#include <span>
#include <string_view>

namespace resmod
{
// One unit that a text format cannot hold as it is, and what stands for it there.
struct CharacterEscape
{
    char16_t unit;
    std::u16string_view replacement;
};

// What stands for the unit in the format of the table; null for a unit the table keeps as it is.
constexpr const std::u16string_view* findEscape(std::span<const CharacterEscape> table, char16_t unit) noexcept
{
    for (const CharacterEscape& escape : table)
        if (escape.unit == unit)
            return &escape.replacement;
    return nullptr;
}
}  // namespace resmod
