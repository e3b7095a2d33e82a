/*
 * Feeds events through a real writer worker and reads the resulting rows back from a database with
 * the shipped schema. A test passes its events to consume, which queues them, and then calls
 * flush, which writes the batch; before that there are no rows to read. The database is shared by
 * the suite and its event tables are emptied before each test, while the worker, the connections
 * and the log are new each time. Besides the plain contents of the rows, the tests cover filtering
 * by age, a lost session, rows that exist already and a string the table refuses.
 */
#include "eventwriter/SqlWriterWorker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/USBMountEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/IdAllocator.h"
#include "eventwriter/SqlWriterError.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

// The record-by-record per-kind data: events fed through a real worker in the event pass, flushed, and
// their rows read back from the shipped schema. Event ids are compared relative to the first stored one.
class WriterActivityDataTest : public ::testing::Test
{
protected:
    // The fixture's member initialisers already use this pointer, so it must be set before the
    // first test object is built. GoogleTest calls this function ahead of that.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_activity"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    void SetUp() override
    {
        // The database outlives a test, so rows left by the one before would upset the counts.
        // Tables outside this list, such as processes and modules, keep their rows, and a test
        // that depends on them has to clear them itself.
        for (const char* table :
             {"events", "events_amsi", "amsi_scripts_applications", "amsi_scripts_names", "amsi_scripts_fragments",
              "events_wmi_persistence", "events_wmi_execution", "wmi_strings", "wmi_texts", "process_owners",
              "events_win_services_activity", "events_win_scheduled_task", "events_volume_shadow_copy_delete",
              "events_usb_mount", "usb_interfaces", "events_usb_interfaces", "daily_events"})
            shipped->query(std::string("DELETE FROM ") + table);
        // The configuration manager takes the path of a real file. A bare section header is enough
        // here, since no test sets a value of its own.
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[Server]\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    // Events older than oldBefore (seconds) are filtered out of the batch; alarms have no threshold.
    std::unique_ptr<eventwriter::SqlWriterWorker> makeWorker(std::optional<std::int64_t> oldBefore = std::nullopt)
    {
        // Stays empty when no age is given, and then nothing is filtered. Otherwise the first
        // bound is the given second in ticks, and the second bound is the lowest 64-bit value,
        // which no timestamp can fall below.
        std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds;
        if (oldBefore)
            thresholds = eventwriter::SqlSyncWriter::TimestampThresholds{at(*oldBefore).time_since_epoch().count(),
                                                                         std::numeric_limits<std::int64_t>::min()};
        // The mode matters: records for the per-kind tables are collected in the event pass, and a
        // worker in the module pass would have none to write.
        return std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = *configuration,
                                                        .statements = *catalogue,
                                                        .data = {*dataServer, *dataTranslations, *dataHistory},
                                                        .cacheStats = stats,
                                                        .time = utils::defaultTimeSource()},
            eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::EventPass,
                                                  .thresholds = thresholds,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
    }

    // Ten million ticks make a second, so one tick is 100 ns: the base time 1797465600 becomes
    // 17974656000000000.
    static utils::TimePoint at(std::int64_t seconds) { return utils::TimePoint(utils::Ticks(seconds * 10'000'000)); }

    static std::string query(const std::string& sql) { return shipped->query(sql); }

    // The expression of a column's event id relative to the first stored event row.
    static std::string relative(const std::string& column) { return column + " - (SELECT MIN(eventId) FROM events)"; }

    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    // Built from log and from the shared database, so log has to stay declared above it; members
    // are initialised in the order of their declaration.
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    // The three areas below are drawn from this object, so it must come before them.
    da::DataAreas dataAccess = shipped->create(3);
    std::shared_ptr<da::IDatabaseServerData> dataServer = dataAccess.area<da::IDatabaseServerData>();
    std::shared_ptr<da::IContentTranslationsData> dataTranslations = dataAccess.area<da::IContentTranslationsData>();
    std::shared_ptr<da::IActionHistoryData> dataHistory = dataAccess.area<da::IActionHistoryData>();
    eventwriter::ETWCacheStats stats;
};

vqtest::ShippedDataAccess* WriterActivityDataTest::shipped = nullptr;

namespace
{

constexpr std::int64_t kWriterActivityNow = 1797465600;  // 2026-12-17 00:00:00 UTC

std::u16string writerActivityRepeat(char16_t unit, std::size_t count)
{
    return std::u16string(count, unit);
}

}  // namespace

