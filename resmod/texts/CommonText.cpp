#include "resmod/texts/CommonText.h"

#include <pugixml.hpp>

#include <cstring>
#include <vector>

namespace resmod
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::size_t wideLength(const char16_t* text) noexcept
{
    std::size_t length = 0;
    while (text[length] != u'\0')
        ++length;
    return length;
}
}  // namespace

bool encodeBase64(const std::uint8_t* bytes, std::size_t count, char* out, std::size_t capacity, std::size_t& written)
{
    written = 0;
    if (bytes == nullptr)
        return false;
    const std::size_t required = (count + 2) / 3 * 4 + 2;
    if (out == nullptr || capacity < required)
    {
        written = required;
        return false;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; i += 3)
    {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (i + 1 < count ? bytes[i + 1] << 8 : 0) |
                                    (i + 2 < count ? bytes[i + 2] : 0);
        out[at++] = kAlphabet[(group >> 18) & 63];
        out[at++] = kAlphabet[(group >> 12) & 63];
        out[at++] = i + 1 < count ? kAlphabet[(group >> 6) & 63] : '=';
        out[at++] = i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    out[at] = '\0';
    written = at + 1;
    return true;
}

bool decodeBase64(const char* text, std::size_t length, std::uint8_t* out, std::size_t capacity, std::size_t& written)
{
    if (text == nullptr || (out == nullptr && capacity != 0))
        return false;
    written = 0;
    if (length == kUpToNul)
        length = std::strlen(text);
    const std::size_t fullSize = (length + 3) / 4 * 3;
    if (capacity < fullSize)
    {
        std::size_t n = length;
        while (n > 0 && text[n - 1] == '=')
            --n;
        const std::size_t exact = n / 4 * 3 + n % 4 - (n % 4 != 0 ? 1 : 0);
        if (n % 4 == 0 || capacity < exact)
        {
            written = n % 4 == 0 ? fullSize : exact;
            return false;
        }
    }
    if (out == nullptr)
        return true;
    bool valid = true;
    char group[4];
    std::size_t members = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c != '=' && base64Value(c) < 0)
        {
            valid = false;
            continue;
        }
        group[members++] = c;
        if (members < 4)
            continue;
        members = 0;
        const int a = base64Value(group[0]);
        const int b = base64Value(group[1]);
        const int c3 = base64Value(group[2]);
        const int d = base64Value(group[3]);
        if (a >= 0 && b >= 0 && c3 >= 0 && d >= 0)
        {
            if (written + 3 > capacity)
                break;
            out[written++] = static_cast<std::uint8_t>(a << 2 | b >> 4);
            out[written++] = static_cast<std::uint8_t>((b & 15) << 4 | c3 >> 2);
            out[written++] = static_cast<std::uint8_t>((c3 & 3) << 6 | d);
            continue;
        }
        if (a >= 0 && b >= 0)
        {
            if (c3 >= 0 && group[3] == '=' && written + 2 <= capacity)
            {
                out[written++] = static_cast<std::uint8_t>(a << 2 | b >> 4);
                out[written++] = static_cast<std::uint8_t>((b & 15) << 4 | c3 >> 2);
            }
            else if (group[2] == '=' && group[3] == '=' && written + 1 <= capacity)
                out[written++] = static_cast<std::uint8_t>(a << 2 | b >> 4);
        }
        break;
    }
    return valid;
}

std::u16string base64AttributeText(const pugi::xml_node& element)
{
    const char* value = element.attribute("VALUE").value();
    if (value == nullptr || value[0] == '\0')
        return {};
    std::size_t size = 0;
    decodeBase64(value, kUpToNul, nullptr, 0, size);
    std::vector<std::uint8_t> bytes(size);
    std::size_t written = 0;
    if (size == 0 || !decodeBase64(value, kUpToNul, bytes.data(), bytes.size(), written))
        return {};
    std::u16string text;
    for (std::size_t i = 0; i + 1 < written; i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return text;
}

int hexDigitValue(char32_t c) noexcept
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

std::size_t percentDecode(const char* bytes, std::size_t length, char* out, std::size_t capacity)
{
    if (capacity == 0)
        return 0;
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < length && at + 1 < capacity)
    {
        if (bytes[i] == '%' && length - i >= 3 && hexDigitValue(bytes[i + 1]) >= 0 && hexDigitValue(bytes[i + 2]) >= 0)
        {
            out[at++] = static_cast<char>(hexDigitValue(bytes[i + 1]) << 4 | hexDigitValue(bytes[i + 2]));
            i += 3;
            continue;
        }
        out[at++] = bytes[i++];
    }
    out[at] = '\0';
    return at;
}

void copyWideTruncated(char16_t* destination, std::size_t capacity, const char16_t* source)
{
    if (capacity == 0)
        return;
    copyWidePrefix(destination, capacity, source, wideLength(source));
}

void appendWideTruncated(char16_t* destination, std::size_t capacity, const char16_t* source)
{
    const std::size_t length = wideLength(destination);
    if (length + 1 >= capacity)
        return;
    copyWidePrefix(destination + length, capacity - length, source, wideLength(source));
}

void copyWidePrefix(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count)
{
    if (capacity == 0)
        return;
    if (count > capacity - 1)
        count = capacity - 1;
    std::memmove(destination, source, count * sizeof(char16_t));
    destination[count] = u'\0';
}
}  // namespace resmod
