/*
 * Expands a prefix length into a 16-byte mask and derives the network from it.
 */
#include "rules/conditions/IpV6Network.h"

namespace rules
{

IpV6Network IpV6Network::fromAddress(const IpV6AddressBytes& address, unsigned prefixLength) noexcept
{
    if (prefixLength > 128)
        prefixLength = 128;
    IpV6Network value;
    const unsigned fullBytes = prefixLength / 8;
    for (unsigned i = 0; i < fullBytes; ++i)
        value.mask[i] = 0xFF;
    // Prefix 128 fills all 16 bytes, so index 16 must not be written. Prefix 20 fills two bytes,
    // then 0xFF00 >> 4 = 0x0FF0 is cut to 0xF0.
    if (fullBytes < value.mask.size())
        value.mask[fullBytes] = static_cast<std::uint8_t>(0xFF00u >> (prefixLength % 8));
    for (std::size_t i = 0; i < value.mask.size(); ++i)
        value.network[i] = address[i] & value.mask[i];
    value.address = address;
    return value;
}

}  // namespace rules
