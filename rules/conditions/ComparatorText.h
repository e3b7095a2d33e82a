#pragma once

#include <string>

#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/PropertyType.h"
#include "rules/providers/PropertyTypeView.h"

namespace rules
{

// A condition value of type N as condition texts write it (describe, print): texts as they are,
// numbers in decimal, "true"/"false", paths in full, hashes in upper-case hexadecimal or "<null>",
// networks with their prefix length, times as "%F %T" UTC with a seven-digit fraction, DNS record
// types by mnemonic, UUIDs in lower case. A time outside the range the calendar conversion
// accepts throws fmt::format_error.
template <EPropertyType N>
std::u16string conditionValueText(const typename PropertyType<N>::Value& value);

// A property value of type N as read from a provider; sets as their elements joined by ", ".
template <EPropertyType N>
std::u16string propertyViewText(const typename PropertyTypeView<N>::Type& view);

#define VQ_RULES_DECLARE_TEXT(N)                                                                                       \
    template <>                                                                                                        \
    std::u16string conditionValueText<N>(const typename PropertyType<N>::Value& value);                                \
    template <>                                                                                                        \
    std::u16string propertyViewText<N>(const typename PropertyTypeView<N>::Type& view);

VQ_RULES_DECLARE_TEXT(PT_String)
VQ_RULES_DECLARE_TEXT(PT_CaseSensitiveString)
VQ_RULES_DECLARE_TEXT(PT_DualString)
VQ_RULES_DECLARE_TEXT(PT_Integer)
VQ_RULES_DECLARE_TEXT(PT_UnsignedInteger)
VQ_RULES_DECLARE_TEXT(PT_Bool)
VQ_RULES_DECLARE_TEXT(PT_Path)
VQ_RULES_DECLARE_TEXT(PT_Hash)
VQ_RULES_DECLARE_TEXT(PT_IpAddressV4)
VQ_RULES_DECLARE_TEXT(PT_IpAddressV6)
VQ_RULES_DECLARE_TEXT(PT_DateTime)
VQ_RULES_DECLARE_TEXT(PT_StringsSet)
VQ_RULES_DECLARE_TEXT(PT_IpV4AddressesSet)
VQ_RULES_DECLARE_TEXT(PT_IpV6AddressesSet)
VQ_RULES_DECLARE_TEXT(PT_DnsResponseTypeSet)
VQ_RULES_DECLARE_TEXT(PT_Uuid)

#undef VQ_RULES_DECLARE_TEXT

}  // namespace rules
