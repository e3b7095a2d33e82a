#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utils
{

// Two hexadecimal digits per byte, high half first, no separators.
std::string toHexString(const void* data, std::size_t size, bool lowerCase);
// The same in upper case as UTF-16 text.
std::u16string toHexWString(const void* data, std::size_t size);

// Bytes from hexadecimal text, two digits per byte; a last unpaired digit is ignored. A character
// that is no hexadecimal digit throws std::runtime_error (see hexDigitValue).
std::string fromHexString(std::string_view text);
std::string fromHexWString(std::u16string_view text);

// 0 to 15 for '0'-'9', 'a'-'f', 'A'-'F'; throws std::runtime_error
// "Hash byte incorrect. Its value: 'N'" with the character's code otherwise.
int hexDigitValue(unsigned char digit);
// The same without throwing: -1 for a character that is no hexadecimal digit.
int findHexDigitValue(unsigned char digit) noexcept;

}  // namespace utils
