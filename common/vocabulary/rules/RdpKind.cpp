#include "common/vocabulary/rules/RdpKind.h"

namespace utils
{

std::optional<int> parseRdpKind(std::u16string_view text)
{
    // Case folding in the default locale touches ASCII letters only, so anything outside ASCII
    // already differs from "RDP" and needs no conversion to find that out.
    constexpr std::u16string_view name = u"RDP";
    if (text.size() != name.size())
        return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != name[i])
            return std::nullopt;
    }
    return 0;
}

}  // namespace utils
