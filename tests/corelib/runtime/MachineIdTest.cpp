/*
 * Checks how a machine identifier is derived from a network adapter's address and which adapter
 * supplies it when there are several. In the choice tests, hand-made records take two routes: idOf
 * turns the expected winner into text, while chosen lets the library pick, and the two texts must
 * agree. The text format is compared with an independent computation in Python, and the adapter
 * listing with what sysfs reports for the running machine, so these parts need /usr/bin/python3
 * and /sys/class/net.
 */
#include "corelib/runtime/MachineId.h"
#include "corelib/pki/HashOracle.h"
#include "corelib/runtime/ErrorNumbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{

// Takes the address as it is usually printed and stores its lowest `length` bytes, so 0x0102 with
// length 2 becomes 01 02. A length above 8 would shift a 64-bit number too far.
corelib::AdapterRecord adapter(std::uint64_t address, std::uint32_t kind, std::uint32_t physical = 0,
                               std::uint32_t length = 6)
{
    // The zeroing matters: littleEndian reads eight bytes even when the address has six.
    corelib::AdapterRecord record{};
    // The address as written on the wire: first byte first.
    for (std::uint32_t i = 0; i < length; ++i)
        record.address[i] = static_cast<std::uint8_t>(address >> (8 * (length - 1 - i)));
    record.addressLength = length;
    record.kind = kind;
    record.physical = physical;
    return record;
}

// Reads the first byte as the least significant, the number form the identifier is computed from:
// 0A 00 00 00 00 01 gives 0x01000000000A.
std::uint64_t littleEndian(const corelib::AdapterRecord& record)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | record.address[i];
    return value;
}

// Enough for identifiers, which are plain ASCII; wider characters would be cut to their low byte.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::string idOf(const corelib::AdapterRecord& record)
{
    char16_t buffer[48];
    corelib::machineIdFromAddress(buffer, 48, littleEndian(record));
    return narrow(buffer);
}

// The word "failed" cannot be mistaken for an identifier, so a refusal can be compared like any
// other result.
std::string chosen(const std::vector<corelib::AdapterRecord>& records, bool preferPhysical = false,
                   const char16_t* previous = nullptr)
{
    char16_t buffer[48] = {};
    if (corelib::machineIdFromRecords(records.data(), records.size(), buffer, 48, preferPhysical, previous, nullptr) !=
        0)
        return "failed";
    return narrow(buffer);
}

// The script packs the address as eight little-endian bytes, hashes them and replaces the first
// two digest bytes with the fixed text 0100. Groups of 8, 4, 4, 4 and 12 digits with four dashes
// make 36 characters.
TEST(RuntimeMachineId, TextEqualsPythonsMd5OfTheAddress)
{
    const std::uint64_t address = 0x0000665544332211ull;
    const std::string script =
        "import hashlib, struct\n"
        "d = hashlib.md5(struct.pack(\"<Q\", 0x665544332211)).digest()\n"
        "print(\"%04X\" % 0x100 + d[2:4].hex().upper() + \"-\" + d[4:6].hex().upper() + \"-\" +"
        " d[6:8].hex().upper() + \"-\" + d[8:10].hex().upper() + \"-\" + d[10:16].hex().upper())\n";
    std::string expected = corelib_test::runCommand("/usr/bin/python3 -c '" + script + "'");
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    // Also stops the test here when Python could not be run and printed nothing.
    ASSERT_EQ(expected.size(), corelib::kMachineIdLength);
    char16_t buffer[48];
    ASSERT_TRUE(corelib::machineIdFromAddress(buffer, 48, address));
    EXPECT_EQ(narrow(buffer), expected);
    EXPECT_EQ(narrow(buffer).substr(0, 4), "0100");
    // Cut to the room, always terminated.
    char16_t small[9];
    ASSERT_TRUE(corelib::machineIdFromAddress(small, 9, address));
    EXPECT_EQ(narrow(small), expected.substr(0, 8));
    EXPECT_FALSE(corelib::machineIdFromAddress(small, 0, address));
}

