#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corelib
{

// One network adapter as the machine identifier weighs it (24 bytes).
struct AdapterRecord
{
    std::uint8_t address[8];  // the hardware address, zero-filled to 8 bytes
    std::uint32_t addressLength;
    std::uint32_t reserved;
    std::uint32_t kind;      // one of the kinds below
    std::uint32_t physical;  // 1 when the adapter is backed by a device of its own
};
static_assert(sizeof(AdapterRecord) == 24);

inline constexpr std::uint32_t kAdapterOther = 0;
inline constexpr std::uint32_t kAdapterEthernet = 1;
inline constexpr std::uint32_t kAdapterTokenRing = 2;
inline constexpr std::uint32_t kAdapterFddi = 3;
inline constexpr std::uint32_t kAdapterPpp = 4;
inline constexpr std::uint32_t kAdapterLoopback = 5;
inline constexpr std::uint32_t kAdapterSlip = 6;
inline constexpr std::uint32_t kAdapterWireless = 7;

inline constexpr const char16_t* kNilMachineId = u"00000000-0000-0000-0000-000000000000";
// Characters of an identifier, without its terminator.
inline constexpr std::size_t kMachineIdLength = 36;

// The identifier text of one hardware address (the little-endian number of its 8 bytes): a GUID layout from
// 0x100 and bytes 2 to 15 of the MD5 of the address, so it always starts with "0100". Cut to the capacity and
// always terminated; false for a capacity of 0.
bool machineIdFromAddress(char16_t* buffer, std::size_t capacity, std::uint64_t address);

// The adapters the system reports (getifaddrs' link-level addresses, kinds and devices from /sys/class/net).
// sizeInOut holds the records' room in bytes and receives the size used; a room below one record fails
// with runtime error 10, a room below the adapters' with error 8 and the size needed. 0 or -1.
int getAdapterRecords(AdapterRecord* records, std::size_t* sizeInOut);

// The names of the adapters backed by a device of their own (not virtual ones), which Linux shows as a
// "device" link under /sys/class/net/<name>.
std::vector<std::string> getPhysicalAdapterDescriptions(const std::string& classNetFolder = "/sys/class/net");

// The weight of an adapter in the choice of the identifier.
int adapterScore(const AdapterRecord& record, bool preferPhysical) noexcept;

// The identifier of the best of the given adapters: 0, or -1 when there are none. A previous identifier that
// one of the best adapters still gives is kept; otherwise the largest address of the best wins. Every
// adapter with a score adds its address to the list when one is asked for.
int machineIdFromRecords(const AdapterRecord* records, std::size_t count, char16_t* buffer, std::size_t capacity,
                         bool preferPhysical, const char16_t* previous, std::vector<std::uint64_t>* addresses);

// The same over the system's adapters; -1 when there is none or they cannot be read.
int computeMachineId(char16_t* buffer, std::size_t capacity, bool preferPhysical, const char16_t* previous,
                     std::vector<std::uint64_t>* addresses);

// computeMachineId, writing the all-zero identifier when it fails; always 0.
int getMachineId(char16_t* buffer, std::size_t capacity, bool preferPhysical, const char16_t* previous,
                 std::vector<std::uint64_t>* addresses);

}  // namespace corelib