TEST_F(WriterActivityDataTest, AmsiScriptsAreStoredInFragmentsWithTheirNamesOnTheFirstRow)
{
    // The threshold lies one minute before the base time. The event that is an hour old falls
    // below it, and the other three, at the base time or later, pass.
    auto worker = makeWorker(kWriterActivityNow - 60);
    utils::UniqueModuleIdentifier hash;
    hash.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    hash.sha1->fill(0x11);
    hash.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{};
    hash.sha256->fill(0x22);
    // Two full fragments and a short third; the application name is cut to 768 units, and the script name
    // one unit earlier, since unit 767 is the high half of a surrogate pair.
    const std::u16string script =
        writerActivityRepeat(u'a', 16000) + writerActivityRepeat(u'b', 16000) + u"Write-Host done";
    const std::u16string application = writerActivityRepeat(u'p', 800);
    const std::u16string name = writerActivityRepeat(u'n', 767) + u"\U0001F600" + u"tail.ps1";
    events::AmsiTriggerEvent three(nullptr, at(kWriterActivityNow), application, name, script, hash);
    // No script: no row, though its names are still stored.
    events::AmsiTriggerEvent empty(nullptr, at(kWriterActivityNow + 1), u"cscript", u"empty.vbs", u"", {});
    // Older than the threshold: no event row, no script row.
    events::AmsiTriggerEvent old(nullptr, at(kWriterActivityNow - 3600), u"old-app", u"old.ps1", u"old script", {});
    // Repeats the first fragment of the first script: the fragment is stored once.
    events::AmsiTriggerEvent repeated(nullptr, at(kWriterActivityNow + 2), u"", u"", writerActivityRepeat(u'a', 16000),
                                      {});
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&three, &empty, &old, &repeated})
        EXPECT_TRUE(worker->consume(*event));
    // The four events go out as one batch, so the repeated fragment has to be recognised within
    // the batch and not just against rows of an earlier one.
    worker->flush();

    // Three of four: the event without a script still has its event row, and the old one has none.
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "3\n");
    // Ids are taken relative to the lowest stored event, since the real ones go on rising from
    // test to test. Event 0 fills three rows of 16000, 16000 and 15 units, and only the first
    // carries hashes and names; left joins keep the other two in the result. Id 1 is absent
    // because that event has no script. The repeated script has id 2 and not 3, so the filtered
    // event used up no id.
    EXPECT_EQ(query("SELECT " + relative("a.eventId") +
                    ", a.timestamp, a.processId IS NULL, HEX(a.scriptSha1), HEX(a.scriptSha256), "
                    "CHAR_LENGTH(p.scriptApplication), CHAR_LENGTH(n.scriptName), CHAR_LENGTH(f.fragment) "
                    "FROM events_amsi a LEFT JOIN amsi_scripts_applications p ON p.id = a.scriptApplicationId "
                    "LEFT JOIN amsi_scripts_names n ON n.id = a.scriptNameId "
                    "LEFT JOIN amsi_scripts_fragments f ON f.id = a.fragmentId ORDER BY a.id"),
              "0\t2026-12-17 00:00:00\t1\t" + std::string(40, '1') + "\t" + std::string(64, '2') +
                  "\t768\t767\t16000\n"
                  "0\t2026-12-17 00:00:00\t1\tNULL\tNULL\tNULL\tNULL\t16000\n"
                  "0\t2026-12-17 00:00:00\t1\tNULL\tNULL\tNULL\tNULL\t15\n"
                  "2\t2026-12-17 00:00:02\t1\tNULL\tNULL\tNULL\tNULL\t16000\n");
    // Four rows share three fragments, because the run of 16000 'a' serves both the first and the
    // last event.
    EXPECT_EQ(query("SELECT COUNT(*) FROM amsi_scripts_fragments"), "3\n");
    // The filtered event's old.ps1 is not here, while empty.vbs is, although no script row points
    // at it.
    EXPECT_EQ(query("SELECT scriptName FROM amsi_scripts_names ORDER BY id"), std::string(767, 'n') + "\nempty.vbs\n");
    EXPECT_EQ(query("SELECT scriptApplication FROM amsi_scripts_applications WHERE scriptApplication NOT LIKE 'p%'"),
              "cscript\n");
    // The stored-event readers join the fragments back into the whole script.
    EXPECT_EQ(query("SELECT fnGetAmsiScript(eventId) = CONCAT(REPEAT('a', 16000), REPEAT('b', 16000), "
                    "'Write-Host done'), fnGetAmsiScriptLength(eventId) FROM events WHERE eventId = "
                    "(SELECT MIN(eventId) FROM events)"),
              "1\t32015\n");
    // An id that no event has must give NULL, which a reader can tell from an empty script.
    EXPECT_EQ(query("SELECT fnGetAmsiScript(MAX(eventId) + 100) IS NULL FROM events"), "1\n");
}

