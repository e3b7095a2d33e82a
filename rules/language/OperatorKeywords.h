#pragma once

#include <span>
#include <string_view>

#include "rules/conditions/EComparisonOperator.h"
#include "rules/conditions/EPropertyType.h"

namespace rules
{

// One operator of the rule language: the keyword that selects the comparison and the keyword of
// its negation (a LogicalNot over the same comparison).
struct OperatorKeywordPair
{
    EComparisonOperator op;
    std::u16string_view positive;
    std::u16string_view negative;
};

// The keyword pair of an operator: "is"/"isnot", "starts"/"notstarts", "contains"/"notcontains",
// "less"/"greaterorequal", "greater"/"lessorequal", "ends"/"notends", "isempty"/"isnotempty",
// "in"/"notin".
const OperatorKeywordPair& operatorKeywordPair(EComparisonOperator op) noexcept;

// The operators a property type accepts, in the order their keywords are tried; empty for a
// number outside the enumeration.
std::span<const EComparisonOperator> acceptedOperators(EPropertyType type) noexcept;

// How message 219 names the type ("case insensitive string", "data and time", ...); the set types
// show the name of their element type.
std::string_view propertyTypeDisplayName(EPropertyType type) noexcept;

}  // namespace rules
