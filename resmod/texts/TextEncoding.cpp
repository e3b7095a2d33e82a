#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `at` and advances past it.
char32_t decodeOne(std::string_view text, std::size_t& at) noexcept
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
    {
        ++at;
        return lead;
    }
    if (lead < 0xC0)
    {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0xE0)
    {
        length = 2;
        value = lead & 0x1F;
    }
    else if (lead < 0xF0)
    {
        length = 3;
        value = lead & 0x0F;
    }
    else if (lead < 0xF8)
    {
        length = 4;
        value = lead & 0x07;
    }
    else
    {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size())
    {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
        {
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    at += length;
    if (value > 0x10FFFF)
        return kReplacement;
    return value;
}
}  // namespace

std::size_t utf8WideLength(std::string_view text) noexcept
{
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();)
        units += decodeOne(text, at) > 0xFFFF ? 2 : 1;
    return units;
}

std::u16string utf8ToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(utf8WideLength(text));
    for (std::size_t at = 0; at < text.size();)
    {
        const char32_t value = decodeOne(text, at);
        if (value > 0xFFFF)
        {
            const char32_t v = value - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | ((v >> 10) & 0x3FF)));
            out.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(value));
    }
    return out;
}

std::string wideToUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char32_t value = text[i];
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (value < 0x80)
            out.push_back(static_cast<char>(value));
        else if (value < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (value >> 6)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
        else if (value < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (value >> 12)));
            out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (value >> 18)));
            out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
    return out;
}

std::u16string decodeNarrowText(std::string_view text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        return utf8ToWide(text.substr(kByteOrderMark.size()));
    std::u16string wideText;
    wideText.reserve(text.size());
    for (const char byte : text)
        wideText.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
    return wideText;
}
}  // namespace resmod
