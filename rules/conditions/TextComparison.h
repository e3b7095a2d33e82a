#pragma once

#include <string_view>

namespace rules
{

// The text without its trailing NUL units; a text of NUL units only stays whole.
inline std::u16string_view trimTrailingNul(std::u16string_view text) noexcept
{
    const std::size_t last = text.find_last_not_of(u'\0');
    return last == std::u16string_view::npos ? text : text.substr(0, last + 1);
}

// The text tests of rule conditions, exact per UTF-16 unit. P is the property text, V the value.
inline bool textIs(std::u16string_view p, std::u16string_view v) noexcept
{
    return trimTrailingNul(p) == v;
}

// An empty value matches every text.
inline bool textStarts(std::u16string_view p, std::u16string_view v) noexcept
{
    return p.starts_with(v);
}

// An empty value never matches; the property is searched with its NUL units.
inline bool textContains(std::u16string_view p, std::u16string_view v) noexcept
{
    return !v.empty() && p.find(v) != std::u16string_view::npos;
}

// An empty value matches every text.
inline bool textEnds(std::u16string_view p, std::u16string_view v) noexcept
{
    return trimTrailingNul(p).ends_with(v);
}

}  // namespace rules
