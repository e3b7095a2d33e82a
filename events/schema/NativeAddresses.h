#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace bundle
{

// Addresses in the forms the agents' operating systems hand them over: MAC and IPv4 addresses packed
// into integers with the first octet in the lowest-order byte, IPv6 addresses as two big-endian
// halves, and address families numbered by each operating system.
class NativeAddresses
{
public:
    // Operating-system families of MachineDataRecord.osFamilyId.
    static constexpr std::uint32_t kWindows = 0;
    static constexpr std::uint32_t kOsx = 1;
    static constexpr std::uint32_t kLinux = 2;
    static constexpr std::uint32_t kAny = 3;

    // Octets in order, two upper-case hex digits each, joined by "-": 6 octets, or 8 with eui64.
    static std::string macText(std::uint64_t value, bool eui64);

    // MachineDataRecord.IN_ADDR: octet i is (addr >> 8*i) & 0xFF.
    static std::array<std::uint8_t, 4> inAddr(std::uint32_t addr);

    // MachineDataRecord.IN6_ADDR: `high` gives bytes 0..7 and `low` bytes 8..15, both big-endian.
    static std::array<std::uint8_t, 16> in6Addr(std::uint64_t high, std::uint64_t low);

    // The bundle family (1 IPv4, 2 IPv6) of a deprecated native address family, by the operating
    // system a MachineDataRecord announced; nullopt for an unknown family, for "Any" and before any
    // MachineDataRecord was read.
    static std::optional<std::uint8_t> bundleFamily(std::optional<std::uint32_t> osFamily, std::uint32_t nativeFamily);
};

}  // namespace bundle
