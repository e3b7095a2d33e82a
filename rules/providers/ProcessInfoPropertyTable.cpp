#include "rules/providers/ProcessInfoPropertyTable.h"

#include <cwctype>

#include "rules/providers/NamedIntegerValue.h"

namespace rules
{

std::u16string ProcessInfoPropertyTable::collapseWhiteSpace(std::u16string_view text)
{
    std::u16string collapsed;
    collapsed.reserve(text.size());
    bool lastWasSpace = false;
    for (const char16_t unit : text)
    {
        const bool space = std::iswspace(static_cast<wint_t>(unit)) != 0;
        if (space && lastWasSpace && !collapsed.empty())
            continue;
        collapsed.push_back(unit);
        lastWasSpace = space;
    }
    return collapsed;
}

std::optional<std::int64_t> ProcessInfoPropertyTable::integrityLevelOfName(std::u16string_view name)
{
    static constexpr NamedIntegerValue kLevels[] = {
        {u"Untrusted", 0x0000}, {u"Low", 0x1000},    {u"Medium", 0x2000},
        {u"High", 0x3000},      {u"System", 0x4000}, {u"Protected process", 0x5000},
    };
    std::int64_t level = 0;
    if (!lookupNamedInteger(kLevels, name, level))
        return std::nullopt;
    return level;
}

}  // namespace rules
