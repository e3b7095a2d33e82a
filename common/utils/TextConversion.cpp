#include "common/utils/TextConversion.h"

#include "corelib/runtime/Utf8Codec.h"

#include <cwctype>

namespace utils
{

std::string toUtf8(std::u16string_view text)
{
    return corelib::wideToUtf8(text);
}

void appendUtf8(std::string& out, std::u16string_view text)
{
    corelib::appendWideToUtf8(out, text);
}

std::u16string toWide(std::string_view text)
{
    return corelib::utf8ToWide(text);
}

std::u16string toWideReplacing(std::string_view text)
{
    return corelib::utf8ToWideReplacing(text);
}

bool isValidUtf8(std::string_view text)
{
    return corelib::isValidUtf8(text);
}

void toLowerInPlace(std::u16string& text)
{
    for (char16_t& unit : text)
        unit = static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

}  // namespace utils
