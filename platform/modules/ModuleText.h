#pragma once

#include <string>
#include <string_view>

namespace korvan_modules_framework
{
// UTF-8 to UTF-16 and back for texts that cross the module boundary; invalid sequences and lone surrogates
// become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
}  // namespace korvan_modules_framework
