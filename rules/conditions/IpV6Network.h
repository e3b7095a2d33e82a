#pragma once

#include <array>
#include <cstdint>

namespace rules
{

using IpV6AddressBytes = std::array<std::uint8_t, 16>;

// An IPv6 address with a prefix length, as a rule writes it; the prefix length is carried by the
// mask alone. Only network and mask take part in matching and equality.
struct IpV6Network
{
    IpV6AddressBytes network{};  // address AND mask, byte by byte
    IpV6AddressBytes mask{};
    IpV6AddressBytes address{};  // as written

    // Builds the value from an address and a prefix length (above 128 counts as 128).
    static IpV6Network fromAddress(const IpV6AddressBytes& address, unsigned prefixLength) noexcept;

    bool contains(const IpV6AddressBytes& candidate) const noexcept
    {
        for (std::size_t i = 0; i < candidate.size(); ++i)
        {
            if ((candidate[i] & mask[i]) != network[i])
                return false;
        }
        return true;
    }
    bool sameNetwork(const IpV6Network& other) const noexcept { return network == other.network && mask == other.mask; }
};

}  // namespace rules
