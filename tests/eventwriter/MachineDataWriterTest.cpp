/*
 * Drives the machine data writer against a database and compares the resulting rows, trigger
 * counts and in-memory groups model with what a report should leave behind. A typical test stores
 * a full report through one writer, empties the write counter, then sends a variation through a
 * new writer, which has to learn the stored state from the database before it can tell what
 * changed. The closing test needs no database and checks the conversions between address values
 * and their text.
 */
#include "eventwriter/MachineDataWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "delayed/DelayedWritersDb.h"
#include "eventwriter/SqlWriterRetry.h"
#include "support/FakeGroupsManager.h"

using events::MachineDataEvent;
using events::MachineInfo;
using events::NetworkInterfaceInfo;

namespace
{

// 2026-12-01 10:00:00 UTC.
constexpr std::int64_t kMachineDataFirstSeen = 17961192000000000;

// Agents hand IPv4 addresses over with the first octet in the lowest-order byte.
constexpr std::uint32_t kAddress192_168_1_10 = 0x0A01A8C0;
// Read from the lowest byte up: 0x0A is 10, then 0, 0 and 0x05, which gives 10.0.0.5.
constexpr std::uint32_t kAddress10_0_0_5 = 0x0500000A;
constexpr std::uint32_t kAddress172_16_0_1 = 0x010010AC;
constexpr std::uint32_t kMask255_255_255_0 = 0x00FFFFFF;
constexpr std::uint32_t kMask255_0_0_0 = 0x000000FF;

// fe80::1 and 2001:db8::8a2e:370:7334.
constexpr std::array<std::uint8_t, 16> kLinkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr std::array<std::uint8_t, 16> kDocumentation{0x20, 0x01, 0x0d, 0xb8, 0,    0,    0,    0,
                                                      0,    0,    0x8a, 0x2e, 0x03, 0x70, 0x73, 0x34};

// The lowest byte is printed first: the log shows this value as 11-22-33-44-55-66, while the mac
// column holds it as the decimal 112516402455057.
constexpr std::uint64_t kMacFirst = 0x665544332211;
// Eight bytes, with bit 63 set by the top byte 0x88, so a signed conversion on the way to the
// database would turn it negative.
constexpr std::uint64_t kMacSecond = 0x8877665544332211;

// Prepares client 10 and a set of counting triggers for each test. The writers of one test share
// the retry object and the groups manager, so what one writer leaves in the database or the model
// is seen by the next.
class MachineDataWriterTest : public vqtest::DelayedWritersDb
{
protected:
    MachineDataWriterTest()
    {
        // The writer is tested on a client that already exists: the trigger on clients counts
        // updates only, and the report's data goes into this row.
        database.query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'pc10', 0)");
        database.query("INSERT INTO clients (client_id) VALUES (10)");
        // Every row the writer changes is counted by kind, so that a test can tell what was written.
        database.query("CREATE TABLE machine_data_writes (kind VARCHAR(32) NOT NULL)");
        // Each row is a table, the statement kind that fires the trigger, and the label it
        // records. Triggers run per row, so one DELETE that removes two addresses counts as two.
        const char* triggers[][3] = {
            {"clients", "UPDATE", "clients"},       {"os_descriptions", "INSERT", "os_text"},
            {"interfaces", "INSERT", "interface+"}, {"interfaces", "DELETE", "interface-"},
            {"ipv4_addresses", "INSERT", "ipv4+"},  {"ipv4_addresses", "DELETE", "ipv4-"},
            {"ipv6_addresses", "INSERT", "ipv6+"},  {"ipv6_addresses", "DELETE", "ipv6-"},
        };
        // Only serves to give the triggers distinct names.
        int number = 0;
        for (const auto& trigger : triggers)
            database.query(std::string("CREATE TRIGGER machine_data_count_") + std::to_string(number++) + " AFTER " +
                           trigger[1] + " ON " + trigger[0] +
                           " FOR EACH ROW INSERT INTO machine_data_writes VALUES ('" + trigger[2] + "')");
    }

    // Returns a new writer for client 10. Tests call it again for a second report so that the
    // comparison is made with the stored rows and not with something the first writer still
    // remembers.
    eventwriter::MachineDataWriter makeWriter() { return eventwriter::MachineDataWriter(retry, &groupsManager, 10); }

