/*
 * Turns the system's flat list of interface addresses into one record per network adapter. The
 * list has a separate item for each address, so items are first grouped by interface name and the
 * finished groups are then filtered. Keeping the grouping apart from the system call lets it run
 * over any given list.
 */
#include "cloud/telemetry/NetworkAdapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace machine_data
{

namespace
{

struct AdapterEntry
{
    std::string name;
    bool hasHardwareAddress = false;
    NetworkAdapter adapter;
};

// Finds the group of this name or appends an empty one, which keeps the adapters in order of first
// appearance. The returned reference holds only until the next call, since push_back may move the
// entries.
AdapterEntry& adapterEntryFor(std::vector<AdapterEntry>& entries, const char* name)
{
    for (AdapterEntry& entry : entries)
        if (entry.name == name)
            return entry;
    entries.push_back(AdapterEntry{name, false, {}});
    return entries.back();
}

}  // namespace

std::uint64_t packHardwareAddress(const std::uint8_t* bytes, std::size_t length)
{
    std::uint64_t value = 0;
    // Each step shifts the earlier bytes up and adds the next one below: 0x02, 0x42, 0xAC gives
    // 0x02, then 0x0242, then 0x0242AC. The limit of 8 is what fits into 64 bits.
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 8); ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void collectNetworkAdapters(const ifaddrs* list, std::vector<NetworkAdapter>& adapters)
{
    std::vector<AdapterEntry> entries;
    for (const ifaddrs* item = list; item; item = item->ifa_next)
    {
        // The system may list an interface without an address, and the family is read through that
        // pointer below.
        if (!item->ifa_name || !item->ifa_addr)
            continue;
        if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_RUNNING) == 0 ||
            (item->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        AdapterEntry& entry = adapterEntryFor(entries, item->ifa_name);
        switch (item->ifa_addr->sa_family)
        {
        case AF_PACKET: {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
            if (link->sll_halen == 0)
                break;
            entry.hasHardwareAddress = true;
            entry.adapter.hardwareAddress = packHardwareAddress(link->sll_addr, link->sll_halen);
            // The packed number alone cannot tell a six-byte address from an eight-byte one that
            // starts with two zero bytes, so the length is kept beside it.
            entry.adapter.eightByteHardwareAddress = link->sll_halen == 8;
            break;
        }
        case AF_INET: {
            std::uint32_t address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
            // Stays 0 when the item has no IPv4 mask.
            std::uint32_t mask = 0;
            if (item->ifa_netmask && item->ifa_netmask->sa_family == AF_INET)
                mask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr;
            entry.adapter.ipv4.emplace_back(address, mask);
            break;
        }
        case AF_INET6: {
            std::array<std::uint8_t, 16> bytes{};
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_addr, 16);
            entry.adapter.ipv6.push_back(bytes);
            break;
        }
        default:
            break;
        }
    }
    // Filtering waits until the whole list is read, because an adapter's IP items may come before
    // the item that holds its hardware address.
    for (AdapterEntry& entry : entries)
        if (entry.hasHardwareAddress)
            adapters.push_back(std::move(entry.adapter));
}

bool getNetworkAdapters(std::vector<NetworkAdapter>& adapters)
{
    ifaddrs* list = nullptr;
    // On failure there is no list to free, and the caller's vector is unchanged.
    if (::getifaddrs(&list) != 0)
        return false;
    collectNetworkAdapters(list, adapters);
    ::freeifaddrs(list);
    return true;
}

}  // namespace machine_data
