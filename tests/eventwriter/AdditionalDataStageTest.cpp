// The additional-data steps over rows put straight into the per-kind tables: a container made by hand as
// the row decoder would make it, one step run, and what it completes in the events.
#include <gtest/gtest.h>

#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/parser/ProcessInfoBuilder.h"
#include "events/stored/AdditionalDataStage.h"
#include "events/stored/EventContainer.h"
#include "events/stored/ReadingContext.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "tests/support/RealTime.h"

namespace vqtest::additional_data_detail
{

const utils::TimePoint kTime{utils::Ticks(std::int64_t{1714564800} * utils::kTicksPerSecond)};

class AdditionalDataStageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { db = new ShippedDatabase("stored_additional"); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    void SetUp() override { connection = driver.createConnection(db->database().settings(), log, vqtest::realTime()); }

    da::ReadingContext context()
    {
        return da::ReadingContext{log, *connection, db->statementsHandler(), arena, builder, 2000};
    }

    template <typename Event, typename... Args>
    Event& add(da::AdditionalDataList list, std::int64_t id, std::int64_t process, Args&&... args)
    {
        auto event = vqalloc::makePolymorphic<events::BaseEvent, Event>(arena, std::forward<Args>(args)...);
        event->id = id;
        auto& typed = static_cast<Event&>(*event);
        container.addEvent(std::move(event), process, da::EventContainer::kNoProcess);
        container.addToList(list, container.size() - 1);
        return typed;
    }

    static std::string hex(std::uint8_t fill, std::size_t bytes)
    {
        return "X'" + std::string(bytes * 2, "0123456789abcdef"[fill & 0xf]) + "'";
    }

    static ShippedDatabase* db;
    RecordingReporter log;
    dbc::my_sql::DriverImpl driver;
    dbc::ConnectionPtr connection;
    std::pmr::monotonic_buffer_resource arena;
    events::ProcessInfoBuilder builder{log, 2000, false};
    da::EventContainer container{arena};
};

ShippedDatabase* AdditionalDataStageTest::db = nullptr;

TEST_F(AdditionalDataStageTest, RenamedPathsGetTheSeparatorOfTheirKind)
{
    struct Case
    {
        std::int64_t id;
        std::uint32_t ownKind;
        std::uint32_t newKind;
        std::string directory;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {501, 0, 0, "c:\\\\dir", "c:\\dir\\name.txt"},   {502, 64, 64, "/home/u", "/home/u/name.txt"},
        {503, 260, 260, "/Users/u", "Users/u/name.txt"}, {504, 0, 0, "c:\\\\dir\\\\", "c:\\dir\\name.txt"},
        {505, 64, 64, "/home/u/", "/home/u/name.txt"},   {506, 0, 0, "", "name.txt"},
    };
    db->query("INSERT INTO files (fileName) VALUES ('name.txt')");
    std::vector<events::FileRenameEvent*> renames;
    for (const auto& c : cases)
    {
        db->query(fmt::format("INSERT IGNORE INTO directories (dirName) VALUES ('{}')", c.directory));
        db->query(fmt::format("INSERT INTO events_file_rename (eventId, timestamp, mountPoint, dirId, fileId) SELECT "
                              "{}, UTC_TIMESTAMP(), {}, (SELECT dirId FROM directories WHERE dirName = '{}'), (SELECT "
                              "fileId FROM files WHERE fileName = 'name.txt')",
                              c.id, c.newKind, c.directory));
        auto& rename = add<events::FileRenameEvent>(da::AdditionalDataList::FileRenames, c.id, 1, nullptr, kTime);
        rename.targetFile.path = events::PrefixedPath(c.ownKind, u"old");
        renames.push_back(&rename);
    }
    // An event without a row keeps its new path unset.
    auto& missing = add<events::FileRenameEvent>(da::AdditionalDataList::FileRenames, 599, 1, nullptr, kTime);

    da::AdditionalDataStage::collectFileRenameAdditionalData(context(), container);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(utils::toUtf8(renames[i]->newFile.path.relativePath()), cases[i].expected) << cases[i].id;
        EXPECT_EQ(renames[i]->newFile.path.kind, cases[i].newKind);
    }
    EXPECT_TRUE(missing.newFile.path.relativePath().empty());
}

