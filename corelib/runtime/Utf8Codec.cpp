#include "corelib/runtime/Utf8Codec.h"

#include <cstdint>
#include <optional>

namespace corelib
{

namespace
{

constexpr char32_t kReplacementCharacter = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
    }
    else
    {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one code point at pos and advances pos. An invalid sequence yields nothing and advances
// pos past the maximal ill-formed prefix (at least one byte), the way Unicode recommends replacing.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
    {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no encoded surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    }
    else
    {
        ++pos;
        return std::nullopt;
    }
    ++pos;
    for (int i = 1; i < length; ++i)
    {
        if (pos >= text.size())
            return std::nullopt;
        const unsigned char b = byte(pos);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    return cp;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string wideToUtf8(std::u16string_view text)
{
    std::string out;
    appendWideToUtf8(out, text);
    return out;
}

void appendWideToUtf8(std::string& out, std::u16string_view text)
{
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        if (unit < 0x80)
        {
            out.push_back(static_cast<char>(unit));
        }
        else if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            {
                const char32_t cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                appendUtf8(out, cp);
                ++i;
            }
            else
            {
                appendUtf8(out, kReplacementCharacter);
            }
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            appendUtf8(out, kReplacementCharacter);
        }
        else
        {
            appendUtf8(out, unit);
        }
    }
}

std::u16string utf8ToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
    {
        // Most text is ASCII: copy it without decoding.
        if (static_cast<unsigned char>(text[pos]) < 0x80)
        {
            out.push_back(static_cast<char16_t>(text[pos++]));
            continue;
        }
        const std::optional<char32_t> cp = decodeUtf8(text, pos);
        if (!cp)
            return {};
        appendUtf16(out, *cp);
    }
    return out;
}

std::u16string utf8ToWideReplacing(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        appendUtf16(out, decodeUtf8(text, pos).value_or(kReplacementCharacter));
    return out;
}

bool isValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size())
    {
        if (!decodeUtf8(text, pos))
            return false;
    }
    return true;
}

}  // namespace corelib
