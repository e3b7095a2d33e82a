#pragma once

#include <cstdint>

namespace rules
{

// An IPv4 address with a prefix length, as a rule writes it. Only network and mask take part in
// matching and equality; the address as written serves the SQL form.
struct IpV4Network
{
    std::uint32_t network = 0;       // address AND mask, network byte order
    std::uint32_t mask = 0;          // network byte order
    std::uint32_t address = 0;       // as written, network byte order
    std::uint32_t prefixLength = 0;  // 0-32

    // Builds the value from an address (network byte order) and a prefix length (above 32 counts as 32).
    static IpV4Network fromAddress(std::uint32_t address, unsigned prefixLength) noexcept;

    // The address (network byte order) lies in this network.
    bool contains(std::uint32_t address) const noexcept { return (address & mask) == network; }
    bool sameNetwork(const IpV4Network& other) const noexcept { return network == other.network && mask == other.mask; }
};

}  // namespace rules