TEST_F(AdditionalDataStageTest, ModuleRowsReplaceHashesOnlyWhenTheyHaveOne)
{
    db->query(fmt::format("INSERT INTO modules (moduleId, sha1, sha256, flags) VALUES (9001, NULL, NULL, 4), "
                          "(9002, NULL, {}, 4)",
                          hex(0xb, 32)));
    db->query("INSERT INTO events_additional_module (eventId, timestamp, moduleId) VALUES (601, UTC_TIMESTAMP(), "
              "9001), (602, UTC_TIMESTAMP(), 9002)");
    auto& driver = add<events::DriverEvent>(da::AdditionalDataList::AdditionalModuleData, 601, 1, nullptr, kTime);
    utils::UniqueModuleIdentifier written;
    written.sha1.emplace();
    written.sha1->fill(0x11);
    auto& dll = add<events::DllLoadEvent>(da::AdditionalDataList::AdditionalModuleData, 602, 1, nullptr, kTime, 3,
                                          events::FileTarget(), written, false);

    da::AdditionalDataStage::collectModuleAdditionalData(context(), container);
    EXPECT_EQ(driver.moduleId, 0);
    EXPECT_FALSE(driver.fakeHash);
    EXPECT_EQ(dll.moduleId, 9002);
    EXPECT_FALSE(dll.dllHash.sha1) << "a row with a SHA-256 alone clears the SHA-1";
    ASSERT_TRUE(dll.dllHash.sha256);
    EXPECT_EQ((*dll.dllHash.sha256)[0], 0xbb);
    EXPECT_TRUE(dll.fakeHash);
}

TEST_F(AdditionalDataStageTest, WmiQueriesReportTheirClientProcessOnlyWhenStored)
{
    db->query("INSERT INTO wmi_strings (stringValue) VALUES ('SELECT * FROM Win32_Process'), ('host-a')");
    db->query("INSERT INTO events_wmi_query (eventId, timestamp, queryId, isLocal, clientMachineId, clientProcessId) "
              "SELECT 701, UTC_TIMESTAMP(), q.stringId, 0, m.stringId, 10000000077 FROM wmi_strings q, wmi_strings m "
              "WHERE q.stringValue LIKE 'SELECT%' AND m.stringValue = 'host-a'");
    db->query("INSERT INTO events_wmi_query (eventId, timestamp, queryId, isLocal, clientMachineId, clientProcessId) "
              "SELECT 702, UTC_TIMESTAMP(), stringId, 1, NULL, NULL FROM wmi_strings WHERE stringValue LIKE 'SELECT%'");
    auto& first = add<events::WmiQueryEvent>(da::AdditionalDataList::WmiQueries, 701, 5, nullptr, kTime);
    auto& second = add<events::WmiQueryEvent>(da::AdditionalDataList::WmiQueries, 702, 5, nullptr, kTime);

    da::AdditionalDataStage::collectWmiQueryAdditionalData(context(), container);
    EXPECT_EQ(utils::toUtf8(first.query), "SELECT * FROM Win32_Process");
    EXPECT_EQ(utils::toUtf8(first.clientMachineFQDN), "host-a");
    EXPECT_FALSE(first.local);
    EXPECT_TRUE(second.local);
    EXPECT_EQ(container.entries()[0].relatedProcessId, 10000000077);
    EXPECT_EQ(container.entries()[1].relatedProcessId, da::EventContainer::kNoProcess);
    EXPECT_EQ(container.processPaths().count(10000000077), 1U);
}

