#include "common/filters/FilterOperators.h"

#include <array>

namespace filter_parsers
{
namespace
{

constexpr std::array<std::string_view, 8> comparisonOperators{"EQ", "NE", "GT", "GE", "LT", "LE", "LIKE", "NOTLIKE"};

}  // namespace

std::optional<std::string> acceptedOperator(std::string_view written)
{
    std::string upper(written);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const auto op : comparisonOperators)
        if (op == upper)
            return upper;
    return std::nullopt;
}

std::string mirrorOperator(std::string_view op)
{
    if (op == "LT")
        return "GT";
    if (op == "GT")
        return "LT";
    if (op == "LE")
        return "GE";
    if (op == "GE")
        return "LE";
    return std::string(op);
}

}  // namespace filter_parsers