// Kind and address pull in different directions in several of these pairs, so that a pass shows
// which of them decides.
TEST(RuntimeMachineId, ChoiceOfTheAdapter)
{
    using namespace corelib;
    // In wire order this address is the larger one; read as little-endian it is 0x01000000000A
    // against 0x020000000001, so comparing the wrong way round would pick the wrong adapter.
    const auto ethernetLow = adapter(0x0A0000000001ull, kAdapterEthernet);
    const auto ethernetHigh = adapter(0x010000000002ull, kAdapterEthernet);  // larger as a little-endian number
    ASSERT_GT(littleEndian(ethernetHigh), littleEndian(ethernetLow));
    EXPECT_EQ(chosen({ethernetLow, ethernetHigh}), idOf(ethernetHigh));
    EXPECT_EQ(chosen({ethernetHigh, ethernetLow}), idOf(ethernetHigh));

    // Ethernet normally outranks wireless, but adapters with these two address beginnings lose to
    // it.
    const auto virtualEthernet = adapter(0x005056000001ull, kAdapterEthernet);
    const auto otherVirtual = adapter(0x000C29000001ull, kAdapterEthernet);
    const auto wireless = adapter(0x0A0000000003ull, kAdapterWireless);
    EXPECT_EQ(chosen({virtualEthernet, wireless}), idOf(wireless));
    EXPECT_EQ(chosen({otherVirtual, wireless}), idOf(wireless));

    // The physical adapter has the smaller little-endian number, 0x04000000000A against
    // 0xFF000000000A, so it can win only through preferPhysical; without that flag the address
    // decides.
    const auto physicalWireless = adapter(0x0A0000000004ull, kAdapterWireless, 1);
    const auto plainWireless = adapter(0x0A00000000FFull, kAdapterWireless, 0);
    const auto plainEthernet = adapter(0x0A0000000005ull, kAdapterEthernet, 0);
    EXPECT_EQ(chosen({plainWireless, physicalWireless}, true), idOf(physicalWireless));
    EXPECT_EQ(chosen({plainWireless, physicalWireless}, false), idOf(plainWireless));
    EXPECT_EQ(chosen({physicalWireless, plainEthernet}, true), idOf(plainEthernet));

    // A previous identifier of one of the best adapters is kept, whatever the others' addresses.
    char16_t previous[48];
    machineIdFromAddress(previous, 48, littleEndian(ethernetLow));
    EXPECT_EQ(chosen({ethernetLow, ethernetHigh}, false, previous), idOf(ethernetLow));
    // Wireless is not among the best once an Ethernet adapter is present, so its earlier
    // identifier does not hold. Ethernet wins here although its little-endian number is the
    // smaller one.
    machineIdFromAddress(previous, 48, littleEndian(wireless));
    EXPECT_EQ(chosen({wireless, ethernetHigh}, false, previous), idOf(ethernetHigh));

    // Broadcast and placeholder addresses are skipped; short addresses score lowest.
    const auto broadcast = adapter(0xFFFFFFFFFFFFull, kAdapterEthernet);
    EXPECT_EQ(chosen({broadcast, ethernetLow}), idOf(ethernetLow));
    // With nothing but a skipped address the call still succeeds, and gives the identifier of
    // address zero.
    EXPECT_EQ(chosen({broadcast}), idOf(adapter(0, kAdapterEthernet)));
    EXPECT_EQ(adapterScore(adapter(0x0102, kAdapterEthernet, 0, 2), false), 1);
    EXPECT_EQ(adapterScore(adapter(0x0A0000000001ull, kAdapterLoopback), true), 2);
    EXPECT_EQ(chosen({}), "failed");

    // The address list receives all three adapters, not just the winner.
    std::vector<std::uint64_t> addresses;
    char16_t buffer[48];
    const std::vector<AdapterRecord> records = {ethernetLow, virtualEthernet, wireless};
    ASSERT_EQ(machineIdFromRecords(records.data(), records.size(), buffer, 48, false, nullptr, &addresses), 0);
    EXPECT_EQ(addresses.size(), 3u);
}

TEST(RuntimeMachineId, SystemAdaptersMatchSysfs)
{
    // The loopback adapter and every other link-level adapter the kernel lists.
    std::set<std::string> sysfsAddresses;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net"))
    {
        std::ifstream file(entry.path() / "address");
        std::string text;
        if (std::getline(file, text) && !text.empty())
            sysfsAddresses.insert(text);
    }
    ASSERT_FALSE(sysfsAddresses.empty());

    // The size goes in as the room in bytes and comes back as the bytes needed or used. One record
    // may be enough on a machine with loopback alone, so both outcomes are accepted.
    std::size_t size = sizeof(corelib::AdapterRecord);
    corelib::AdapterRecord one[1];
    if (corelib::getAdapterRecords(one, &size) != 0)
    {
        EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorBufferTooSmall);
        EXPECT_GT(size, sizeof(corelib::AdapterRecord));
    }
    // Four spare records leave room for adapters that appear between the two calls.
    std::vector<corelib::AdapterRecord> records(size / sizeof(corelib::AdapterRecord) + 4);
    size = records.size() * sizeof(corelib::AdapterRecord);
    ASSERT_EQ(corelib::getAdapterRecords(records.data(), &size), 0);
    records.resize(size / sizeof(corelib::AdapterRecord));
    bool loopback = false;
    for (const auto& record : records)
    {
        std::string text;
        for (std::uint32_t i = 0; i < record.addressLength; ++i)
        {
            // Exactly enough for a colon, two digits and the terminator; sysfs writes addresses in
            // the same lower-case form.
            char hex[4];
            std::snprintf(hex, sizeof hex, i ? ":%02x" : "%02x", record.address[i]);
            text += hex;
        }
        if (record.addressLength > 0)
        {
            EXPECT_TRUE(sysfsAddresses.count(text)) << text;
        }
        loopback = loopback || record.kind == corelib::kAdapterLoopback;
    }
    EXPECT_TRUE(loopback);

    // Less than one whole record is an invalid argument, not a buffer that is merely too small.
    size = 10;
    EXPECT_EQ(corelib::getAdapterRecords(records.data(), &size), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);

    char16_t id[48];
    EXPECT_EQ(corelib::getMachineId(id, 48, false, nullptr, nullptr), 0);
    EXPECT_EQ(narrow(id).size(), corelib::kMachineIdLength);
}

}  // namespace