TEST_F(AdditionalDataStageTest, ScriptsDnsRepliesAndUsbInterfacesPerEvent)
{
    db->query("INSERT INTO amsi_scripts_fragments (id, fragment, fragmentHash) VALUES (31, 'Write-', X'01'), (32, "
              "'Host ', X'02'), (33, 'hi', X'03')");
    db->query("INSERT INTO amsi_scripts_names (id, scriptName, scriptNameHash) VALUES (5, 'a.ps1', X'05')");
    db->query(
        fmt::format("INSERT INTO events_amsi (eventId, fragmentId, scriptSha1, scriptSha256, scriptNameId) VALUES "
                    "(801, 31, NULL, NULL, NULL), (801, 32, {}, NULL, 5), (801, 33, {}, NULL, NULL)",
                    hex(0xa, 20), hex(0xc, 20)));
    auto& amsi = add<events::AmsiTriggerEvent>(da::AdditionalDataList::AmsiScripts, 801, 1, nullptr, kTime, u"", u"",
                                               u"", utils::UniqueModuleIdentifier{});

    db->query("INSERT INTO dns_replies (replyId, replyHash, reply) VALUES (41, X'41', '10.0.0.1'), (42, X'42', "
              "'not-an-address'), (43, X'43', 'alias.example')");
    db->query("INSERT INTO events_dns_reply (eventId, replyOrder, timestamp, replyType, replyId) VALUES (802, 0, "
              "UTC_TIMESTAMP(), 1, 41), (802, 1, UTC_TIMESTAMP(), 1, 42), (802, 2, UTC_TIMESTAMP(), 5, 43)");
    auto& dns = add<events::DnsResolveEvent>(da::AdditionalDataList::DnsReplies, 802, 1, nullptr, kTime);

    db->query("INSERT INTO events_usb_mount (eventId, deviceName, className, vendorId, productId) VALUES (803, "
              "'stick', 'DiskDrive', 1921, 0)");
    db->query("INSERT INTO usb_interfaces (id, name, path, interfaceHash) VALUES (61, 'a', 'pa', X'61'), (62, 'b', "
              "'pb', X'62'), (63, 'c', 'pc', X'63')");
    db->query("INSERT INTO events_usb_interfaces (eventId, interfaceId) VALUES (803, 61), (803, 62), (803, 63)");
    auto& usb = add<events::USBMountEvent>(da::AdditionalDataList::UsbMounts, 803, 1, nullptr, kTime, 0,
                                           events::PnPDeviceInfo{});

    const auto ctx = context();
    da::AdditionalDataStage::collectAmsiTriggerAdditionalData(ctx, container);
    da::AdditionalDataStage::collectDnsAdditionalData(ctx, container);
    da::AdditionalDataStage::collectUSBMountAdditionalData(ctx, container);

    EXPECT_EQ(utils::toUtf8(amsi.scriptContent.text()), "Write-Host hi");
    EXPECT_EQ(utils::toUtf8(amsi.scriptName), "a.ps1");
    ASSERT_TRUE(amsi.scriptHash.sha1);
    EXPECT_EQ((*amsi.scriptHash.sha1)[0], 0xaa) << "the first row that carries a hash gives it";

    ASSERT_EQ(dns.replies.size(), 2U) << "the A record that is no address is dropped, the others stay";
    EXPECT_EQ(utils::toUtf8(dns.repliesText(false)).find("10.0.0.1") != std::string::npos, true);

    EXPECT_EQ(utils::toUtf8(usb.device.deviceName), "stick");
    ASSERT_TRUE(usb.device.hardwareInfo);
    EXPECT_EQ(usb.device.hardwareInfo->vendorId, 1921U);
    EXPECT_FALSE(usb.device.bluetoothId);
    EXPECT_EQ(usb.device.interfaces.size(), 1U);
}

TEST_F(AdditionalDataStageTest, EmptyListsRunNoStatement)
{
    // Without a catalogue text the statements would fail; with empty lists nothing is asked of the database.
    da::AdditionalDataStage::collect(context(), container);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace vqtest::additional_data_detail
