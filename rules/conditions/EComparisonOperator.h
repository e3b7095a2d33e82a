#pragma once

#include <cstdint>
#include <string_view>

namespace rules
{

// The operator of a property comparison. Negative keywords ("isnot", "greaterorequal", ...) are a
// LogicalNot over the positive operator; they have no number of their own.
enum class EComparisonOperator : std::uint8_t
{
    Is = 0,
    Starts = 1,
    Contains = 2,
    Less = 3,
    Greater = 4,
    Ends = 5,
    IsEmpty = 6,
    In = 7,
};

inline constexpr unsigned kComparisonOperatorCount = 8;

// The word the operator writes in condition texts ("is", "starts", ..., "isempty", "in"); the
// positive keyword of the rule language. Empty for a number outside the enumeration.
constexpr std::u16string_view comparisonOperatorWord(EComparisonOperator op) noexcept
{
    switch (op)
    {
    case EComparisonOperator::Is:
        return u"is";
    case EComparisonOperator::Starts:
        return u"starts";
    case EComparisonOperator::Contains:
        return u"contains";
    case EComparisonOperator::Less:
        return u"less";
    case EComparisonOperator::Greater:
        return u"greater";
    case EComparisonOperator::Ends:
        return u"ends";
    case EComparisonOperator::IsEmpty:
        return u"isempty";
    case EComparisonOperator::In:
        return u"in";
    }
    return {};
}

}  // namespace rules