TEST_F(WriterActivityDataTest, WmiActivityPointsAtSharedStringsAndItsUsers)
{
    auto worker = makeWorker();
    events::WmiPersistenceEvent withUser(nullptr, at(kWriterActivityNow));
    withUser.triggeringUser = events::UserInfo{u"alice", u"alice@corp.example", u"S-1-5-21-1-2-3-1001", 1};
    withUser.filterName = u"BotFilter";
    // 800 units: looked up with its first 768.
    withUser.filterQuery = u"SELECT * FROM __InstanceModificationEvent " + writerActivityRepeat(u'q', 758);
    withUser.consumerName = u"BotConsumer";
    withUser.handler = u"CommandLineEventConsumer";
    // The triggering user is left unset here. That has to end as NULL in the row and not as an
    // owner with empty names.
    events::WmiPersistenceEvent withoutUser(nullptr, at(kWriterActivityNow + 1));
    withoutUser.filterName = u"BotFilter";
    withoutUser.filterQuery = u"SELECT 1";
    withoutUser.consumerName = u"Other";
    withoutUser.handler = u"ActiveScriptEventConsumer";

    events::WmiExecutionEvent local(nullptr, at(kWriterActivityNow + 2));
    local.className = u"Win32_Process";
    local.methodName = u"Create";
    // A command line is looked up whole.
    local.commandLine = u"powershell -enc " + writerActivityRepeat(u'A', 20000);
    local.local = true;
    // Empty, but still stored: the empty text gets its own row in wmi_strings and the record
    // points at it.
    local.clientMachineFQDN = u"";
    events::WmiExecutionEvent remote(nullptr, at(kWriterActivityNow + 3));
    remote.className = u"Win32_Process";
    remote.methodName = u"Terminate";
    remote.commandLine = u"";
    remote.clientMachineFQDN = u"admin.corp.example";
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&withUser, &withoutUser, &local, &remote})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    // The inner joins make a record vanish from the result if one of its string ids leads nowhere;
    // only the user is joined loosely, as it may be absent. The long query has 42 + 758 = 800
    // units and comes back with 768, while "SELECT 1" keeps its 8.
    EXPECT_EQ(
        query("SELECT " + relative("w.eventId") +
              ", w.timestamp, u.username, f.stringValue, CHAR_LENGTH(q.stringValue), c.stringValue, h.stringValue "
              "FROM events_wmi_persistence w LEFT JOIN process_owners u ON u.ownerId = w.triggeringUserId "
              "JOIN wmi_strings f ON f.stringId = w.filterNameId JOIN wmi_strings q ON q.stringId = w.queryId "
              "JOIN wmi_strings c ON c.stringId = w.consumerNameId JOIN wmi_strings h ON h.stringId = w.handlerId "
              "ORDER BY w.eventId"),
        "0\t2026-12-17 00:00:00\talice\tBotFilter\t768\tBotConsumer\tCommandLineEventConsumer\n"
        "1\t2026-12-17 00:00:01\tNULL\tBotFilter\t8\tOther\tActiveScriptEventConsumer\n");
    // The left join above would show NULL for an id without an owner row too, so the column itself
    // is checked here.
    EXPECT_EQ(query("SELECT w.triggeringUserId IS NULL FROM events_wmi_persistence w ORDER BY w.eventId"), "0\n1\n");
    // The command line keeps all of its 16 + 20000 = 20016 units, as wmi_texts does not share the
    // limit of 768. The empty command line needs a text row of length 0, or the inner join would
    // drop record 3. The IF makes an empty machine name visible in the output.
    EXPECT_EQ(
        query("SELECT " + relative("x.eventId") +
              ", x.timestamp, k.stringValue, m.stringValue, CHAR_LENGTH(t.textValue), x.isLocal, x.clientProcessId, "
              "IF(h.stringValue = '', '<empty>', h.stringValue) "
              "FROM events_wmi_execution x JOIN wmi_strings k ON k.stringId = x.classNameId "
              "JOIN wmi_strings m ON m.stringId = x.methodNameId JOIN wmi_texts t ON t.textId = x.commandLineId "
              "JOIN wmi_strings h ON h.stringId = x.clientMachineId ORDER BY x.eventId"),
        "2\t2026-12-17 00:00:02\tWin32_Process\tCreate\t20016\t1\tNULL\t<empty>\n"
        "3\t2026-12-17 00:00:03\tWin32_Process\tTerminate\t0\t0\tNULL\tadmin.corp.example\n");
    // Each distinct text once.
    EXPECT_EQ(query("SELECT COUNT(*) FROM wmi_strings WHERE stringValue IN ('BotFilter', 'Win32_Process')"), "2\n");
}

