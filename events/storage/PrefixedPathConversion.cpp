#include "events/storage/PrefixedPathConversion.h"

#include "common/utils/TextConversion.h"

#include <array>
#include <cstddef>

namespace events
{

namespace
{

constexpr std::size_t stackBufferUnits = 590;

// Strict UTF-8 to UTF-16 into out[pos..limit). False on any invalid sequence or when the text does
// not fit; pos is advanced past what was written.
bool decodeInto(std::string_view text, char16_t* out, std::size_t& pos, std::size_t limit)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        std::size_t length = 0;
        if (b0 < 0x80)
        {
            cp = b0;
            length = 1;
        }
        else if (b0 >= 0xC2 && b0 <= 0xDF)
        {
            cp = b0 & 0x1F;
            length = 2;
        }
        else if (b0 >= 0xE0 && b0 <= 0xEF)
        {
            cp = b0 & 0x0F;
            length = 3;
        }
        else if (b0 >= 0xF0 && b0 <= 0xF4)
        {
            cp = b0 & 0x07;
            length = 4;
        }
        else
        {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, encoded surrogates and code points past U+10FFFF are not UTF-8.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000)
        {
            if (pos + 2 > limit)
                return false;
            cp -= 0x10000;
            out[pos++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[pos++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
        {
            if (pos + 1 > limit)
                return false;
            out[pos++] = static_cast<char16_t>(cp);
        }
        i += length;
    }
    return true;
}

std::u16string wideOrEmpty(std::string_view part)
{
    return utils::isValidUtf8(part) ? utils::toWide(part) : std::u16string();
}

}  // namespace

PrefixedPath prefixedPathFromUtf8Parts(std::uint32_t kind, std::string_view first, std::string_view second)
{
    std::array<char16_t, stackBufferUnits> buffer;
    std::size_t used = 0;
    // One unit stays free for the terminating character the buffer always had room for.
    if (decodeInto(first, buffer.data(), used, stackBufferUnits - 1) &&
        decodeInto(second, buffer.data(), used, stackBufferUnits - 1))
        return PrefixedPath(kind, std::u16string(buffer.data(), used));

    return PrefixedPath(kind, wideOrEmpty(first) + wideOrEmpty(second));
}

}  // namespace events