    // Builds the baseline report that the tests store first and then alter. It fills the OS data,
    // two interfaces and all the versions, so a change to a single field can be traced to the
    // writes it causes.
    static MachineDataEvent fullReport()
    {
        MachineDataEvent event(utils::TimePoint{});
        MachineInfo info;
        info.osFamily = 0;
        info.osArchitecture = 9;
        info.isServer = true;
        info.osName = "Windows Server 2022 Datacenter";
        info.osVersion = "10.0.20348";
        NetworkInterfaceInfo first;
        first.macAddress = {kMacFirst, false};
        first.ipv4Addresses = {{kAddress192_168_1_10, kMask255_255_255_0}, {kAddress10_0_0_5, kMask255_0_0_0}};
        first.ipv6Addresses = {kLinkLocal};
        NetworkInterfaceInfo second;
        second.macAddress = {kMacSecond, true};
        // The link-local address is also on the first interface. Address sets belong to their
        // interface, so the same address has to be stored once under each.
        second.ipv6Addresses = {kDocumentation, kLinkLocal};
        info.interfaces = {first, second};
        event.machineInfo = info;
        // The first three parts go to the major, minor and build columns. The fourth is 0, so the
        // value read back can equal the whole array.
        event.endpointVersion = {3, 2, 1, 0};
        event.hipsVersionUser = 5;
        event.hipsVersionKernel = 6;
        event.hipsFirstSeen = utils::TimePoint(utils::Ticks(kMachineDataFirstSeen));
        event.scannerVersion = 7;
        return event;
    }

    // "kind count" pairs of the rows changed since the last call, in kind order.
    std::string takeWrites()
    {
        // Columns are joined by tabs and rows by newlines, and no rows give an empty string, which
        // is how the tests recognise that nothing was written.
        std::string writes = query("SELECT kind, COUNT(*) FROM machine_data_writes GROUP BY kind ORDER BY kind");
        // Without this the next call would count the earlier writes again.
        database.query("DELETE FROM machine_data_writes");
        return writes;
    }

    std::string addresses()
    {
        return query("SELECT i.mac, i.is_eui64, 'v4', a.address, a.mask FROM interfaces i JOIN ipv4_addresses a ON "
                     "a.interface_id = i.id WHERE i.client_id = 10 UNION ALL SELECT i.mac, i.is_eui64, 'v6', "
                     "a.address, '' FROM interfaces i JOIN ipv6_addresses a ON a.interface_id = i.id WHERE "
                     "i.client_id = 10 ORDER BY 1, 3, 4");
    }

    // Only the machine data of the groups model is used by the writer.
    vqtest::FakeGroupsManager groupsManager;
    eventwriter::SqlWriterRetry retry{log, *connections, *catalogue, retryOptions()};
};