TEST_F(WriterActivityDataTest, ServicesAndScheduledTasksKeepTheirDetailsAndTheirProgramPaths)
{
    auto worker = makeWorker();
    utils::UniqueModuleIdentifier serviceHash;
    serviceHash.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{};
    serviceHash.sha256->fill(0x5a);
    const auto servicePath =
        events::PrefixedPath::fromFullPath(u"C:\\Windows\\System32\\evil.exe", events::PrefixedPath::Windows);
    // The service name has 300 units and is expected back with 256.
    events::WinServicesActivityEvent service(nullptr, at(kWriterActivityNow), 0, writerActivityRepeat(u's', 300), 16, 2,
                                             events::FileTarget(servicePath), serviceHash, nullptr);

    events::WinScheduledTaskEvent program(nullptr, at(kWriterActivityNow + 1));
    program.taskName = u"Updater";
    program.taskLocation = u"\\Microsoft\\Windows\\";
    program.enabled = true;
    // One day after the base time, so it reads back as 2026-12-18 00:00:00. The second task sets
    // no boundary and gets NULL.
    program.boundary = at(kWriterActivityNow + 86400);
    // An action holds either program details or a COM class id. The two tasks cover one form each,
    // and the columns of the other form have to stay NULL.
    events::ScheduledTaskDetails details;
    details.modulePath =
        events::FileTarget(events::PrefixedPath::fromFullPath(u"C:\\Tools\\upd.exe", events::PrefixedPath::Windows));
    // The argument is a byte string whose last letter is the two UTF-8 bytes C3 A9. The query
    // below reads it as HEX to show that these bytes reach the column unchanged.
    details.argument = "--silent caf\xc3\xa9";
    details.workingDir =
        events::FileTarget(events::PrefixedPath::fromFullPath(u"C:\\Tools", events::PrefixedPath::Windows));
    program.action = details;

    events::WinScheduledTaskEvent handler(nullptr, at(kWriterActivityNow + 2));
    handler.taskName = u"ComTask";
    handler.taskLocation = u"\\";
    // Sixteen different bytes, 01 to 10 in hexadecimal, so that a reordering of GUID fields on the
    // way to the column would show. They are expected back in exactly this order.
    events::ComHandlerClassId classId{};
    for (std::size_t i = 0; i < classId.size(); ++i)
        classId[i] = static_cast<std::uint8_t>(i + 1);
    handler.action = classId;
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&service, &program, &handler})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    EXPECT_EQ(query("SELECT " + relative("eventId") +
                    ", timestamp, CHAR_LENGTH(serviceName), serviceType, serviceLoadType "
                    "FROM events_win_services_activity"),
              "0\t2026-12-17 00:00:00\t256\t16\t2\n");
    EXPECT_EQ(query("SELECT " + relative("eventId") +
                    ", timestamp, taskName, taskLocation, enabled, boundary, HEX(arguments), "
                    "workingDirectory IS NOT NULL, HEX(comHandlerId) FROM events_win_scheduled_task ORDER BY eventId"),
              "1\t2026-12-17 00:00:01\tUpdater\t\\\\Microsoft\\\\Windows\\\\\t1\t2026-12-18 00:00:00\t"
              "2D2D73696C656E7420636166C3A9\t1\tNULL\n"
              "2\t2026-12-17 00:00:02\tComTask\t\\\\\t0\tNULL\tNULL\t0\t0102030405060708090A0B0C0D0E0F10\n");
    // The program rows name their paths; the COM handler row has the value 1 and no path.
    EXPECT_EQ(query("SELECT " + relative("e.eventId") +
                    ", e.detailKind, e.detailValue, f.fileName FROM events e LEFT JOIN files f ON f.fileId = e.fileId "
                    "ORDER BY e.eventId"),
              "0\t4\t0\tevil.exe\n1\t4\t0\tupd.exe\n2\t0\t1\tNULL\n");
}

