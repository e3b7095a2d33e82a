#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace filter_parsers
{

// The comparison operators a "$filter" may use. The text is taken in any letter case and comes back
// in upper case; anything else is refused, so a renderer never sees an operator it did not expect.
std::optional<std::string> acceptedOperator(std::string_view written);

// The operator as seen from the other side of the comparison (5 LT LEVEL is LEVEL GT 5): LT and
// GT swap, LE and GE swap, every other operator is unchanged.
std::string mirrorOperator(std::string_view op);

}  // namespace filter_parsers