// Stores a first report and follows it to the three places it ends up in: the database rows, the
// groups model and the state that a later writer reads back.
TEST_F(MachineDataWriterTest, FirstReportStoresTheComputersDataAndInterfaces)
{
    MachineDataEvent event = fullReport();
    // The same MAC address twice in one report: the second is left out.
    NetworkInterfaceInfo repeated;
    repeated.macAddress = {kMacFirst, false};
    repeated.ipv4Addresses = {{kAddress172_16_0_1, kMask255_0_0_0}};
    event.machineInfo->interfaces.push_back(repeated);

    auto writer = makeWriter();
    // The client row exists but has no OS data yet, and that is reported as absent machine info
    // instead of a structure full of zeros.
    EXPECT_FALSE(writer.getExistingMachineData().machineInfo);
    EXPECT_TRUE(writer.visitMachineDataEvent(event, eventwriter::SqlSyncWriter::BothPasses));

    // The OS name and version are kept twice, as ids into os_descriptions and as plain text in
    // clients, and the joins check that both forms agree.
    EXPECT_EQ(
        query("SELECT c.os_family, c.os_architecture, c.os_is_server, n.description, v.description, c.os_name, "
              "c.os_version, c.endpoint_version_major, c.endpoint_version_minor, c.endpoint_version_build, "
              "c.hips_version_user, c.hips_version_kernel, c.hips_first_seen, c.scanner_version FROM clients c "
              "JOIN os_descriptions n ON n.id = c.os_name_id JOIN os_descriptions v ON v.id = c.os_version_id "
              "WHERE c.client_id = 10"),
        "0\t9\t1\tWindows Server 2022 Datacenter\t10.0.20348\tWindows Server 2022 Datacenter\t10.0.20348\t3\t2\t1\t5"
        "\t6\t2026-12-01 10:00:00\t7");
    // The EUI-64 value is beyond the signed 64-bit range.
    EXPECT_EQ(addresses(), "112516402455057\t0\tv4\t10.0.0.5\t255.0.0.0\n"
                           "112516402455057\t0\tv4\t192.168.1.10\t255.255.255.0\n"
                           "112516402455057\t0\tv6\tfe80::1\t\n"
                           "9833440827789222417\t1\tv6\t2001:db8::8a2e:370:7334\t\n"
                           "9833440827789222417\t1\tv6\tfe80::1\t");
    EXPECT_TRUE(log.contains("Duplicated interface found for MAC-address: 11-22-33-44-55-66"));

    // The count has to be asserted first, because operator[] below would create an empty entry for
    // a missing client.
    ASSERT_EQ(groupsManager.machineData.count(10), 1u);
    const da::GroupMachineInfo& kept = groupsManager.machineData[10];
    EXPECT_EQ(kept.osFamily, 0);
    EXPECT_EQ(kept.osArchitecture, 9);
    EXPECT_TRUE(kept.supportsNetworkIsolation);
    // The model's osVersion carries the OS name, not the version number 10.0.20348.
    EXPECT_EQ(kept.osVersion, "Windows Server 2022 Datacenter");

    // A later writer reads back what this one stored.
    auto next = makeWriter();
    const MachineDataEvent& stored = next.getExistingMachineData();
    ASSERT_TRUE(stored.machineInfo);
    EXPECT_EQ(stored.machineInfo->osName, "Windows Server 2022 Datacenter");
    EXPECT_EQ(stored.machineInfo->osVersion, "10.0.20348");
    EXPECT_EQ(stored.machineInfo->osArchitecture, 9u);
    EXPECT_TRUE(stored.machineInfo->isServer);
    EXPECT_EQ(stored.endpointVersion, (std::array<std::uint16_t, 4>{3, 2, 1, 0}));
    EXPECT_EQ(stored.hipsVersionUser, 5u);
    EXPECT_EQ(stored.hipsVersionKernel, 6u);
    EXPECT_EQ(stored.scannerVersion, 7u);
}

// Guards the comparison that keeps repeated reports cheap: a report equal to the stored state must
// not touch a single counted row.
TEST_F(MachineDataWriterTest, ReportLikeTheStoredStateWritesNothing)
{
    makeWriter().visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::ModulePass);
    // Drops the counts of the first store, so that only the second report is measured.
    takeWrites();

    // The addresses come in another order: the sets are the same.
    MachineDataEvent same = fullReport();
    std::swap(same.machineInfo->interfaces[0].ipv4Addresses[0], same.machineInfo->interfaces[0].ipv4Addresses[1]);
    std::swap(same.machineInfo->interfaces[0], same.machineInfo->interfaces[1]);
    makeWriter().visitMachineDataEvent(same, eventwriter::SqlSyncWriter::ModulePass);
    EXPECT_EQ(takeWrites(), "");
}

// Checks that changes are limited to the interface and address family they concern, and that an
// interface missing from the report goes together with its addresses.
TEST_F(MachineDataWriterTest, ChangedAddressesAreRewrittenAndVanishedInterfacesDeleted)
{
    makeWriter().visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::ModulePass);
    // The id is remembered to prove later that the interface row was kept, not deleted and
    // inserted again with a new id.
    const std::string firstId = query("SELECT id FROM interfaces WHERE mac = 112516402455057");
    takeWrites();

    // The first interface changed its IPv4 addresses only; the second is no longer reported.
    MachineDataEvent changed = fullReport();
    changed.machineInfo->interfaces[0].ipv4Addresses = {{kAddress172_16_0_1, kMask255_0_0_0}};
    changed.machineInfo->interfaces.pop_back();
    makeWriter().visitMachineDataEvent(changed, eventwriter::SqlSyncWriter::ModulePass);

    // One interface is gone along with its two IPv6 addresses, and the two old IPv4 addresses of
    // the other are replaced by one. There is no ipv6+ entry because the first interface's IPv6
    // set is unchanged, and no clients entry because the OS data and versions are the same.
    EXPECT_EQ(takeWrites(), "interface-\t1\nipv4+\t1\nipv4-\t2\nipv6-\t2");
    EXPECT_EQ(addresses(), "112516402455057\t0\tv4\t172.16.0.1\t255.0.0.0\n"
                           "112516402455057\t0\tv6\tfe80::1\t");
    EXPECT_EQ(query("SELECT id FROM interfaces WHERE client_id = 10"), firstId);
    // Looks for address rows whose interface no longer exists, which the joins in addresses()
    // would hide.
    EXPECT_EQ(query("SELECT COUNT(*) FROM ipv6_addresses a LEFT JOIN interfaces i ON i.id = a.interface_id WHERE "
                    "i.id IS NULL"),
              "0");
}

