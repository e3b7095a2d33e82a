#pragma once

#include <string_view>

namespace rules
{

// Orders UTF-16 texts as the C library's case-insensitive wide comparison does: unit by unit after
// towlower (the process locale decides), a shorter text before a longer one it begins. Component
// and property names are looked up with it, so a lookup matches a name whatever its case.
struct CaseInsensitiveLess
{
    using is_transparent = void;

    bool operator()(std::u16string_view left, std::u16string_view right) const noexcept;
};

// Equal under CaseInsensitiveLess.
bool equalsIgnoringCase(std::u16string_view left, std::u16string_view right) noexcept;

}  // namespace rules
