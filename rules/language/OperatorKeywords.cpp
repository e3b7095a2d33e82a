/*
 * Holds the fixed tables that tie comparison operators to their keywords and property types to the
 * operators they accept and the name shown for them. The three lookups turn an enumeration value
 * into an array index, check it against the table size and return a reference or view into static
 * data, so the results stay valid and need no freeing. Row order must therefore follow the
 * enumerations.
 */
#include "rules/language/OperatorKeywords.h"

#include <array>

namespace rules
{
namespace
{
namespace keywordTables
{

using O = EComparisonOperator;

// Looked up by position, not by the op member, so a row out of enumeration order would return the
// wrong keywords. As an example of a negated pair, 5 "greaterorequal" 5 holds because 5 "less" 5
// is false.
constexpr std::array<OperatorKeywordPair, kComparisonOperatorCount> keywordPairs{{
    {O::Is, u"is", u"isnot"},
    {O::Starts, u"starts", u"notstarts"},
    {O::Contains, u"contains", u"notcontains"},
    // There is no comparison for greater-or-equal or less-or-equal: they are the negations of
    // less and greater.
    {O::Less, u"less", u"greaterorequal"},
    {O::Greater, u"greater", u"lessorequal"},
    {O::Ends, u"ends", u"notends"},
    {O::IsEmpty, u"isempty", u"isnotempty"},
    {O::In, u"in", u"notin"},
}};

constexpr std::array textOperators{O::Is, O::Starts, O::Contains, O::Ends, O::In, O::IsEmpty};
constexpr std::array integerOperators{O::Is, O::Less, O::Greater, O::Contains, O::In, O::IsEmpty};
constexpr std::array boolOperators{O::Is, O::IsEmpty};
constexpr std::array valueOperators{O::Is, O::In, O::IsEmpty};
constexpr std::array dateTimeOperators{O::Is, O::Less, O::Greater, O::In, O::IsEmpty};
constexpr std::array setOperators{O::Contains, O::IsEmpty};

// The span refers to one of the arrays above, so rows can share a list. Display names repeat
// between scalar and set types and cannot identify a type.
struct TypeRow
{
    std::span<const EComparisonOperator> operators;
    std::string_view displayName;
};

// Indexed by EPropertyType.
const std::array<TypeRow, kPropertyTypeCount> typeRows{{
    {textOperators, "case insensitive string"},
    {textOperators, "case sensitive string"},
    {textOperators, "string"},
    {integerOperators, "integer"},
    {integerOperators, "unsigned integer"},
    {boolOperators, "boolean"},
    {textOperators, "path"},
    {valueOperators, "hash"},
    {valueOperators, "ipv4 address"},
    {valueOperators, "ipv6 address"},
    // The console and the stored rule errors have always shown this text; it stays as it is.
    {dateTimeOperators, "data and time"},
    {setOperators, "case insensitive string"},
    {setOperators, "ipv4 address"},
    {setOperators, "ipv6 address"},
    {setOperators, "dns response type"},
    {valueOperators, "uuid"},
}};

}  // namespace keywordTables
}  // namespace

const OperatorKeywordPair& operatorKeywordPair(EComparisonOperator op) noexcept
{
    const auto index = static_cast<std::size_t>(op);
    // An operator outside the table falls back to row 0, the "is" pair, because a reference has to
    // refer to something.
    return keywordTables::keywordPairs[index < keywordTables::keywordPairs.size() ? index : 0];
}

std::span<const EComparisonOperator> acceptedOperators(EPropertyType type) noexcept
{
    const auto index = static_cast<std::size_t>(type);
    return index < keywordTables::typeRows.size() ? keywordTables::typeRows[index].operators
                                                  : std::span<const EComparisonOperator>{};
}

std::string_view propertyTypeDisplayName(EPropertyType type) noexcept
{
    const auto index = static_cast<std::size_t>(type);
    return index < keywordTables::typeRows.size() ? keywordTables::typeRows[index].displayName : std::string_view{};
}

}  // namespace rules
