#include "common/utils/TextEscaping.h"

#include <algorithm>

#include "common/utils/HexText.h"

#include "common/json/JsonEscape.h"

namespace utils
{

std::u16string escapeWithBackslash(const std::u16string& text, const char16_t* token)
{
    std::u16string result = text;
    const std::u16string_view needle = token != nullptr ? std::u16string_view(token) : std::u16string_view();
    // An empty token would match everywhere; it escapes nothing.
    if (!needle.empty())
    {
        std::size_t inserted = 0;
        for (std::size_t a = text.find(needle); a != std::u16string::npos; a = text.find(needle, a + 1))
        {
            result.insert(a + inserted, 1, u'\\');
            ++inserted;
        }
    }
    static constexpr std::u16string_view kNull = u"<<NULL>>";
    for (std::size_t p = result.find(u'\0'); p != std::u16string::npos; p = result.find(u'\0', p + kNull.size()))
        result.replace(p, 1, kNull);
    return result;
}

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string jsonEscape(std::string_view text)
{
    return jsonEscaped(text);
}

std::optional<std::string> urlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '%')
        {
            if (text.size() - i - 1 < 2)
                return std::nullopt;
            const int high = findHexDigitValue(static_cast<unsigned char>(text[i + 1]));
            const int low = findHexDigitValue(static_cast<unsigned char>(text[i + 2]));
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        else if (c == '+')
        {
            out.push_back(' ');
        }
        else
        {
            out.push_back(c);
        }
    }
    return out;
}

bool hasOpenQuote(std::string_view text, bool backslashEscapes)
{
    bool escaped = false;
    bool open = false;
    for (const char c : text)
    {
        if (backslashEscapes && c == '\\')
        {
            escaped = !escaped;
            continue;
        }
        if (!escaped && c == '\'')
            open = !open;
        escaped = false;
    }
    return open;
}

namespace
{

// The length of the valid UTF-8 sequence at the start of text, 0 when the first byte does not start one.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        else if (lead == 0xED)
            high = 0x9F;  // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        else if (lead == 0xF4)
            high = 0x8F;  // beyond U+10FFFF
    }
    else
    {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

}  // namespace

std::string escapeForLog(std::string_view text, std::size_t maxBytes)
{
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    const std::size_t written = appendEscapedForLog(out, text, maxBytes);
    if (written < text.size())
        out += "...(" + std::to_string(text.size() - written) + " more bytes)";
    return out;
}

std::size_t appendEscapedForLog(std::string& out, std::string_view text, std::size_t maxBytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        std::string_view piece;
        char escape[4];
        std::size_t consumed = 1;
        if (c == '\\')
        {
            piece = "\\\\";
        }
        else if (c == '\r')
        {
            piece = "\\r";
        }
        else if (c == '\n')
        {
            piece = "\\n";
        }
        else if (c == '\t')
        {
            piece = "\\t";
        }
        else if (c < 0x20 || c == 0x7F)
        {
            piece = {};
        }
        else if (c < 0x80)
        {
            piece = text.substr(i, 1);
        }
        else
        {
            consumed = utf8SequenceLength(text.substr(i));
            const std::string_view sequence = text.substr(i, consumed);
            // C1 controls (NEL among them) and the Unicode line and paragraph separators break lines too.
            const bool c1Control = consumed == 2 && c == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
            const bool separator = sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9";
            if (consumed == 0 || c1Control || separator)
                consumed = 1;
            else
                piece = sequence;
        }
        if (piece.empty())
        {
            escape[0] = '\\';
            escape[1] = 'x';
            escape[2] = digits[c >> 4];
            escape[3] = digits[c & 0x0F];
            piece = std::string_view(escape, 4);
        }
        if (out.size() - start + piece.size() > maxBytes)
            break;
        out += piece;
        i += consumed;
    }
    return i;
}

}  // namespace utils
