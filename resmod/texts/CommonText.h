#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pugi
{
class xml_node;
}

namespace resmod
{
constexpr std::size_t kUpToNul = ~std::size_t{0};

// Standard base64 with '=' padding. `written` is the characters and the NUL written, or the capacity needed
// (one more than the text and its NUL) when the output is missing or too small.
bool encodeBase64(const std::uint8_t* bytes, std::size_t count, char* out, std::size_t capacity, std::size_t& written);
// Blanks, tabs and line ends are skipped; other characters outside the alphabet are skipped and make the result
// false, though the bytes are written either way. Only complete or padded groups give bytes.
bool decodeBase64(const char* text, std::size_t length, std::uint8_t* out, std::size_t capacity, std::size_t& written);
// The base64 UTF-16 text of an element's "VALUE" attribute; empty when missing or invalid.
std::u16string base64AttributeText(const pugi::xml_node& element);

// The value of a hexadecimal digit, either case, or -1 for any other character.
int hexDigitValue(char32_t c) noexcept;

// %XX sequences become their byte; any other '%' stays. Returns the bytes written without the NUL.
std::size_t percentDecode(const char* bytes, std::size_t length, char* out, std::size_t capacity);

void copyWideTruncated(char16_t* destination, std::size_t capacity, const char16_t* source);
void appendWideTruncated(char16_t* destination, std::size_t capacity, const char16_t* source);
void copyWidePrefix(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count);
}  // namespace resmod