TEST_F(WriterActivityDataTest, ShadowCopyDeletionsAndUsbMountsKeepTheirOptionalValues)
{
    auto worker = makeWorker();
    events::VolumeShadowCopyDeleteEvent zero(nullptr, at(kWriterActivityNow));
    zero.snapshotDeviceObject = u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1";
    zero.originalVolumeName = u"\\\\?\\Volume{1}\\";
    zero.originatingMachine = writerActivityRepeat(u'm', 300);
    zero.serviceMachine = u"host";
    zero.providerName = u"Microsoft Software Shadow Copy provider 1.0";
    // Only the shadow id is set in this event. Its missing texts have to end as empty strings,
    // whereas the missing id of the event before it ends as NULL.
    events::VolumeShadowCopyDeleteEvent known(nullptr, at(kWriterActivityNow + 1));
    for (std::size_t i = 0; i < 16; ++i)
        known.shadowId.data[i] = static_cast<std::uint8_t>(0xa0 + i);

    const events::PnPDeviceInterface disk{u"GUID_DEVINTERFACE_DISK", u"\\\\?\\USBSTOR#Disk"};
    const events::PnPDeviceInterface volume{u"GUID_DEVINTERFACE_VOLUME", u"\\\\?\\STORAGE#Volume"};
    events::PnPDeviceInfo stick;
    stick.deviceName = u"SanDisk Cruzer";
    stick.className = u"DiskDrive";
    // The table gives these back in decimal: 0x0781 is 7 * 256 + 129 = 1921, and 0x5567 is 21863.
    stick.hardwareInfo = events::PnPHardwareInfo{0x0781, 0x5567};
    stick.interfaces = {disk, volume};
    events::USBMountEvent first(nullptr, at(kWriterActivityNow + 2), 0, stick);
    // The same device again: its interfaces are not stored twice.
    events::USBMountEvent again(nullptr, at(kWriterActivityNow + 3), 1, stick);
    events::PnPDeviceInfo headset;
    headset.deviceName = u"Headset";
    headset.className = u"Bluetooth";
    // This device has neither hardware info nor interfaces. Vendor and product become NULL and no
    // link rows are written, while the Bluetooth id, which is NULL for the stick, is filled.
    headset.bluetoothId = u"BTHENUM\\{0000110b}";
    events::USBMountEvent bare(nullptr, at(kWriterActivityNow + 4), 0, headset);
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&zero, &known, &first, &again, &bare})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    // The machine name of 300 units is cut to 260, and the provider name is short enough to keep
    // its 43. The second row shows the bytes a0 to af in the order they were set.
    EXPECT_EQ(query("SELECT " + relative("eventId") +
                    ", timestamp, HEX(shadowId), CHAR_LENGTH(originatingMachine), serviceMachine, "
                    "CHAR_LENGTH(providerName) FROM events_volume_shadow_copy_delete ORDER BY eventId"),
              "0\t2026-12-17 00:00:00\tNULL\t260\thost\t43\n"
              "1\t2026-12-17 00:00:01\tA0A1A2A3A4A5A6A7A8A9AAABACADAEAF\t0\t\t0\n");
    EXPECT_EQ(query("SELECT " + relative("eventId") +
                    ", timestamp, deviceName, className, vendorId, productId, bluetoothId "
                    "FROM events_usb_mount ORDER BY eventId"),
              "2\t2026-12-17 00:00:02\tSanDisk Cruzer\tDiskDrive\t1921\t21863\tNULL\n"
              "3\t2026-12-17 00:00:03\tSanDisk Cruzer\tDiskDrive\t1921\t21863\tNULL\n"
              "4\t2026-12-17 00:00:04\tHeadset\tBluetooth\tNULL\tNULL\tBTHENUM\\\\{0000110b}\n");
    // Two events with two interfaces each make four link rows, and these share the two interface
    // rows counted below. Event 4 has no interfaces and so does not appear.
    EXPECT_EQ(query("SELECT " + relative("m.eventId") +
                    ", i.name FROM events_usb_interfaces m JOIN usb_interfaces i ON i.id = m.interfaceId "
                    "ORDER BY m.eventId, i.name"),
              "2\tGUID_DEVINTERFACE_DISK\n2\tGUID_DEVINTERFACE_VOLUME\n"
              "3\tGUID_DEVINTERFACE_DISK\n3\tGUID_DEVINTERFACE_VOLUME\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM usb_interfaces"), "2\n");
}

