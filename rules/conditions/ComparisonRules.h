/*
 * Decides at compile time how a property value is tested against a rule's value: the property type
 * and the operator are template arguments, and comparisonMatches picks one branch for each pair.
 * isSupportedComparison tells which pairs exist and has to agree with those branches. Text and
 * path tests go to the shared text and path helpers, while numbers, hashes, networks and sets are
 * handled in place. valuesEqual and collectionsEqual answer a different question, whether two
 * conditions hold the same value, so that equal ones can be interned as one.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/conditions/EComparisonOperator.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/PathComparison.h"
#include "rules/conditions/PropertyType.h"
#include "rules/conditions/TextComparison.h"
#include "rules/providers/PropertyTypeView.h"

namespace rules
{

// Whether a comparator exists for the property type and the operator.
constexpr bool isSupportedComparison(EPropertyType type, EComparisonOperator op) noexcept
{
    using O = EComparisonOperator;
    // IsEmpty exists for every type, so it is settled before the switch. The bound rejects numbers
    // outside the enumeration: 15 passes, 16 does not.
    if (op == O::IsEmpty)
        return static_cast<unsigned>(type) < kPropertyTypeCount;
    // Contains has three meanings here: part of a text or path, a bit test for integers, and
    // membership for the set types. Comparisons such as "greater or equal" are absent because they
    // are negations of a listed operator.
    switch (type)
    {
    case PT_String:
    case PT_CaseSensitiveString:
    case PT_DualString:
    case PT_Path:
        return op == O::Is || op == O::Starts || op == O::Contains || op == O::Ends || op == O::In;
    case PT_Integer:
    case PT_UnsignedInteger:
        return op == O::Is || op == O::Contains || op == O::Less || op == O::Greater || op == O::In;
    case PT_Bool:
        return op == O::Is;
    case PT_Hash:
    case PT_IpAddressV4:
    case PT_IpAddressV6:
    case PT_Uuid:
        return op == O::Is || op == O::In;
    case PT_DateTime:
        return op == O::Is || op == O::Less || op == O::Greater || op == O::In;
    case PT_StringsSet:
    case PT_IpV4AddressesSet:
    case PT_IpV6AddressesSet:
    case PT_DnsResponseTypeSet:
        return op == O::Contains;
    }
    // Reached only with a type number outside the enumeration, since each case above returns.
    return false;
}

namespace detail
{

// The operand pair of a dual text: the case-preserving form against the text as written, else the
// lower-cased form against the lower-cased value.
inline std::pair<std::u16string_view, std::u16string_view> dualOperands(const DualStringView& view,
                                                                        const DualString& value) noexcept
{
    // The case-preserving form wins when the event supplies it. For a rule text "Foo", it is
    // compared with "Foo"; an event with only the lower-cased form is compared with "foo". The
    // result views the rule value's own strings, so the value must outlive it.
    if (view.caseSensitive)
        return {*view.caseSensitive, value.effective()};
    // With neither form present the property side becomes an empty text instead of reading an
    // unset optional.
    return {view.lowerCase.value_or(std::u16string_view{}), value.lowered};
}

inline bool allZero(std::string_view bytes) noexcept
{
    // An empty range also yields true, so a hash of length zero counts as empty.
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == 0; });
}

template <class Range, class Predicate>
bool anyOf(const Range& range, Predicate predicate)
{
    // False for an empty range: an empty set contains nothing, and an empty collection matches
    // nothing.
    return std::any_of(range.begin(), range.end(), predicate);
}

}  // namespace detail

// The test of operator Op on a property value of type N (present and read) against the condition
// value or collection. Exact per code unit: case-insensitive texts were lower-cased on both sides
// beforehand.
template <EPropertyType N, EComparisonOperator Op, class ViewValue, class Value>
bool comparisonMatches(const ViewValue& p, const Value& v)
{
    using O = EComparisonOperator;
    // In most branches the last else takes whatever operator is left without checking it.
    // Instantiate only pairs that isSupportedComparison accepts; another operator would fail to
    // compile or run the wrong test.
    if constexpr (N == PT_String || N == PT_CaseSensitiveString)
    {
        // In looks the text up as a key, so a trailing NUL has to be trimmed from the property
        // first or the lookup would miss.
        if constexpr (Op == O::Is)
            return textIs(p, v);
        else if constexpr (Op == O::Starts)
            return textStarts(p, v);
        else if constexpr (Op == O::Contains)
            return textContains(p, v);
        else if constexpr (Op == O::Ends)
            return textEnds(p, v);
        else if constexpr (Op == O::IsEmpty)
            return p.empty();
        else
            return v.find(trimTrailingNul(p)) != v.end();
    }
    else if constexpr (N == PT_DualString)
    {
        // In walks the elements instead of looking up a key, because which form of an element
        // counts depends on the form the event supplied.
        if constexpr (Op == O::IsEmpty)
            return p.text().empty();
        else if constexpr (Op == O::In)
            return detail::anyOf(v, [&p](const DualString& element) {
                const auto [property, value] = detail::dualOperands(p, element);
                return textIs(property, value);
            });
        else
        {
            const auto [property, value] = detail::dualOperands(p, v);
            if constexpr (Op == O::Is)
                return textIs(property, value);
            else if constexpr (Op == O::Starts)
                return textStarts(property, value);
            else if constexpr (Op == O::Contains)
                return textContains(property, value);
            else
                return textEnds(property, value);
        }
    }
    else if constexpr (N == PT_Integer || N == PT_UnsignedInteger)
    {
        // Contains asks whether all bits of v are set in p: p = 5 contains 4 (5 & 4 = 4) but not 6
        // (5 & 6 = 4). A v of 0 is contained in every number.
        if constexpr (Op == O::Is)
            return p == v;
        else if constexpr (Op == O::Less)
            return p < v;
        else if constexpr (Op == O::Greater)
            return p > v;
        else if constexpr (Op == O::Contains)
            return (p & v) == v;
        else if constexpr (Op == O::IsEmpty)
            return p == 0;
        else
            return v.find(p) != v.end();
    }
    else if constexpr (N == PT_Bool)
    {
        if constexpr (Op == O::Is)
            return p == v;
        else
            return false;  // a flag that is there is never empty
    }
    else if constexpr (N == PT_Path)
    {
        // In applies pathIs to each element, so it matches exactly when Is would match one of
        // them.
        if constexpr (Op == O::Is)
            return pathIs(p, v);
        else if constexpr (Op == O::Starts)
            return pathStarts(p, v);
        else if constexpr (Op == O::Contains)
            return pathContains(p, v);
        else if constexpr (Op == O::Ends)
            return pathEnds(p, v);
        else if constexpr (Op == O::IsEmpty)
            return pathIsEmpty(p);
        else
            return detail::anyOf(v, [&p](const events::PrefixedPath& element) { return pathIs(p, element); });
    }
    else if constexpr (N == PT_Hash)
    {
        if constexpr (Op == O::Is)
            return p == v;
        else if constexpr (Op == O::IsEmpty)
            return detail::allZero(p);
        else
            return v.find(p) != v.end();
    }
    else if constexpr (N == PT_IpAddressV4 || N == PT_IpAddressV6)
    {
        if constexpr (Op == O::Is)
            return v.contains(p);
        else if constexpr (Op == O::IsEmpty)
            return p == ViewValue{};
        else
            return detail::anyOf(v, [&p](const auto& network) { return network.contains(p); });
    }
    else if constexpr (N == PT_DateTime)
    {
        // Less and Greater are strict. Tick 0, the epoch itself, counts as empty.
        if constexpr (Op == O::Is)
            return p == v;
        else if constexpr (Op == O::Less)
            return p < v;
        else if constexpr (Op == O::Greater)
            return p > v;
        else if constexpr (Op == O::IsEmpty)
            return p == 0;
        else
            return v.find(p) != v.end();
    }
    else if constexpr (N == PT_StringsSet)
    {
        // Contains compares whole elements through textIs; it does not search inside them.
        if constexpr (Op == O::IsEmpty)
            return p.empty();
        else
            return detail::anyOf(p, [&v](const std::u16string& element) { return textIs(element, v); });
    }
    else if constexpr (N == PT_IpV4AddressesSet || N == PT_IpV6AddressesSet)
    {
        if constexpr (Op == O::IsEmpty)
            return p.empty();
        else
            return detail::anyOf(p, [&v](const auto& address) { return v.contains(address); });
    }
    else if constexpr (N == PT_DnsResponseTypeSet)
    {
        if constexpr (Op == O::IsEmpty)
            return p.empty();
        else
            return detail::anyOf(p, [&v](std::uint32_t code) { return code == v; });
    }
    else
    {
        // Makes a property type added without its own branch fail to compile instead of being
        // compared as a UUID.
        static_assert(N == PT_Uuid);
        if constexpr (Op == O::Is)
            return p == v;
        else if constexpr (Op == O::IsEmpty)
            return p.is_nil();
        else
            return v.find(p) != v.end();
    }
}

// Equality of two condition values of type N, as interning sees it.
template <EPropertyType N>
bool valuesEqual(const typename PropertyType<N>::Value& a, const typename PropertyType<N>::Value& b)
{
    if constexpr (N == PT_String || N == PT_CaseSensitiveString || N == PT_StringsSet)
        return textIs(a, b);
    else if constexpr (N == PT_DualString)
        return a.effective() == b.effective();
    else if constexpr (N == PT_Path)
        return pathIs(PathView{a.kind, a.relativePath()}, b);
    else if constexpr (N == PT_IpAddressV4 || N == PT_IpAddressV6 || N == PT_IpV4AddressesSet ||
                       N == PT_IpV6AddressesSet)
        return a.sameNetwork(b);
    else
        return a == b;
}

// Equality of two collections of In: hash sets by membership, lists position by position.
template <EPropertyType N>
bool collectionsEqual(const typename PropertyType<N>::InCollection& a, const typename PropertyType<N>::InCollection& b)
{
    // Both branches below depend on equal sizes: std::equal would otherwise run past the end of b,
    // and the membership test would accept a b that is a mere subset of a.
    if (a.size() != b.size())
        return false;
    if constexpr (N == PT_DualString || N == PT_Path || N == PT_IpAddressV4 || N == PT_IpAddressV6)
    {
        // Order counts here: {A, B} and {B, A} are unequal.
        return std::equal(a.begin(), a.end(), b.begin(),
                          [](const auto& x, const auto& y) { return valuesEqual<N>(x, y); });
    }
    else
    {
        // Set elements are unique, so with equal sizes one direction suffices: {1, 2} equals {2,
        // 1}, while {1, 3} fails at 3.
        return std::all_of(b.begin(), b.end(), [&a](const auto& element) { return a.find(element) != a.end(); });
    }
}

}  // namespace rules
