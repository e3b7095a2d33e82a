/*
 * Precomputes mask and network so that matching an address takes one AND and one comparison.
 */
#include "rules/conditions/IpV4Network.h"

#include <arpa/inet.h>

namespace rules
{

IpV4Network IpV4Network::fromAddress(std::uint32_t address, unsigned prefixLength) noexcept
{
    if (prefixLength > 32)
        prefixLength = 32;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0, whose empty mask
    // matches every address. Prefix 24 gives 0xFFFFFF00.
    const std::uint32_t hostMask = prefixLength == 0 ? 0u : 0xFFFFFFFFu << (32 - prefixLength);
    IpV4Network value;
    value.mask = htonl(hostMask);
    value.network = address & value.mask;
    value.address = address;
    value.prefixLength = prefixLength;
    return value;
}

}  // namespace rules
