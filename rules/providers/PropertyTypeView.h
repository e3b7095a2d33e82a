#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/IpV6Network.h"

namespace rules
{

// Type 2: exactly one form is filled when the property has a value.
struct DualStringView
{
    std::optional<std::u16string_view> caseSensitive;  // the text as recorded
    std::optional<std::u16string_view> lowerCase;      // the text lower-cased per UTF-16 unit

    // The form that is present, case-preserving first.
    std::u16string_view text() const noexcept
    {
        return caseSensitive ? *caseSensitive : lowerCase.value_or(std::u16string_view{});
    }
};

// Type 6: a location kind and the path text relative to it.
struct PathView
{
    std::uint32_t kind = 0;
    std::u16string_view path;
};

// Types 11-14: the elements of an ordered set that the provider holds, from `first` to `last`.
template <class T>
struct OrderedSetView
{
    using Set = std::set<T>;
    using const_iterator = typename Set::const_iterator;

    OrderedSetView() = default;
    explicit OrderedSetView(const Set& set) : first(set.begin()), last(set.end()) {}

    const_iterator begin() const { return first; }
    const_iterator end() const { return last; }
    bool empty() const { return first == last; }

    const_iterator first{};
    const_iterator last{};
};

template <EPropertyType N>
struct PropertyViewOf;

template <>
struct PropertyViewOf<PT_String>
{
    using Type = std::u16string_view;
};  // lower-cased by the provider
template <>
struct PropertyViewOf<PT_CaseSensitiveString>
{
    using Type = std::u16string_view;
};
template <>
struct PropertyViewOf<PT_DualString>
{
    using Type = DualStringView;
};
template <>
struct PropertyViewOf<PT_Integer>
{
    using Type = std::int64_t;
};
template <>
struct PropertyViewOf<PT_UnsignedInteger>
{
    using Type = std::uint64_t;
};
template <>
struct PropertyViewOf<PT_Bool>
{
    using Type = bool;
};
template <>
struct PropertyViewOf<PT_Path>
{
    using Type = PathView;
};
template <>
struct PropertyViewOf<PT_Hash>
{
    using Type = std::string;
};  // a copy of the digest bytes
template <>
struct PropertyViewOf<PT_IpAddressV4>
{
    using Type = std::uint32_t;
};  // network byte order
template <>
struct PropertyViewOf<PT_IpAddressV6>
{
    using Type = IpV6AddressBytes;
};
template <>
struct PropertyViewOf<PT_DateTime>
{
    using Type = std::int64_t;
};  // 100 ns ticks since 1970 UTC
template <>
struct PropertyViewOf<PT_StringsSet>
{
    using Type = OrderedSetView<std::u16string>;
};
template <>
struct PropertyViewOf<PT_IpV4AddressesSet>
{
    using Type = OrderedSetView<std::uint32_t>;
};
template <>
struct PropertyViewOf<PT_IpV6AddressesSet>
{
    using Type = OrderedSetView<IpV6AddressBytes>;
};
template <>
struct PropertyViewOf<PT_DnsResponseTypeSet>
{
    using Type = OrderedSetView<std::uint32_t>;
};
template <>
struct PropertyViewOf<PT_Uuid>
{
    using Type = boost::uuids::uuid;
};

// What a provider's typed base of type N fills in getProperty. Views of texts and sets point into
// the provider's storage and stay valid until it is reset or captures another event. One class per
// type, so that a provider's getProperty overrides of types sharing a representation stay apart.
template <EPropertyType N>
struct PropertyTypeView
{
    using Type = typename PropertyViewOf<N>::Type;
    Type value{};
};

}  // namespace rules