// A stored address that cannot be parsed must count as a difference, so that the next report
// repairs it instead of failing on it.
TEST_F(MachineDataWriterTest, AddressTextThatDoesNotParseDoesNotStopTheMerge)
{
    makeWriter().visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::ModulePass);
    database.query("UPDATE ipv4_addresses SET address = 'not an address' WHERE address = '10.0.0.5'");
    takeWrites();

    makeWriter().visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::ModulePass);
    // Only one of the two rows was damaged, yet both are replaced: the IPv4 addresses of an
    // interface are rewritten as a set. The interface row and the IPv6 addresses stay untouched.
    EXPECT_EQ(takeWrites(), "ipv4+\t2\nipv4-\t2");
    EXPECT_EQ(query("SELECT COUNT(*) FROM ipv4_addresses WHERE address = '10.0.0.5'"), "1");
}

// Checks that the OS data and the interfaces are written in one transaction: when a late insert
// fails, the earlier writes of the same merge have to disappear too.
TEST_F(MachineDataWriterTest, FailedMergeLeavesOsDataAndInterfacesAsTheyWere)
{
    makeWriter().visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::ModulePass);
    const std::string before = query("SELECT os_name_id, os_version_id, os_architecture FROM clients");
    const std::string addressesBefore = addresses();

    // Every attempt fails on its last IPv6 insert, after the OS row and the IPv4 rows were written.
    database.query("CREATE TRIGGER machine_data_refuse BEFORE INSERT ON ipv6_addresses FOR EACH ROW "
                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    MachineDataEvent changed = fullReport();
    changed.machineInfo->osArchitecture = 12;
    changed.machineInfo->osName = "Windows Server 2025";
    changed.machineInfo->interfaces[0].ipv4Addresses = {{kAddress172_16_0_1, kMask255_0_0_0}};
    // A new IPv6 address is what makes the merge reach the refused insert. With the old set
    // unchanged there would be no insert and no failure.
    changed.machineInfo->interfaces[0].ipv6Addresses = {kDocumentation};
    changed.scannerVersion = 8;
    auto writer = makeWriter();
    // Once the attempts are used up, the error reaches the caller and is not turned into a false
    // result.
    EXPECT_ANY_THROW(writer.visitMachineDataEvent(changed, eventwriter::SqlSyncWriter::ModulePass));

    EXPECT_EQ(query("SELECT os_name_id, os_version_id, os_architecture FROM clients"), before);
    EXPECT_EQ(addresses(), addressesBefore);
    // The versions after the failed transaction are not reached.
    EXPECT_EQ(query("SELECT scanner_version FROM clients WHERE client_id = 10"), "7");
    // The model still has the first report's name, so it must not be updated before the merge has
    // succeeded. The count is tested first because operator[] would add an entry.
    EXPECT_TRUE(groupsManager.machineData.count(10) == 1 &&
                groupsManager.machineData[10].osVersion == "Windows Server 2022 Datacenter");
}

// A failed read must not be remembered as a finished one, or the writer would go on comparing
// reports with an empty state.
TEST_F(MachineDataWriterTest, StoredStateThatCouldNotBeReadIsReadAgain)
{
    database.query("UPDATE clients SET os_family = 2, scanner_version = 4 WHERE client_id = 10");
    // Renaming a column that the read needs makes the query fail, and renaming it back lets the
    // same writer succeed on its second call.
    database.query("ALTER TABLE clients RENAME COLUMN scanner_version TO scanner_version_moved");
    auto writer = makeWriter();
    EXPECT_ANY_THROW(writer.getExistingMachineData());
    database.query("ALTER TABLE clients RENAME COLUMN scanner_version_moved TO scanner_version");
    const MachineDataEvent& stored = writer.getExistingMachineData();
    // An OS family alone is enough for the machine info to be present.
    ASSERT_TRUE(stored.machineInfo);
    EXPECT_EQ(stored.machineInfo->osFamily, 2u);
    EXPECT_EQ(stored.scannerVersion, 4u);
}