TEST_F(WriterActivityDataTest, FilteredEventsLeaveNoKindRowsAndTheQueuesEmptyWithTheBatch)
{
    // Every event older than the threshold: event rows and per-kind rows alike are left out.
    auto worker = makeWorker(kWriterActivityNow);
    // This event and the four after it lie ten seconds below the threshold. They are of five
    // kinds, so each way of collecting records has to apply the filter.
    events::VolumeShadowCopyDeleteEvent shadow(nullptr, at(kWriterActivityNow - 10));
    events::WinServicesActivityEvent service(nullptr, at(kWriterActivityNow - 10), 1, u"svc", 16, 2,
                                             events::FileTarget(), {}, nullptr);
    events::WmiExecutionEvent execution(nullptr, at(kWriterActivityNow - 10));
    events::PnPDeviceInfo device;
    device.interfaces = {{u"name", u"path"}};
    events::USBMountEvent usb(nullptr, at(kWriterActivityNow - 10), 0, device);
    events::AmsiTriggerEvent amsi(nullptr, at(kWriterActivityNow - 10), u"app", u"name", u"script", {});
    // One stored event keeps the batch from being all filtered.
    events::VolumeShadowCopyDeleteEvent stored(nullptr, at(kWriterActivityNow + 5));
    for (events::BaseEvent* event :
         std::vector<events::BaseEvent*>{&shadow, &service, &execution, &usb, &amsi, &stored})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "1\n");
    // One row, from the last event; the filtered deletion of the same kind left nothing, and it
    // did not push the id of the stored one up either.
    EXPECT_EQ(query("SELECT " + relative("eventId") + ", timestamp FROM events_volume_shadow_copy_delete"),
              "0\t2026-12-17 00:00:05\n");
    // The tables of shared texts and interfaces are in the list as well. Their rows are made while
    // records are written, so a filter applied only to the record itself would leave unused names
    // behind.
    for (const char* table : {"events_win_services_activity", "events_wmi_execution", "wmi_strings", "events_usb_mount",
                              "usb_interfaces", "events_amsi", "amsi_scripts_names"})
    {
        // Adds the table name to a failure message, as the assertion is the same for the whole
        // list.
        SCOPED_TRACE(table);
        EXPECT_EQ(query(std::string("SELECT COUNT(*) FROM ") + table), "0\n");
    }

    // The next batch of the same worker writes its own records only, each once.
    events::VolumeShadowCopyDeleteEvent next(nullptr, at(kWriterActivityNow + 6));
    EXPECT_TRUE(worker->consume(next));
    // Had the first flush left its records queued, the earlier deletion would go out again here,
    // and the result would be a third row or a duplicate key error instead of 2 and 2.
    worker->flush();
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT eventId) FROM events_volume_shadow_copy_delete"), "2\t2\n");

    // Outside the event pass nothing is collected.
    worker->setMode(eventwriter::SqlSyncWriter::ModulePass);
    events::VolumeShadowCopyDeleteEvent modulePass(nullptr, at(kWriterActivityNow + 7));
    EXPECT_TRUE(worker->consume(modulePass));
    EXPECT_TRUE(worker->getEventRecords().empty());
}

TEST_F(WriterActivityDataTest, ALostConnectionIsRetriedAndEveryRowStoredOnce)
{
    auto worker = makeWorker();
    // Four different texts, one per column, account for the four rows expected in wmi_strings at
    // the end.
    events::WmiPersistenceEvent persistence(nullptr, at(kWriterActivityNow));
    persistence.filterName = u"F";
    persistence.filterQuery = u"Q";
    persistence.consumerName = u"C";
    persistence.handler = u"H";
    events::PnPDeviceInfo device;
    device.deviceName = u"Stick";
    device.interfaces = {{u"if", u"path"}};
    events::USBMountEvent usb(nullptr, at(kWriterActivityNow + 1), 0, device);
    events::AmsiTriggerEvent amsi(nullptr, at(kWriterActivityNow + 2), u"app", u"", u"Get-Process", {});
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&persistence, &usb, &amsi})
        EXPECT_TRUE(worker->consume(*event));

    // The worker's own session goes away before the batch; the first statement finds it lost.
    auto own = connections->getConnection(1);
    // The pair holds a success flag and the server's id for the session. The flag is checked
    // first, because KILL with an id that was never read would leave this session alive and the
    // test without its subject.
    const auto session = own->connectionId();
    ASSERT_TRUE(session.first);
    // The statement goes through the server helper and not through the connection that it ends.
    vqtest::MariaDbDatabase::queryServer("KILL " + std::to_string(session.second));
    // The connection has to go back to the manager before the flush, so that the worker can draw
    // the session which is now dead.
    own.reset();
    worker->flush();

    // These counts equal what was fed in, one row per event and kind. A second attempt that
    // repeated work the first had already stored would push one of them higher.
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "3\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_wmi_persistence"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_usb_mount"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_usb_interfaces"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_amsi"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM wmi_strings"), "4\n");
    // The counts would also hold if the session had never been lost, so the log is what shows that
    // the writer did go through a retry.
    EXPECT_TRUE(log.contains("Waiting"));
}

