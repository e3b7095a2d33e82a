/*
 * Derives a GUID-shaped machine identifier from the hardware address of a network adapter. Control
 * runs from getMachineId through computeMachineId, which has getAdapterRecords fill an array that
 * grows until it fits, to machineIdFromRecords, which scores the adapters, picks one address among
 * the best and hashes it with machineIdFromAddress. Failures travel as -1, and the last error
 * number tells computeMachineId whether a larger array would help.
 */
#include "corelib/runtime/MachineId.h"

#include "corelib/pki/hash/Md5Context.h"
#include "corelib/runtime/ErrorNumbers.h"

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace corelib
{

namespace
{

// Goes from the last byte down so that address[0] ends in the lowest eight bits: 00 0C 29 01 02 03
// gives 0x030201290C00. The search for the largest address therefore weighs the last bytes first.
std::uint64_t addressNumber(const AdapterRecord& record) noexcept
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | record.address[i];
    return value;
}

bool pathExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

std::uint32_t adapterKind(unsigned short hardwareType, const std::string& name)
{
    switch (hardwareType)
    {
    case ARPHRD_ETHER:
        // Wireless adapters show as Ethernet frames; the wireless stack marks them in sysfs.
        if (pathExists("/sys/class/net/" + name + "/wireless") || pathExists("/sys/class/net/" + name + "/phy80211"))
            return kAdapterWireless;
        return kAdapterEthernet;
    case ARPHRD_IEEE802_TR:
        return kAdapterTokenRing;
    case ARPHRD_FDDI:
        return kAdapterFddi;
    case ARPHRD_PPP:
        return kAdapterPpp;
    case ARPHRD_LOOPBACK:
        return kAdapterLoopback;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
        return kAdapterSlip;
    // Adapters that hand out raw 802.11 frames, as in monitor mode, report these types in place of
    // ARPHRD_ETHER and need no look at sysfs.
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return kAdapterWireless;
    default:
        return kAdapterOther;
    }
}

// Needs a capacity of at least 1, as the terminator is written even when no character fits. A
// capacity of 5 takes four characters and the terminator.
void copyBounded(char16_t* buffer, std::size_t capacity, const char16_t* text)
{
    std::size_t i = 0;
    for (; i + 1 < capacity && text[i] != 0; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
}

// Case counts, so a previous identifier written with lower-case hex letters does not match.
bool sameText(const char16_t* a, const char16_t* b)
{
    std::size_t i = 0;
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (a[i] != b[i])
            return false;
    // At least one text has ended here, so this is true only when both end together; a mere prefix
    // is not a match.
    return a[i] == b[i];
}

}  // namespace

bool machineIdFromAddress(char16_t* buffer, std::size_t capacity, std::uint64_t address)
{
    if (buffer == nullptr || capacity == 0)
        return false;
    std::uint8_t bytes[8];
    // Undoes addressNumber: the hash covers the address bytes in their stored order with the zero
    // filling, whatever the byte order of the host.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(address >> (8 * i));
    Md5Context md5;
    md5.init();
    md5.update(bytes, sizeof bytes);
    std::uint8_t d[16];
    md5.finish(d, sizeof d);
    char text[kMachineIdLength + 1];
    std::snprintf(text, sizeof text, "%04X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", 0x100u, d[2],
                  d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
    char16_t wide[kMachineIdLength + 1];
    // Runs through index 36 so that the terminator is widened too; copyBounded stops at it.
    for (std::size_t i = 0; i <= kMachineIdLength; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    copyBounded(buffer, capacity, wide);
    return true;
}

std::vector<std::string> getPhysicalAdapterDescriptions(const std::string& classNetFolder)
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    try
    {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        {
            // getifaddrs lists an interface once per address, and possibly with no address at all;
            // the AF_PACKET entry is the one that stands for the link itself.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_name == nullptr)
                continue;
            const std::string name = entry->ifa_name;
            if (pathExists(classNetFolder + "/" + name + "/device") &&
                std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory gives an empty list, not a partial one, and control still reaches
        // freeifaddrs.
        names.clear();
    }
    ::freeifaddrs(list);
    return names;
}

int getAdapterRecords(AdapterRecord* records, std::size_t* sizeInOut)
{
    // Even a pure size query has to announce room for one record; with that room and null records
    // it gets the needed size below.
    if (sizeInOut == nullptr || *sizeInOut < sizeof(AdapterRecord))
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    int result = 0;
    try
    {
        // Counts with the same filter as the filling loop and over the same list, so the records
        // written cannot exceed the room checked here.
        std::size_t count = 0;
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
            if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET)
                ++count;
        if (*sizeInOut < count * sizeof(AdapterRecord) || records == nullptr)
        {
            *sizeInOut = count * sizeof(AdapterRecord);
            setLastErrorNumber(kErrorBufferTooSmall);
            result = -1;
        }
        else
        {
            const std::vector<std::string> physical = getPhysicalAdapterDescriptions();
            std::size_t filled = 0;
            for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
            {
                if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
                    continue;
                const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
                AdapterRecord& record = records[filled++];
                // Clears the bytes behind a short address, which addressNumber reads whatever
                // addressLength says.
                std::memset(&record, 0, sizeof record);
                // The reported length can exceed the eight bytes that sll_addr holds; a longer
                // address is cut to its first eight.
                const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof record.address);
                std::memcpy(record.address, link->sll_addr, length);
                record.addressLength = static_cast<std::uint32_t>(length);
                const std::string name = entry->ifa_name != nullptr ? entry->ifa_name : "";
                record.kind = adapterKind(link->sll_hatype, name);
                record.physical = std::find(physical.begin(), physical.end(), name) != physical.end() ? 1 : 0;
            }
            *sizeInOut = filled * sizeof(AdapterRecord);
        }
    }
    catch (const std::bad_alloc&)
    {
        setLastErrorNumber(kErrorOutOfMemory);
        result = -1;
    }
    ::freeifaddrs(list);
    return result;
}

int adapterScore(const AdapterRecord& record, bool preferPhysical) noexcept
{
    const std::uint8_t* a = record.address;
    // Decided before kind and device are looked at: these adapters get 1, below the 2 that the
    // rest start from, so one of them is chosen only when nothing else is present.
    if (record.addressLength <= 2 || (a[0] == 0x00 && a[1] == 0x50 && a[2] == 0x56) ||
        (a[0] == 0x00 && a[1] == 0x0C && a[2] == 0x29))
        return 1;
    // The steps of two keep the physical bonus from lifting one kind over another: a physical
    // wireless adapter reaches 5, still below an Ethernet one without a device at 6.
    int score = record.kind == kAdapterEthernet ? 6 : record.kind == kAdapterWireless ? 4 : 2;
    if (preferPhysical && record.physical != 0)
        ++score;
    return score;
}

int machineIdFromRecords(const AdapterRecord* records, std::size_t count, char16_t* buffer, std::size_t capacity,
                         bool preferPhysical, const char16_t* previous, std::vector<std::uint64_t>* addresses)
{
    if (count == 0 || records == nullptr)
        return -1;
    int best = 0;
    std::vector<const AdapterRecord*> bestRecords;
    try
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const int score = adapterScore(records[i], preferPhysical);
            // A higher score discards the ties gathered so far: scores 2, 6, 4, 6 leave the second
            // and fourth records.
            if (score > best)
            {
                best = score;
                bestRecords.clear();
            }
            if (score == best)
                bestRecords.push_back(&records[i]);
            // Addresses are appended without clearing the list, for adapters that lose the choice
            // as well.
            if (addresses != nullptr && score > 0)
                addresses->push_back(addressNumber(records[i]));
        }
    }
    catch (const std::bad_alloc&)
    {
        setLastErrorNumber(kErrorOutOfMemory);
        return -1;
    }
    constexpr std::uint64_t kBroadcast = 0xFFFFFFFFFFFFull;
    constexpr std::uint64_t kPlaceholder = 0xEEEEEEEEEEEEull;
    // Stays 0 when all the best records are skipped below; the identifier is then the hash of
    // address 0, and adapters with a lower score are not tried.
    std::uint64_t largest = 0;
    for (const AdapterRecord* record : bestRecords)
    {
        const std::uint64_t address = addressNumber(*record);
        if (address == kBroadcast || address == kPlaceholder)
            continue;
        // The hash cannot be turned back into an address, so each candidate is hashed and compared
        // as text. A match returns at once, which keeps the identifier stable when an equally
        // scored adapter with a larger address is added.
        if (previous != nullptr)
        {
            char16_t candidate[kMachineIdLength + 1];
            machineIdFromAddress(candidate, sizeof candidate / sizeof candidate[0], address);
            if (sameText(candidate, previous))
            {
                copyBounded(buffer, capacity, candidate);
                return 0;
            }
        }
        largest = std::max(largest, address);
    }
    machineIdFromAddress(buffer, capacity, largest);
    return 0;
}

