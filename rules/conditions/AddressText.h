#pragma once

#include <cstdint>
#include <string>

#include "rules/conditions/IpV4Network.h"
#include "rules/conditions/IpV6Network.h"

namespace rules
{

// Text forms of address values in condition texts, explanations and SQL.

// Dotted decimal text of an IPv4 address in network byte order.
std::u16string ipV4AddressText(std::uint32_t address);
// The standard text of an IPv6 address (the inet_ntop form).
std::u16string ipV6AddressText(const IpV6AddressBytes& address);

// Prefix length counted from a mask: IPv4 the leading one bits in host order; IPv6 8 for every
// leading 0xFF byte plus the leading one bits of the first byte that is not 0xFF.
unsigned ipV4PrefixLength(std::uint32_t mask) noexcept;
unsigned ipV6PrefixLength(const IpV6AddressBytes& mask) noexcept;

// The address as written (asWritten) or the network, followed by "/" and the prefix length that the
// mask gives when withPrefix. Condition texts use the network with prefix; SQL the address as written
// without prefix.
std::u16string networkText(const IpV4Network& network, bool withPrefix, bool asWritten);
std::u16string networkText(const IpV6Network& network, bool withPrefix, bool asWritten);

}  // namespace rules
