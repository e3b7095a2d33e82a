#pragma once

#include <string>
#include <string_view>

namespace dbc
{

// UTF-8 <-> UTF-16 for the wide getters and setters; invalid input becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace dbc