TEST_F(WriterActivityDataTest, ARowThatExistsAlreadyIsKeptByTheKindsThatIgnoreDuplicatesOnly)
{
    // Reserving zero ids returns the next free one without using it up. The prediction holds only
    // as long as nothing else takes an event id before the flush.
    const std::int64_t next = eventwriter::IdAllocator::events().reserve(0);
    // Rows a previous attempt left, under the ids this batch is about to take.
    query("INSERT INTO events_wmi_persistence VALUES (" + std::to_string(next) + ", NULL, NULL, -1, -1, -1, -1)");
    // The planted rows use next to next + 3 in the order in which the events are consumed below:
    // persistence, execution, service and task. Their values, -1 and 'before', make it possible to
    // tell them from the rows of the batch.
    query("INSERT INTO events_wmi_execution VALUES (" + std::to_string(next + 1) + ", NULL, -1, -1, -1, 0, NULL, -1)");
    query("INSERT INTO events_win_services_activity VALUES (" + std::to_string(next + 2) + ", NULL, 'before', 0, 0)");
    query("INSERT INTO events_win_scheduled_task (eventId, taskName, taskLocation, enabled) VALUES (" +
          std::to_string(next + 3) + ", 'before', '', 0)");
    auto worker = makeWorker();
    events::WmiPersistenceEvent persistence(nullptr, at(kWriterActivityNow));
    events::WmiExecutionEvent execution(nullptr, at(kWriterActivityNow));
    events::WinServicesActivityEvent service(nullptr, at(kWriterActivityNow), 0, u"after", 1, 1, events::FileTarget(),
                                             {}, nullptr);
    events::WinScheduledTaskEvent task(nullptr, at(kWriterActivityNow));
    task.taskName = u"after";
    task.action = events::ComHandlerClassId{};
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&persistence, &execution, &service, &task})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();
    // Confirms the prediction: the batch starts at the planted id and its four events are stored,
    // so the four per-kind inserts did meet existing rows.
    EXPECT_EQ(query("SELECT MIN(eventId) - " + std::to_string(next) + ", COUNT(*) FROM events"), "0\t4\n");
    EXPECT_EQ(query("SELECT filterNameId FROM events_wmi_persistence"), "-1\n");
    EXPECT_EQ(query("SELECT classNameId FROM events_wmi_execution"), "-1\n");
    // The service was consumed with the name "after", so "before" means that the insert was
    // skipped and the old row was not overwritten.
    EXPECT_EQ(query("SELECT serviceName FROM events_win_services_activity"), "before\n");
    EXPECT_EQ(query("SELECT taskName FROM events_win_scheduled_task"), "before\n");

    // A shadow copy deletion stored twice is an error that leaves the batch.
    const std::int64_t taken = eventwriter::IdAllocator::events().reserve(0);
    query("INSERT INTO events_volume_shadow_copy_delete VALUES (" + std::to_string(taken) +
          ", NULL, NULL, '', '', '', '', '')");
    events::VolumeShadowCopyDeleteEvent shadow(nullptr, at(kWriterActivityNow + 1));
    EXPECT_TRUE(worker->consume(shadow));
    try
    {
        worker->flush();
        // FAIL returns from the test at once, so the check after the try block is reached only
        // when the expected error was caught.
        FAIL() << "the duplicate passed";
    }
    catch (const dbc::SQLException& e)
    {
        // Not just any database error will do: a lost connection, for example, would also be
        // thrown as an error but would prove nothing about duplicates.
        EXPECT_TRUE(e.isDuplicateKey());
    }
    // The kind row planted under this id is still there, but no event row may be: the failed batch
    // must not leave half an event.
    EXPECT_EQ(query("SELECT COUNT(*) FROM events WHERE eventId = " + std::to_string(taken)), "0\n");
}

