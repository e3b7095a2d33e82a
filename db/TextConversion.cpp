/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Malformed input does not stop either
 * direction: the bad part is replaced and reading goes on after it.
 */
#include "db/TextConversion.h"

#include <cstdint>

namespace dbc
{

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n)
    {
        unsigned char c = byte(i);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80)
            cp = c;
        else
        {
            std::size_t need = 0;
            std::uint32_t min = 0;
            // min is the smallest code point that needs this length. E2 82 AC gives 0x2, then
            // 0x82, then 0x20AC, which is above 0x800 and accepted.
            if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
            else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
            else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
            bool ok = need > 0;
            if (ok)
            {
                for (std::size_t k = 1; k <= need; ++k)
                {
                    // A broken sequence consumes only its valid part: E2 82 41 stops at k = 2,
                    // becomes one U+FFFD, and 41 is then read as 'A'.
                    if (i + k >= n || (byte(i + k) & 0xC0) != 0x80) { ok = false; len = k; break; }
                    cp = (cp << 6) | (byte(i + k) & 0x3F);
                }
            }
            if (ok)
            {
                len = need + 1;
                // Overlong forms such as C0 80, surrogates and values past the Unicode range are
                // well formed bytewise, so all their bytes are consumed for one U+FFFD.
                if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    cp = 0xFFFD;
            }
            else
            {
                cp = 0xFFFD;  // len: the lead byte and the continuation bytes that were valid
            }
        }
        i += len;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // A lower bound only; text outside ASCII makes the string grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        std::uint32_t cp = text[i];
        // The length test keeps a high surrogate at the end from reading past the text. A
        // surrogate without its partner is replaced alone, and the unit after it is read on its
        // own.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            // U+20AC is split into 2, 02 and 2C, giving E2 82 AC.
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
    return out;
}

}  // namespace dbc
