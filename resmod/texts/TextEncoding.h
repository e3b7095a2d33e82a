#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace resmod
{
// UTF-8 to UTF-16: a counting pass sizes the result, so characters outside the basic plane (two units each)
// always fit. Bytes that do not start a valid sequence become U+FFFD, except a lone continuation byte, which is
// read as the Latin-1 character of that value.
std::u16string utf8ToWide(std::string_view text);
// Units needed for utf8ToWide's result, without a NUL.
std::size_t utf8WideLength(std::string_view text) noexcept;
// An 8-bit text of a record: UTF-8 when it starts with the byte order mark EF BB BF (the mark is dropped),
// otherwise one unit a byte (Latin-1).
std::u16string decodeNarrowText(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes its three-byte form.
std::string wideToUtf8(std::u16string_view text);
}  // namespace resmod
