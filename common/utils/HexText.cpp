/*
 * Converts bytes to hexadecimal text and back, in narrow and UTF-16 form. Writing goes through one
 * template that is given the digit set. Reading goes through one lookup table, in which -1 marks
 * characters that are not digits. Only findHexDigitValue hands that -1 to its caller; the other
 * readers throw std::runtime_error with the offending code.
 */
#include "common/utils/HexText.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

namespace utils
{

namespace
{

// Has an entry for each value of an unsigned char, so lookups need no bounds check. It is built
// once, on first use.
const std::array<std::int8_t, 256>& digitTable()
{
    static const std::array<std::int8_t, 256> table = [] {
        std::array<std::int8_t, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 10; ++i)
            t['0' + i] = static_cast<std::int8_t>(i);
        for (int i = 0; i < 6; ++i)
        {
            t['a' + i] = static_cast<std::int8_t>(10 + i);
            t['A' + i] = static_cast<std::int8_t>(10 + i);
        }
        return t;
    }();
    return table;
}

[[noreturn]] void badDigit(unsigned code)
{
    throw std::runtime_error(fmt::format("Hash byte incorrect. Its value: '{}'", code));
}

// U+0141, for example, would be cut to 0x41 and read as 'A'.
int wideDigitValue(char16_t digit)
{
    // A unit above 0xFF must not be cut to a byte that happens to be a digit.
    if (digit > 0xFF)
        badDigit(digit);
    return hexDigitValue(static_cast<unsigned char>(digit));
}

// digits must hold at least 16 characters, since each half byte is used as an index into it.
template <typename Char>
std::basic_string<Char> hexText(const void* data, std::size_t size, const char* digits)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::basic_string<Char> text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        // The high half comes first: 0xAF gives index 10, then 15, and so "AF".
        text.push_back(Char(digits[bytes[i] >> 4]));
        text.push_back(Char(digits[bytes[i] & 0x0F]));
    }
    return text;
}

}  // namespace

int findHexDigitValue(unsigned char digit) noexcept
{
    return digitTable()[digit];
}

int hexDigitValue(unsigned char digit)
{
    const int value = digitTable()[digit];
    if (value < 0)
        badDigit(digit);
    return value;
}

std::string toHexString(const void* data, std::size_t size, bool lowerCase)
{
    return hexText<char>(data, size, lowerCase ? "0123456789abcdef" : "0123456789ABCDEF");
}

std::u16string toHexWString(const void* data, std::size_t size)
{
    return hexText<char16_t>(data, size, "0123456789ABCDEF");
}

std::string fromHexString(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 2);
    // Comparing i + 1 with the size keeps empty text from wrapping below zero. A last character
    // without a partner is not read: "ABC" gives the single byte 0xAB.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    {
        const int high = hexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
        // "7F" gives 7 * 16 + 15 = 127; the largest pair gives 255, so the value fits one byte.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// Pairs digits as fromHexString does, but checks each UTF-16 unit before it is narrowed.
std::string fromHexWString(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    {
        const int high = wideDigitValue(text[i]);
        const int low = wideDigitValue(text[i + 1]);
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace utils