int computeMachineId(char16_t* buffer, std::size_t capacity, bool preferPhysical, const char16_t* previous,
                     std::vector<std::uint64_t>* addresses)
{
    std::vector<AdapterRecord> records(4);
    std::size_t size = records.size() * sizeof(AdapterRecord);
    // Adapters may appear between two calls, so the size is not trusted to fit the next time: each
    // round grows the array to the size just reported. Other errors end the loop.
    while (getAdapterRecords(records.data(), &size) != 0)
    {
        if (lastErrorNumber() != kErrorBufferTooSmall)
            return -1;
        try
        {
            // Rounds up to whole records: five adapters report 120 bytes, and (120 + 23) / 24
            // gives 5.
            records.resize((size + sizeof(AdapterRecord) - 1) / sizeof(AdapterRecord));
        }
        catch (const std::bad_alloc&)
        {
            setLastErrorNumber(kErrorOutOfMemory);
            return -1;
        }
        size = records.size() * sizeof(AdapterRecord);
    }
    // After success size is the bytes filled, not the room: two adapters in the array of four give
    // a count of 2, and the unused records are not scored.
    return machineIdFromRecords(records.data(), size / sizeof(AdapterRecord), buffer, capacity, preferPhysical,
                                previous, addresses);
}

int getMachineId(char16_t* buffer, std::size_t capacity, bool preferPhysical, const char16_t* previous,
                 std::vector<std::uint64_t>* addresses)
{
    // Failure shows only in the text, and the previous identifier is not used as a fallback.
    if (computeMachineId(buffer, capacity, preferPhysical, previous, addresses) != 0 && buffer != nullptr &&
        capacity > 0)
        copyBounded(buffer, capacity, kNilMachineId);
    return 0;
}

}  // namespace corelib
