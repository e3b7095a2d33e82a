#pragma once

#include <cstdint>

namespace rules
{

// The type of a rule component's property. It chooses the value view a provider hands out, the
// conversion of a rule's value text and the comparator family. The numbers are stored and sent.
enum EPropertyType : std::uint8_t
{
    PT_String = 0,               // text, lower-cased on both sides
    PT_CaseSensitiveString = 1,  // text as written
    PT_DualString = 2,           // text compared as written or lower-cased, as the event supplies it
    PT_Integer = 3,
    PT_UnsignedInteger = 4,
    PT_Bool = 5,
    PT_Path = 6,
    PT_Hash = 7,
    PT_IpAddressV4 = 8,
    PT_IpAddressV6 = 9,
    PT_DateTime = 10,  // 100 ns ticks since 1970-01-01 00:00:00 UTC
    PT_StringsSet = 11,
    PT_IpV4AddressesSet = 12,
    PT_IpV6AddressesSet = 13,
    PT_DnsResponseTypeSet = 14,
    PT_Uuid = 15,
};

inline constexpr unsigned kPropertyTypeCount = 16;

}  // namespace rules
