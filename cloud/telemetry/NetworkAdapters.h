#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct ifaddrs;

namespace machine_data
{

// One active network adapter of the machine.
struct NetworkAdapter
{
    // The hardware address, first byte most significant.
    std::uint64_t hardwareAddress = 0;
    bool eightByteHardwareAddress = false;
    // Raw 16-byte IPv6 unicast addresses, in the order the system lists them.
    std::vector<std::array<std::uint8_t, 16>> ipv6;
    // (address, mask) pairs, both in network byte order, in the order the system lists them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ipv4;
};

// Appends one record per adapter that is up and running and has a hardware address (loopback has none),
// in the order the adapters first appear; true when the system's list could be read.
bool getNetworkAdapters(std::vector<NetworkAdapter>& adapters);
// The same over a given interface address list.
void collectNetworkAdapters(const ifaddrs* list, std::vector<NetworkAdapter>& adapters);

// The bytes of a hardware address (at most the first 8) as one integer, first byte most significant.
std::uint64_t packHardwareAddress(const std::uint8_t* bytes, std::size_t length);

}  // namespace machine_data