// Reports without OS data still carry versions. Each group of versions is written only if it is
// present and differs from the stored one, and zero stands for absent.
TEST_F(MachineDataWriterTest, VersionsAloneAreWrittenWhenPresentAndChanged)
{
    makeWriter().visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::ModulePass);
    takeWrites();
    // Forgets the entry made by the full report, so the check after the loop can show that
    // versions alone never reach the model.
    groupsManager.machineData.clear();

    struct Case
    {
        const char* name;
        std::array<std::uint16_t, 4> endpoint;
        std::uint32_t hipsUser;
        std::uint32_t hipsKernel;
        std::uint32_t scanner;
        const char* expected;  // endpoint, HIPS and scanner columns afterwards
        const char* writes;
    };
    // The first case sets the rule for absence: an endpoint version with major 0 is ignored in
    // spite of its 9s, and so is a HIPS pair whose user part is 0, although the kernel part is 9.
    // In the kernel case the user part 5 is present, so the change from 6 to 8 is written.
    const Case cases[] = {
        {"all absent", {0, 9, 9, 0}, 0, 9, 0, "3\t2\t1\t5\t6\t7", ""},
        {"all as stored", {3, 2, 1, 0}, 5, 6, 7, "3\t2\t1\t5\t6\t7", ""},
        {"endpoint build", {3, 2, 4, 0}, 0, 0, 0, "3\t2\t4\t5\t6\t7", "clients\t1"},
        {"kernel only", {0, 0, 0, 0}, 5, 8, 0, "3\t2\t1\t5\t8\t7", "clients\t1"},
        {"scanner", {0, 0, 0, 0}, 0, 0, 11, "3\t2\t1\t5\t6\t11", "clients\t1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Puts the row back to the same start for each case. This update fires the counting
        // trigger itself, so the counts have to be taken once more before the writer runs.
        database.query("UPDATE clients SET endpoint_version_major = 3, endpoint_version_minor = 2, "
                       "endpoint_version_build = 1, hips_version_user = 5, hips_version_kernel = 6, scanner_version = "
                       "7 WHERE client_id = 10");
        takeWrites();
        MachineDataEvent event(utils::TimePoint{});
        event.endpointVersion = c.endpoint;
        event.hipsVersionUser = c.hipsUser;
        event.hipsVersionKernel = c.hipsKernel;
        event.scannerVersion = c.scanner;
        makeWriter().visitMachineDataEvent(event, eventwriter::SqlSyncWriter::ModulePass);
        EXPECT_EQ(query("SELECT endpoint_version_major, endpoint_version_minor, endpoint_version_build, "
                        "hips_version_user, hips_version_kernel, scanner_version FROM clients WHERE client_id = 10"),
                  c.expected);
        // Without OS data the interfaces and OS columns are left alone.
        EXPECT_EQ(takeWrites(), c.writes);
    }
    EXPECT_TRUE(groupsManager.machineData.empty());
}

// Machine data belongs to the module pass. The event pass still reports success, so the caller can
// carry on with the event.
TEST_F(MachineDataWriterTest, EventPassAloneWritesNothing)
{
    auto writer = makeWriter();
    EXPECT_TRUE(writer.visitMachineDataEvent(fullReport(), eventwriter::SqlSyncWriter::EventPass));
    EXPECT_EQ(takeWrites(), "");
    EXPECT_TRUE(groupsManager.machineData.empty());
}

