#include "common/utils/TextEscaping.h"

#include "common/utils/HexText.h"

#include "common/json/JsonEscape.h"

namespace utils
{

std::u16string escapeWithBackslash(const std::u16string& text, const char16_t* token)
{
    std::u16string result = text;
    const std::u16string_view needle = token != nullptr ? std::u16string_view(token) : std::u16string_view();
    // An empty token would match everywhere; it escapes nothing.
    if (!needle.empty()) {
        std::size_t inserted = 0;
        for (std::size_t a = text.find(needle); a != std::u16string::npos; a = text.find(needle, a + 1)) {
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
    for (const char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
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
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (text.size() - i - 1 < 2)
                return std::nullopt;
            const int high = findHexDigitValue(static_cast<unsigned char>(text[i + 1]));
            const int low = findHexDigitValue(static_cast<unsigned char>(text[i + 2]));
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool hasOpenQuote(std::string_view text, bool backslashEscapes)
{
    bool escaped = false;
    bool open = false;
    for (const char c : text) {
        if (backslashEscapes && c == '\\') {
            escaped = !escaped;
            continue;
        }
        if (!escaped && c == '\'')
            open = !open;
        escaped = false;
    }
    return open;
}

}  // namespace utils
