#pragma once

#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "events/model/PrefixedPath.h"
#include "rules/conditions/DualString.h"
#include "rules/conditions/EComparisonOperator.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/IpV4Network.h"
#include "rules/conditions/IpV6Network.h"

namespace rules
{

struct SQLPropertyAccessStatement;

// Hash of wide texts that also finds a set member from a view, without a copy.
struct WideTextHash
{
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const noexcept { return std::hash<std::u16string_view>{}(text); }
};

using WideTextSet = std::unordered_set<std::u16string, WideTextHash, std::equal_to<>>;
using UuidSet = std::unordered_set<boost::uuids::uuid, boost::hash<boost::uuids::uuid>>;

// Per property type: the value a comparator holds (`Value`), the collection of the operator In
// (`InCollection`, absent for types without In), and the operations on values:
//   parseValue      the generic conversion of a rule's value text (the default of a provider's
//                   typed base); false when the text is no value of the type. Defined here, in
//                   rules/conditions/PropertyTypeParse.cpp;
//   toSqlComparator the SQL comparison text of one value under operators 0-6 (defined with the
//                   comparator SQL translation in rules/sql); throws UnsupportedRuleSyntax;
//   toSqlInList     the SQL of the operator In over a collection (likewise).
// `platform` is the rule's target platform: 0 Windows, 1 OSX, 2 Linux, 3 Any.
template <EPropertyType N>
struct PropertyType;

#define VQ_RULES_PROPERTY_TYPE_OPERATIONS                                                                              \
    static bool parseValue(std::u16string_view text, Value& value, std::uint32_t platform);                            \
    static std::string toSqlComparator(const Value& value, EComparisonOperator op,                                     \
                                       const SQLPropertyAccessStatement& access);

#define VQ_RULES_PROPERTY_TYPE_IN_OPERATION                                                                            \
    static std::string toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access);

template <>
struct PropertyType<PT_String>
{
    using Value = std::u16string;  // lower-cased
    using InCollection = WideTextSet;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_CaseSensitiveString>
{
    using Value = std::u16string;
    using InCollection = WideTextSet;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_DualString>
{
    using Value = DualString;
    using InCollection = std::vector<DualString>;  // document order
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_Integer>
{
    using Value = std::int64_t;
    using InCollection = std::unordered_set<std::int64_t>;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_UnsignedInteger>
{
    using Value = std::uint64_t;
    using InCollection = std::unordered_set<std::uint64_t>;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_Bool>
{
    using Value = bool;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
};

template <>
struct PropertyType<PT_Path>
{
    using Value = events::PrefixedPath;
    using InCollection = std::vector<events::PrefixedPath>;  // document order
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_Hash>
{
    using Value = std::string;  // digest bytes
    using InCollection = std::unordered_set<std::string>;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_IpAddressV4>
{
    using Value = IpV4Network;
    using InCollection = std::vector<IpV4Network>;  // document order
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_IpAddressV6>
{
    using Value = IpV6Network;
    using InCollection = std::vector<IpV6Network>;  // document order
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

template <>
struct PropertyType<PT_DateTime>
{
    using Value = std::int64_t;  // 100 ns ticks since 1970-01-01 00:00:00 UTC
    using InCollection = std::unordered_set<std::int64_t>;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

// The seconds since 1970 that a rule's time may name, read or written: the range of the calendar
// conversion the rule texts were made with.
inline constexpr std::int64_t kRuleTimeFirstSecond = -43200;      // 1969-12-31 12:00:00 UTC
inline constexpr std::int64_t kRuleTimeLastSecond = 32536850399;  // 3001-01-19 21:59:59 UTC

template <>
struct PropertyType<PT_StringsSet>
{
    using Value = std::u16string;  // the element sought, lower-cased
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
};

template <>
struct PropertyType<PT_IpV4AddressesSet>
{
    using Value = IpV4Network;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
};

template <>
struct PropertyType<PT_IpV6AddressesSet>
{
    using Value = IpV6Network;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
};

template <>
struct PropertyType<PT_DnsResponseTypeSet>
{
    using Value = std::uint32_t;  // DNS resource record type code
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
};

template <>
struct PropertyType<PT_Uuid>
{
    using Value = boost::uuids::uuid;
    using InCollection = UuidSet;
    VQ_RULES_PROPERTY_TYPE_OPERATIONS
    VQ_RULES_PROPERTY_TYPE_IN_OPERATION
};

#undef VQ_RULES_PROPERTY_TYPE_OPERATIONS
#undef VQ_RULES_PROPERTY_TYPE_IN_OPERATION

// The value an IsEmpty comparator holds and prints; also the start of every value conversion.
template <EPropertyType N>
typename PropertyType<N>::Value emptyValue()
{
    return typename PropertyType<N>::Value{};
}

}  // namespace rules

namespace rules
{

// A condition value of type N being converted from rule text. One class per type, so that a
// provider's parseValue overrides of types sharing a representation stay apart.
template <EPropertyType N>
struct PropertyTypeValue
{
    using Type = typename PropertyType<N>::Value;
    Type value = emptyValue<N>();
};

}  // namespace rules