// The stored text is limited to 1024 UTF-16 units, and a character that needs two units is kept or
// dropped as a whole.
TEST_F(MachineDataWriterTest, LongOperatingSystemTextsAreCutInUtf16Units)
{
    // 1023 units, then a character of two units that would end beyond the width.
    const std::string longName = std::string(1023, 'a') + "\xF0\x9F\x98\x80" + "tail";
    // 1023 + 2 = 1025 units is one too many, so the pair is dropped, and the text ends there even
    // though the first letter of the tail would have fitted.
    EXPECT_EQ(eventwriter::MachineDataWriter::storedOsText(longName), std::string(1023, 'a'));
    // 1022 units and the pair fit exactly.
    const std::string fitting = std::string(1022, 'b') + "\xF0\x9F\x98\x80" + "tail";
    // 1022 + 2 = 1024 units, so the pair is kept and only the tail is lost.
    EXPECT_EQ(eventwriter::MachineDataWriter::storedOsText(fitting), std::string(1022, 'b') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(eventwriter::MachineDataWriter::storedOsText("Ubuntu 24.04 \xC3\xA9t\xC3\xA9"),
              "Ubuntu 24.04 \xC3\xA9t\xC3\xA9");

    MachineDataEvent event = fullReport();
    event.machineInfo->osName = longName;
    event.machineInfo->osVersion = fitting;
    makeWriter().visitMachineDataEvent(event, eventwriter::SqlSyncWriter::ModulePass);
    // CHAR_LENGTH counts characters, not UTF-16 units, so 1022 letters and one pair also give
    // 1023. The hex of the last character shows that its four UTF-8 bytes arrived whole.
    EXPECT_EQ(query("SELECT CHAR_LENGTH(n.description), n.description = REPEAT('a', 1023), CHAR_LENGTH(v.description), "
                    "HEX(RIGHT(v.description, 1)) FROM clients c JOIN os_descriptions n ON n.id = c.os_name_id JOIN "
                    "os_descriptions v ON v.id = c.os_version_id WHERE c.client_id = 10"),
              "1023\t1\t1023\tF09F9880");
    takeWrites();

    // The same long texts again compare equal to what was stored after the cut.
    makeWriter().visitMachineDataEvent(event, eventwriter::SqlSyncWriter::ModulePass);
    // The new text has to be cut before it is compared. Otherwise a long name would differ from
    // its stored form in each report and be written again every time.
    EXPECT_EQ(takeWrites(), "");
}

// Descriptions are shared by text, so a name and a version that are equal must lead to one row and
// one id.
TEST_F(MachineDataWriterTest, SameTextsShareOneDescriptionRow)
{
    MachineDataEvent event = fullReport();
    event.machineInfo->osVersion = event.machineInfo->osName;
    makeWriter().visitMachineDataEvent(event, eventwriter::SqlSyncWriter::ModulePass);
    EXPECT_EQ(query("SELECT COUNT(*), MIN(description) FROM os_descriptions"), "1\tWindows Server 2022 Datacenter");
    EXPECT_EQ(query("SELECT os_name_id = os_version_id FROM clients WHERE client_id = 10"), "1");
}

// Formatting and parsing must be inverse to each other, because stored text is parsed again to
// compare it with the next report.
TEST(MachineDataWriterAddresses, TextsOfAddressesBothWays)
{
    const std::pair<std::uint32_t, const char*> ipv4[] = {
        {kAddress192_168_1_10, "192.168.1.10"},
        {kMask255_255_255_0, "255.255.255.0"},
        {0, "0.0.0.0"},
        {0xFFFFFFFF, "255.255.255.255"},
    };
    for (const auto& [value, text] : ipv4)
    {
        EXPECT_EQ(eventwriter::MachineDataWriter::ipv4Text(value), text);
        EXPECT_EQ(eventwriter::MachineDataWriter::parseIpv4(text), value);
    }
    // Covers the shortened forms: a run of zeros becomes a double colon, an IPv4-mapped address
    // ends in dotted notation, and the all-zero address is just the double colon.
    const std::pair<std::array<std::uint8_t, 16>, const char*> ipv6[] = {
        {kLinkLocal, "fe80::1"},
        {kDocumentation, "2001:db8::8a2e:370:7334"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 10}, "::ffff:192.168.1.10"},
        {{}, "::"},
    };
    for (const auto& [value, text] : ipv6)
    {
        EXPECT_EQ(eventwriter::MachineDataWriter::ipv6Text(value), text);
        EXPECT_EQ(eventwriter::MachineDataWriter::parseIpv6(text), value);
    }
    // Includes a valid IPv6 text, since each parser has to refuse the other family's addresses.
    for (const char* bad : {"", "1.2.3", "256.1.1.1", "not an address", "fe80::1"})
        EXPECT_FALSE(eventwriter::MachineDataWriter::parseIpv4(bad)) << bad;
    for (const char* bad : {"", "fe80:::1", "1.2.3.4", "g::1"})
        EXPECT_FALSE(eventwriter::MachineDataWriter::parseIpv6(bad)) << bad;
}

}  // namespace
