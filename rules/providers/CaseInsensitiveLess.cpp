/*
 * Compares UTF-16 texts by folding one unit at a time, and derives both the ordering and the
 * equality test from the same comparison so that they agree.
 */
#include "rules/providers/CaseInsensitiveLess.h"

#include <algorithm>
#include <cwctype>

namespace rules
{
namespace
{

wint_t caseInsensitiveLessFold(char16_t unit) noexcept
{
    return std::towlower(static_cast<wint_t>(unit));
}

// Negative, zero or positive as the first text sorts before, with or after the second.
int caseInsensitiveLessCompare(std::u16string_view left, std::u16string_view right) noexcept
{
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        const wint_t a = caseInsensitiveLessFold(left[i]);
        const wint_t b = caseInsensitiveLessFold(right[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // Reached when the common part is equal. For "ab" and "ABC" two units match, then 2 < 3 gives
    // -1.
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::u16string_view left, std::u16string_view right) const noexcept
{
    return caseInsensitiveLessCompare(left, right) < 0;
}

bool equalsIgnoringCase(std::u16string_view left, std::u16string_view right) noexcept
{
    // Texts of different length can't be equal here, so the length test spares the folding.
    return left.size() == right.size() && caseInsensitiveLessCompare(left, right) == 0;
}

}  // namespace rules