TEST_F(WriterActivityDataTest, AWmiStringTheTableRefusesStopsTheBatchWithAWriterError)
{
    // The table turns the string away (its insert is ignored as a duplicate of another row), so its lookup
    // answers no id.
    query("ALTER TABLE wmi_strings ADD COLUMN refused TINYINT AS (IF(stringValue LIKE 'refused%', 1, NULL)) "
          "PERSISTENT, ADD UNIQUE KEY writer_activity_refused (refused)");
    // The computed column is 1 for texts that begin with "refused" and NULL for all others. A
    // unique key allows many NULLs but a single 1, and this row takes it. The class name "refused"
    // can then no longer be inserted, while "Win32_Process" still can.
    query("INSERT INTO wmi_strings (stringValue) VALUES ('refused-first')");
    auto worker = makeWorker();
    events::WmiExecutionEvent accepted(nullptr, at(kWriterActivityNow));
    accepted.className = u"Win32_Process";
    events::WmiExecutionEvent refused(nullptr, at(kWriterActivityNow + 1));
    refused.className = u"refused";
    // The order matters: the accepted record is written before the refused one stops the batch,
    // which is what the count of 1 at the end rests on.
    EXPECT_TRUE(worker->consume(accepted));
    EXPECT_TRUE(worker->consume(refused));
    try
    {
        worker->flush();
        // Unlike FAIL this records the failure and carries on, so the table is put back below even
        // when the test goes wrong.
        ADD_FAILURE() << "the batch went through";
    }
    catch (const eventwriter::SqlWriterError& e)
    {
        EXPECT_NE(std::string(e.what()).find("Failed to normalize WMI string"), std::string::npos) << e.what();
    }
    // The schema is shared by the suite. Without these two statements later tests would run
    // against a table that still refuses strings.
    query("DELETE FROM wmi_strings WHERE stringValue = 'refused-first'");
    query("ALTER TABLE wmi_strings DROP KEY writer_activity_refused, DROP COLUMN refused");
    // The record before the refused one stays written; the event rows were not loaded.
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_wmi_execution"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "0\n");
}

namespace
{

// A process of the computer whose image module n the database knows already.
std::shared_ptr<events::ProcessInfo> writerActivityProcess(std::uint32_t pid, std::int64_t key, std::uint8_t module,
                                                           const std::u16string& image)
{
    auto info = std::make_shared<events::ProcessInfo>();
    info->pid = pid;
    info->uniqueIdentifier = key;
    info->imagePath = events::PrefixedPath(0, u"C:\\Windows\\" + image);
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    // Twenty equal bytes, which match the module rows of the test: 1 gives the hash written there
    // as UNHEX(REPEAT('01', 20)).
    sha1.fill(module);
    info->imageIdentity = utils::UniqueModuleIdentifier(std::optional<utils::UniqueModuleIdentifier::Sha1Digest>(sha1),
                                                        std::optional<utils::UniqueModuleIdentifier::Sha256Digest>());
    // The owner is the same for each process, so two processes differ by their pid, key, module
    // and image.
    info->owner.sid = u"S-1-5-21-7";
    info->owner.userName = u"alice";
    info->owner.sidNameUse = 1;
    info->commandLine = image;
    info->startTime = utils::TimePoint(utils::Ticks(kWriterActivityNow * 10'000'000));
    return info;
}

}  // namespace

TEST_F(WriterActivityDataTest, RowsNameTheStoredProcessesOfTheirEvents)
{
    // SetUp does not clear these two tables, and rows already there could match the pids and
    // hashes used below.
    shipped->query("DELETE FROM processes");
    shipped->query("DELETE FROM modules");
    // All three image modules are stored, including that of the unused process. A missing module
    // can therefore not be the reason why process 300 does not appear.
    for (const char* hex : {"01", "02", "03"})
        shipped->query(std::string("INSERT INTO modules (sha1) VALUES (UNHEX(REPEAT('") + hex + "', 20)))");
    auto worker = makeWorker(kWriterActivityNow - 60);
    const auto host = writerActivityProcess(100, 1001, 1, u"powershell.exe");
    const auto client = writerActivityProcess(200, 1002, 2, u"wmic.exe");
    const auto unused = writerActivityProcess(300, 1003, 3, u"other.exe");
    events::AmsiTriggerEvent amsi(host, at(kWriterActivityNow + 1), u"PowerShell", u"", u"Get-Process", {});
    events::WmiExecutionEvent stored(host, at(kWriterActivityNow + 2));
    // The host is the process of the event itself, and the client is a second process that only
    // this record refers to. It has to be stored as well before the record can name it.
    stored.clientProcess = client;
    // Filtered by its age: its client process has no stored event and is not stored for it.
    events::WmiExecutionEvent old(host, at(kWriterActivityNow - 3600));
    old.clientProcess = unused;
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&amsi, &stored, &old})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    // The join finds the process by its pid and compares the ids. If the process had not been
    // stored the result would be empty, which fails just as a wrong id does.
    EXPECT_EQ(query("SELECT a.processId = p.processId FROM events_amsi a JOIN processes p ON p.systemPid = 100"),
              "1\n");
    // Pid 200 is the client, so the row passes only if it names that process and not the host of
    // the event.
    EXPECT_EQ(query("SELECT x.clientProcessId = p.processId FROM events_wmi_execution x "
                    "JOIN processes p ON p.systemPid = 200"),
              "1\n");
    // Its only mention is in the filtered event, so storing it would leave a process row that no
    // stored event needs.
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes WHERE systemPid = 300"), "0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_wmi_execution"), "1\n");
}
