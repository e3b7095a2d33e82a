/*
 * Turns an address text and a prefix length into the network values that the address tests hand to
 * the comparators.
 */
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>

#include "rules/conditions/IpV4Network.h"
#include "rules/conditions/IpV6Network.h"

namespace sqltest
{

// The network of an address text and prefix length, as a rule's condition holds it.
inline rules::IpV4Network ipV4Network(const char* text, unsigned prefixLength)
{
    rules::IpV4Network value;
    ::inet_pton(AF_INET, text, &value.address);
    value.prefixLength = prefixLength;
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix 8 gives
    // 0xFF000000, put into network byte order like the address.
    value.mask = htonl(prefixLength == 0 ? 0u : 0xFFFFFFFFu << (32 - prefixLength));
    value.network = value.address & value.mask;
    return value;
}

inline rules::IpV6Network ipV6Network(const char* text, unsigned prefixLength)
{
    rules::IpV6Network value;
    ::inet_pton(AF_INET6, text, value.address.data());
    for (unsigned i = 0; i < 16; ++i)
    {
        // Prefix 65 leaves one bit for byte 8, hence mask 0x80; comparing first keeps the unsigned
        // subtraction from wrapping.
        const unsigned bits = prefixLength > i * 8 ? std::min(8u, prefixLength - i * 8) : 0;
        value.mask[i] = static_cast<std::uint8_t>(bits == 0 ? 0 : 0xFF << (8 - bits));
        value.network[i] = value.address[i] & value.mask[i];
    }
    return value;
}

}  // namespace sqltest
