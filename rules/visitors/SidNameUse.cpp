/*
 * Turns an account type's text into its number by a linear search of a fixed table. The 64-bit
 * overload goes through the 32-bit one, so both accept the same texts.
 */
#include "rules/visitors/SidNameUse.h"

#include <cwctype>

namespace rules
{
namespace
{

struct SidNameUseEntry
{
    std::u16string_view text;
    std::int32_t value;
};

constexpr SidNameUseEntry kSidNameUses[] = {
    {u"", 0},        {u"User", 1},           {u"Group", 2},          {u"Domain", 3},
    {u"Alias", 4},   {u"WellKnownGroup", 5}, {u"DeletedAccount", 6}, {u"Invalid", 7},
    {u"Unknown", 8}, {u"Computer", 9},       {u"Label", 10},         {u"LogonSession", 11},
};

// Equal lengths are checked first, which keeps the loop inside both views: "group" matches "Group"
// and yields 2, while "Groups" fails on its length.
bool sidNameUseEquals(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

}  // namespace

bool parseSidNameUse(std::u16string_view text, std::int32_t& value)
{
    for (const auto& entry : kSidNameUses)
    {
        if (sidNameUseEquals(text, entry.text))
        {
            value = entry.value;
            return true;
        }
    }
    return false;
}

bool parseSidNameUse(std::u16string_view text, std::int64_t& value)
{
    // The 32-bit local selects the other overload; passing value itself would call this one again
    // without end.
    std::int32_t number = 0;
    if (!parseSidNameUse(text, number))
        return false;
    value = number;
    return true;
}

}  // namespace rules
