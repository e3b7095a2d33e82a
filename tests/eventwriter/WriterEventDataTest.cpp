/*
 * Runs a writer worker in its event pass against a real database and checks what a flush leaves in
 * the tables. A test builds events, hands them to consume, calls flush and reads the rows back
 * through SQL as text, with tabs between columns and a line break after a row. The database is
 * created once for the suite and its event tables are emptied before a test starts, while
 * connections, configuration and data areas belong to the fixture object. Event ids are mostly
 * compared relative to the smallest stored one, because their absolute values depend on what ran
 * earlier.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/SQLException.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/ModuleMetadata.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/EventRowLoads.h"
#include "eventwriter/ExistingModuleReference.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/SqlWriterWorker.h"
#include "support/Eventually.h"
#include "support/FakeModuleInfoCache.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

using events::FileTarget;
using events::PrefixedPath;

namespace writer_event_data_test
{

// A Linux location kind: its paths keep their case and use "/", so that names read back as written.
constexpr std::uint32_t kHome = 257;

// A tick is a ten-millionth of a second, so 1797465600 seconds become 17974656000000000 ticks.
utils::TimePoint at(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * 10'000'000));
}

// 2026-12-17 00:00:00 UTC and a second later.
const utils::TimePoint kDay = at(1797465600);
const utils::TimePoint kLater = at(1797465601);

// The kind reads back as 257 in both locationKind and mountPoint. The path is stored in two parts:
// "docs/new.txt" gives the directory "docs/", with its slash, and the file name "new.txt".
FileTarget file(std::u16string path)
{
    return FileTarget(PrefixedPath(kHome, std::move(path)));
}

utils::IpAddress ipv4(std::uint8_t last, std::uint16_t port)
{
    return utils::IpAddress{utils::IpV4Bytes{10, 0, 0, last}, port};
}

// A worker of the event pass over a database of its own with the shipped schema; each test starts from
// empty event tables and reads back what a flush stored.
class WriterEventDataTest : public ::testing::Test
{
protected:
    // The database is held in a static pointer because a new fixture object is built for a test,
    // and the member initialisers below already dereference it. It has to exist before the first
    // fixture does.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_data"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    // Tests that loop over cases call this again by hand, so it must stay repeatable and touch
    // nothing but the tables. A table that a new test fills belongs in this list, or its rows
    // would show up in later results.
    void SetUp() override
    {
        std::string sql;
        for (const char* table : {"events",
                                  "events_file_rename",
                                  "events_additional_module",
                                  "events_dns_reply",
                                  "dns_replies",
                                  "events_user_data",
                                  "events_wmi_query",
                                  "wmi_strings",
                                  "events_protocol",
                                  "protocols_name",
                                  "events_bits_job_add_file",
                                  "stored_registry_entries",
                                  "stored_registry_strings",
                                  "stored_registry_binaries",
                                  "daily_events",
                                  "files",
                                  "directories",
                                  "process_owners",
                                  "user_groups",
                                  "processes"})
            sql += std::string("DELETE FROM ") + table + ";";
        shipped->query(sql);
    }

    // Builds a worker for the event pass. A call rewrites server.ini and replaces the
    // configuration object, so a test that makes a second worker continues with that one. The
    // section text must hold complete lines, such as "EventRowLoaders=1\n". Without a statements
    // handler the shipped catalogue is used; a handler or module cache that is passed in must
    // outlive the worker, which is why tests declare it first.
    std::unique_ptr<eventwriter::SqlWriterWorker>
    makeWorker(const std::string& serverSection = "",
               std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds = {},
               cloudutils::IModuleInfoCache* moduleInfoCache = nullptr,
               const dbc::ISqlStatementsHandler* statements = nullptr)
    {
        const auto ini = dir.path() / "server.ini";
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete on disk before the configuration manager opens it.
        std::ofstream(ini) << "[Server]\n" << serverSection;
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        return std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = *configuration,
                                                        .statements = *(statements ? statements : catalogue.get()),
                                                        .data = {*dataServer, *dataTranslations, *dataHistory},
                                                        .cacheStats = stats,
                                                        .time = utils::defaultTimeSource(),
                                                        .moduleInfoCache = moduleInfoCache},
            eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::EventPass,
                                                  .thresholds = thresholds,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
    }

    // Events before kDay are too old to be stored.
    static eventwriter::SqlSyncWriter::TimestampThresholds olderThanTheDayIsFiltered()
    {
        // The first threshold is kDay in ticks: an event at kDay itself is kept, one a second
        // earlier is dropped. The second is the lowest possible value, so no timestamp can fall
        // below it.
        return {kDay.time_since_epoch().count(), std::numeric_limits<std::int64_t>::min()};
    }

    static std::string query(const std::string& sql) { return shipped->query(sql); }
    // The event id relative to the batch's first stored event.
    static std::string relativeId(const std::string& column)
    {
        // With stored ids 41, 42 and 43 this yields 0, 1 and 2. It needs at least one row in
        // events: over an empty table MIN is NULL, and so is the difference.
        return "(" + column + " - (SELECT MIN(eventId) FROM events))";
    }

    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    // Stays null until makeWorker fills it. It lives in the fixture so that it outlasts the
    // workers, which are locals of the test bodies.
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    // Members are initialised in the order of their declaration and destroyed in reverse, so the
    // log has to stand above the connection manager that is given it.
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    // Declared above the three areas because their initialisers call it.
    da::DataAreas dataAccess = shipped->create(3);
    std::shared_ptr<da::IDatabaseServerData> dataServer = dataAccess.area<da::IDatabaseServerData>();
    std::shared_ptr<da::IContentTranslationsData> dataTranslations = dataAccess.area<da::IContentTranslationsData>();
    std::shared_ptr<da::IActionHistoryData> dataHistory = dataAccess.area<da::IActionHistoryData>();
    eventwriter::ETWCacheStats stats;
};

vqtest::ShippedDataAccess* WriterEventDataTest::shipped = nullptr;

TEST_F(WriterEventDataTest, FileEventsBecomeRowsWithTheirPathsAndRenamesKeepTheNewPath)
{
    auto worker = makeWorker("", olderThanTheDayIsFiltered());

    events::FileIoCreateEvent created(nullptr, kDay);
    created.targetFile = file(u"docs/new.txt");
    events::FileIoReadWriteEvent written(nullptr, kDay);
    written.targetFile = file(u"docs/new.txt");
    events::FileAttributeEvent attribute(nullptr, kDay);
    attribute.targetFile = file(u"bin/tool");
    // The mode is stored in detailValue and again in port, which is why 64 appears twice in the
    // expected row.
    attribute.mode = 64;
    events::FileRenameEvent renamed(nullptr, kLater);
    renamed.targetFile = file(u"docs/draft.txt");
    renamed.newFile = file(u"archive/final.txt");
    // Too old: neither its row nor its new path is stored.
    events::FileRenameEvent oldRename(nullptr, at(1797465599));
    oldRename.targetFile = file(u"docs/old.txt");
    oldRename.newFile = file(u"archive/older.txt");
    for (events::BaseEvent* event :
         std::initializer_list<events::BaseEvent*>{&created, &written, &attribute, &renamed, &oldRename})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    // The inner joins drop an event whose directory or file reference is missing, so a lost name
    // would show here as a missing line and not as a NULL.
    EXPECT_EQ(query("SELECT " + relativeId("e.eventId") +
                    ", e.timestamp, e.locationKind, e.mountPoint, d.dirName, f.fileName, e.detailKind, "
                    "e.detailValue, e.port FROM events e JOIN directories d ON d.dirId = e.dirId JOIN files f ON "
                    "f.fileId = e.fileId ORDER BY e.eventId"),
              "0\t2026-12-17 00:00:00\t257\t257\tdocs/\tnew.txt\t0\t0\t0\n"
              "1\t2026-12-17 00:00:00\t257\t257\tdocs/\tnew.txt\t0\t0\t0\n"
              "2\t2026-12-17 00:00:00\t257\t257\tbin/\ttool\t10\t64\t64\n"
              "3\t2026-12-17 00:00:01\t257\t257\tdocs/\tdraft.txt\t0\t0\t0\n");
    EXPECT_EQ(query("SELECT " + relativeId("r.eventId") +
                    ", r.timestamp, r.mountPoint, d.dirName, f.fileName FROM events_file_rename r JOIN directories d "
                    "ON d.dirId = r.dirId JOIN files f ON f.fileId = r.fileId"),
              "3\t2026-12-17 00:00:01\t257\tarchive/\tfinal.txt\n");
    // One name row per distinct name: the events and the renames share them.
    EXPECT_EQ(query("SELECT COUNT(*) FROM directories"), "3\n");
    // The pattern covers old.txt and older.txt, the source and the target of the dropped rename:
    // names are not stored for an event that gets no row.
    EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE fileName LIKE 'old%'"), "0\n");
    EXPECT_TRUE(log.contains("EventsFileRename - files: 0/0/1/1; EventsFileRename - dirs: 0/0/1/1"));
}

TEST_F(WriterEventDataTest, PathsLongerThanTheirColumnsAreCutWithoutSplittingASurrogatePair)
{
    struct Case
    {
        const char* what;
        std::u16string directory;
        std::u16string name;
        std::size_t directoryUnits;
        std::size_t nameUnits;
    };
    // A pair that would straddle the limit goes as a whole; an ordinary unit there is kept.
    const std::u16string pair = u"\U0001F600";
    // The columns hold 330 units for a directory and 260 for a name. In the first case 329 letters
    // come before the pair, so its first half would be unit 330 and its second half unit 331; the
    // pair is dropped and 329 units remain, without the closing slash. The name does the same at
    // 259. In the second case 400 and 300 plain letters are cut to exactly 330 and 260.
    const std::vector<Case> cases = {
        {"pair across both limits", std::u16string(329, u'd') + pair + u"/", std::u16string(259, u'f') + pair, 329,
         259},
        {"ordinary units", std::u16string(400, u'e') + u"/", std::u16string(300, u'g'), 330, 260},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Empties the tables between the cases, since the query below reads whatever events it
        // finds and expects a single row.
        SetUp();
        auto worker = makeWorker();
        events::FileIoCreateEvent created(nullptr, kDay);
        created.targetFile = file(c.directory + c.name);
        worker->consume(created);
        worker->flush();
        // In UTF-16 units: a whole pair counts twice.
        const std::string expected = std::to_string(c.directoryUnits) + "\t" + std::to_string(c.nameUnits) + "\n";
        // LENGTH counts bytes and a UTF-16 unit has two, so 330 letters give 660 bytes and then
        // 330. CHAR_LENGTH would count a pair as one character and hide the difference under test.
        EXPECT_EQ(
            query("SELECT LENGTH(CONVERT(d.dirName USING utf16)) DIV 2, LENGTH(CONVERT(f.fileName USING "
                  "utf16)) DIV 2 FROM events e JOIN directories d ON d.dirId = e.dirId JOIN files f ON f.fileId = "
                  "e.fileId"),
            expected);
    }
}

TEST_F(WriterEventDataTest, NetworkEventsStoreHostAddressPortAndTheirIdentifiedProtocol)
{
    auto worker = makeWorker();
    events::TcpIpEvent connect(nullptr, kDay, 12, u"intranet");
    connect.address = ipv4(5, 443);
    // Without an address that converts, the event leaves no row.
    events::TcpIpEvent nowhere(nullptr, kDay, 12, u"nowhere");
    events::TcpIpProtocolIdentifiedEvent first(nullptr, kDay, u"mail", u"SMTP", true);
    first.address = ipv4(6, 25);
    // An unknown direction is a third state beside true and false: it is stored as NULL, while the
    // false of the next event is stored as 0.
    events::TcpIpProtocolIdentifiedEvent second(nullptr, kLater, u"mail", u"SMTP", std::nullopt);
    second.address = ipv4(6, 25);
    events::TcpIpProtocolIdentifiedEvent other(nullptr, kLater, u"web", u"HTTP", false);
    // The address reads back in its shortened form fe80::1, and the port goes into its own column.
    other.address = utils::IpAddress{utils::IpV6Bytes{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 80};
    for (events::BaseEvent* event :
         std::initializer_list<events::BaseEvent*>{&connect, &nowhere, &first, &second, &other})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    EXPECT_EQ(query("SELECT e.detailKind, e.locationKind, d.dirName, f.fileName, e.port FROM events e JOIN directories "
                    "d ON d.dirId = e.dirId JOIN files f ON f.fileId = e.fileId ORDER BY e.eventId"),
              "2\t0\tintranet\t10.0.0.5\t443\n"
              "2\t0\tmail\t10.0.0.6\t25\n"
              "2\t0\tmail\t10.0.0.6\t25\n"
              "2\t0\tweb\tfe80::1\t80\n");
    // A name met twice is inserted once.
    EXPECT_EQ(query("SELECT " + relativeId("p.eventId") +
                    ", n.protocolName, IFNULL(p.isInbound, 'NULL') FROM events_protocol p JOIN protocols_name n ON "
                    "n.protocolId = p.protocolId ORDER BY p.eventId"),
              "1\tSMTP\t1\n2\tSMTP\tNULL\n3\tHTTP\t0\n");
    // Three events name two protocols, SMTP twice and HTTP once.
    EXPECT_EQ(query("SELECT COUNT(*) FROM protocols_name"), "2\n");

    // Another worker finds the stored name instead of inserting it again.
    auto next = makeWorker();
    events::TcpIpProtocolIdentifiedEvent again(nullptr, kLater, u"mail", u"HTTP", true);
    again.address = ipv4(7, 80);
    next->consume(again);
    next->flush();
    // One HTTP row comes from the first worker and one from the second, and both refer to the same
    // protocol id.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT p.protocolId) FROM events_protocol p JOIN protocols_name n ON "
                    "n.protocolId = p.protocolId WHERE n.protocolName = 'HTTP'"),
              "2\t1\n");
}

TEST_F(WriterEventDataTest, AProtocolIsInsertedOnceAndAStoredOneThatCannotBeFoundIsAnError)
{
    // insertProtocol is static and takes its connection and statements as arguments, so this test
    // needs no worker and no flush.
    auto connection = connections->getConnection(1);
    vqtest::FakeSqlStatementsHandler statements;
    const std::int32_t inserted = eventwriter::SqlWriterWorker::insertProtocol(*connection, statements, "RDP");
    EXPECT_GT(inserted, 0);
    // Stored already (as by another writer): the insert affects nothing and the stored id answers.
    EXPECT_EQ(eventwriter::SqlWriterWorker::insertProtocol(*connection, statements, "RDP"), inserted);
    EXPECT_EQ(query("SELECT COUNT(*) FROM protocols_name"), "1\n");

    // This lookup cannot match, because the stored id was shown above to be greater than zero. The
    // insert affects nothing either, as the name is already there, so neither way yields an id and
    // the error is what remains.
    statements.replace(dbc::sqlStatement<"GET_PROTOCOL">(),
                       "SELECT protocolId FROM protocols_name WHERE protocolName = ? "
                       "AND protocolId < 0");
    try
    {
        eventwriter::SqlWriterWorker::insertProtocol(*connection, statements, "RDP");
        // FAIL records the failure and returns from the test, so the handler below runs for a
        // thrown SqlWriterError and not for this line.
        FAIL() << "no error";
    }
    catch (const eventwriter::SqlWriterError& e)
    {
        EXPECT_NE(std::string(e.what()).find("Can't find protocol: 'RDP'"), std::string::npos) << e.what();
    }
}

TEST_F(WriterEventDataTest, HttpRequestsTakeTheirDetailKindFromTheProtocol)
{
    struct Case
    {
        std::int32_t protocol;
        std::int32_t kind;
    };
    // Protocols 0, 1 and 2 map to the kinds 5, 6 and 7. The value 9 has no kind of its own and
    // falls back to 6, the same as protocol 1.
    const std::vector<Case> cases = {{0, 5}, {1, 6}, {2, 7}, {9, 6}};
    auto worker = makeWorker();
    for (const Case& c : cases)
    {
        events::HttpEvent request(nullptr, kDay);
        request.protocol = c.protocol;
        // The number at the end of the address makes the four directory names distinct, so that a
        // row can be matched to its case.
        request.url = u"https://example.test/p" + utils::toWide(std::to_string(c.protocol));
        request.status = 200;
        request.address = ipv4(9, 8080);
        worker->consume(request);
    }
    worker->flush();
    // A request reuses the general columns: the status is stored as locationKind, the requested
    // address as the directory name and the peer's IP address as the file name.
    EXPECT_EQ(query("SELECT e.detailKind, e.locationKind, d.dirName, f.fileName, e.port FROM events e JOIN directories "
                    "d ON d.dirId = e.dirId JOIN files f ON f.fileId = e.fileId ORDER BY e.eventId"),
              "5\t200\thttps://example.test/p0\t10.0.0.9\t8080\n"
              "6\t200\thttps://example.test/p1\t10.0.0.9\t8080\n"
              "7\t200\thttps://example.test/p2\t10.0.0.9\t8080\n"
              "6\t200\thttps://example.test/p9\t10.0.0.9\t8080\n");
}

TEST_F(WriterEventDataTest, DnsRepliesAreStoredInTheirOrderWithTheirTypesAndTextsOnce)
{
    auto worker = makeWorker("", olderThanTheDayIsFiltered());
    events::DnsResolveEvent lookup(nullptr, kDay);
    lookup.query = u"portal.example.test";
    // The reply code is stored in the port column, which is why the first row shows 3 and the
    // second, where none is set, shows 0.
    lookup.replyCode = 3;
    // A name answer brings its own type, here 5 and further down 16. The address answers carry
    // none and are stored as type 1 for IPv4 and type 28 for IPv6.
    lookup.replies.push_back(events::DnsNameAnswer{5, u"alias.example.test"});
    lookup.replies.push_back(events::DnsIpv4Answer{{192, 0, 2, 1}});
    lookup.replies.push_back(events::DnsIpv6Answer{{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}});
    lookup.replies.push_back(events::DnsOtherAnswer{99});
    // Longer than the column: 4000 of the 5000 characters are kept.
    lookup.replies.push_back(events::DnsNameAnswer{16, std::u16string(5000, u't')});
    events::DnsResolveEvent repeated(nullptr, kLater);
    repeated.query = u"portal.example.test";
    repeated.replies.push_back(events::DnsIpv4Answer{{192, 0, 2, 1}});
    // Too old: its replies are not stored.
    events::DnsResolveEvent old(nullptr, at(1797465599));
    old.replies.push_back(events::DnsIpv4Answer{{198, 51, 100, 1}});
    for (events::BaseEvent* event : std::initializer_list<events::BaseEvent*>{&lookup, &repeated, &old})
        worker->consume(*event);
    worker->flush();

    // A lookup has no directory, so dirId stays NULL. The query therefore joins the files alone,
    // where the queried name is stored.
    EXPECT_EQ(query("SELECT e.detailKind, f.fileName, e.port, e.dirId IS NULL FROM events e JOIN files f ON f.fileId = "
                    "e.fileId ORDER BY e.eventId"),
              "8\tportal.example.test\t3\t1\n8\tportal.example.test\t0\t1\n");
    // Texts over 100 characters are replaced by their length, so the long reply shows as 4000. The
    // order starts again at 0 for the second lookup.
    EXPECT_EQ(query("SELECT " + relativeId("x.eventId") +
                    ", x.replyOrder, x.replyType, IF(CHAR_LENGTH(r.reply) > 100, CHAR_LENGTH(r.reply), r.reply), "
                    "x.timestamp FROM events_dns_reply x JOIN dns_replies r ON r.replyId = x.replyId ORDER BY "
                    "x.eventId, x.replyOrder"),
              "0\t0\t5\talias.example.test\t2026-12-17 00:00:00\n"
              "0\t1\t1\t192.0.2.1\t2026-12-17 00:00:00\n"
              "0\t2\t28\t2001:db8::2\t2026-12-17 00:00:00\n"
              "0\t3\t99\t\t2026-12-17 00:00:00\n"
              "0\t4\t16\t4000\t2026-12-17 00:00:00\n"
              "1\t0\t1\t192.0.2.1\t2026-12-17 00:00:01\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM dns_replies"), "5\n");
}

TEST_F(WriterEventDataTest, UserActivitiesStoreTheirAccountsGroupAndLogon)
{
    auto worker = makeWorker("", olderThanTheDayIsFiltered());

    events::UserManagementActivityEvent created(nullptr, kDay, 7);
    created.userName = u"alice";
    created.userSID = u"S-1-5-21-1-1001";
    created.doneByUserName = u"admin";
    created.doneByUserSID = u"S-1-5-21-1-500";
    events::UserLogonActivityEvent logon(nullptr, kDay, 1);
    logon.userName = u"alice";
    logon.userSID = u"S-1-5-21-1-1001";
    logon.logonType = events::UserLogonActivityEvent::LogonType{2};
    // Cut to 256 characters, as the length in the expected row shows.
    logon.authenticationPackageName = std::u16string(300, u'k');
    logon.logonProcessName = u"User32";
    logon.elevatedToken = true;
    // Hexadecimal 3e7 is 999 in the row read back.
    logon.logonId = 0x3e7;
    events::UserRemoteLogonActivityEvent remote(nullptr, kLater, 1);
    remote.userName = u"bob";
    remote.userSID = u"S-1-5-21-1-1002";
    remote.logonType = events::UserLogonActivityEvent::LogonType{10};
    remote.hostname = u"laptop";
    remote.address = ipv4(20, 3389);
    remote.linkedLogonId = 77;
    events::UserInGroupManagementActivityEvent joined(nullptr, kLater, 5);
    joined.userName = u"bob";
    joined.userSID = u"S-1-5-21-1-1002";
    joined.groupSID = u"S-1-5-32-544";
    joined.groupName = u"Administrators";
    // Too old for a row, but its account is still stored.
    events::UserManagementActivityEvent old(nullptr, at(1797465599), 8);
    old.userName = u"carol";
    old.userSID = u"S-1-5-21-1-1003";
    for (events::BaseEvent* event : std::initializer_list<events::BaseEvent*>{&created, &logon, &remote, &joined, &old})
        worker->consume(*event);
    worker->flush();

    // The target account is joined strictly, since these four events have one. The acting account
    // and the group use LEFT JOIN, because otherwise the rows without them would vanish from the
    // result instead of showing NULL.
    EXPECT_EQ(query("SELECT " + relativeId("u.eventId") +
                    ", t.username, IFNULL(b.username, 'NULL'), IFNULL(g.groupName, 'NULL'), IFNULL(u.logonType, "
                    "'NULL'), IFNULL(CHAR_LENGTH(u.authPackageName), 'NULL'), IFNULL(u.logonProcessName, 'NULL'), "
                    "IFNULL(u.elevatedToken, 'NULL'), IFNULL(u.logonId, 'NULL'), IFNULL(u.linkedLogonId, 'NULL') "
                    "FROM events_user_data u JOIN process_owners t ON t.ownerId = u.targetUserId LEFT JOIN "
                    "process_owners b ON b.ownerId = u.doneByUserId LEFT JOIN user_groups g ON g.ugId = "
                    "u.userGroupId ORDER BY u.eventId"),
              "0\talice\tadmin\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\n"
              "1\talice\tNULL\tNULL\t2\t256\tUser32\t1\t999\tNULL\n"
              "2\tbob\tNULL\tNULL\t10\tNULL\tNULL\tNULL\tNULL\t77\n"
              "3\tbob\tNULL\tAdministrators\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\n");
    // The remote logon's row carries where it came from.
    EXPECT_EQ(query("SELECT e.detailKind, d.dirName, f.fileName, e.port FROM events e JOIN directories d ON d.dirId = "
                    "e.dirId JOIN files f ON f.fileId = e.fileId"),
              "2\tlaptop\t10.0.0.20\t3389\n");
    // Alice and Bob appear in two events but have one row apiece. Admin was met just as the acting
    // account and is stored in the same table.
    EXPECT_EQ(query("SELECT username FROM process_owners ORDER BY username"), "admin\nalice\nbob\ncarol\n");
}

TEST_F(WriterEventDataTest, WmiQueriesStoreTheirTextsOnceAndCutToTheirColumns)
{
    auto worker = makeWorker();
    events::WmiQueryEvent first(nullptr, kDay);
    first.query = u"SELECT * FROM Win32_Process";
    first.local = true;
    events::WmiQueryEvent remote(nullptr, kLater);
    // Longer than the column: 768 of the 800 characters are kept.
    remote.query = std::u16string(800, u'q');
    remote.clientMachineFQDN = u"host.example.test";
    events::WmiQueryEvent repeated(nullptr, kLater);
    repeated.query = u"SELECT * FROM Win32_Process";
    repeated.clientMachineFQDN = u"host.example.test";
    for (events::BaseEvent* event : std::initializer_list<events::BaseEvent*>{&first, &remote, &repeated})
        worker->consume(*event);
    worker->flush();

    EXPECT_EQ(query("SELECT " + relativeId("w.eventId") +
                    ", IF(CHAR_LENGTH(q.stringValue) > 100, CHAR_LENGTH(q.stringValue), q.stringValue), w.isLocal, "
                    "c.stringValue, IFNULL(w.clientProcessId, 'NULL') FROM events_wmi_query w JOIN wmi_strings q ON "
                    "q.stringId = w.queryId JOIN wmi_strings c ON c.stringId = w.clientMachineId ORDER BY w.eventId"),
              "0\tSELECT * FROM Win32_Process\t1\t\tNULL\n"
              "1\t768\t0\thost.example.test\tNULL\n"
              "2\tSELECT * FROM Win32_Process\t0\thost.example.test\tNULL\n");
    // Queries and machine names share one table. Two distinct query texts, the host name used by
    // two events and the text stored for the first event, whose client machine is not set, make
    // four rows.
    EXPECT_EQ(query("SELECT COUNT(*) FROM wmi_strings"), "4\n");
}

TEST_F(WriterEventDataTest, AWmiQueryKeepsItsClientProcessOnlyWhenItsRowIsStored)
{
    auto worker = makeWorker("", olderThanTheDayIsFiltered());
    // The pid also serves as the unique identifier, so processes with different pids count as
    // different ones and the stored rows can be recognised by systemPid.
    const auto process = [](std::uint32_t pid, std::u16string image) {
        auto info = std::make_shared<events::ProcessInfo>();
        info->pid = pid;
        info->uniqueIdentifier = pid;
        info->imagePath = PrefixedPath(kHome, std::move(image));
        info->startTime = kDay;
        return info;
    };
    // Two processes belong to this event: 4000 performed it and is referenced from the event row,
    // while 4100 is the client and is referenced from the query's own row.
    events::WmiQueryEvent stored(process(4000, u"bin/agent"), kDay);
    stored.query = u"SELECT * FROM Win32_Share";
    stored.clientProcess = process(4100, u"bin/wmic");
    // Too old: its client is not worth a process row.
    events::WmiQueryEvent old(nullptr, at(1797465599));
    old.query = u"SELECT * FROM Win32_Share";
    old.clientProcess = process(4200, u"bin/other");
    worker->consume(stored);
    worker->consume(old);
    worker->flush();

    // The processes table is joined twice, once for the process of the event and once for the
    // client. A missing reference on either side would leave the result empty.
    EXPECT_EQ(query("SELECT a.systemPid, c.systemPid FROM events_wmi_query w JOIN events e ON e.eventId = w.eventId "
                    "JOIN processes a ON a.processId = e.process JOIN processes c ON c.processId = "
                    "w.clientProcessId"),
              "4000\t4100\n");
    // Process 4200 is absent: the client of a dropped event must not reach the table, even though
    // the event itself was consumed.
    EXPECT_EQ(query("SELECT systemPid FROM processes ORDER BY systemPid"), "4000\n4100\n");
}

TEST_F(WriterEventDataTest, BitsJobsStoreTheirOwnerTitleAndRemotePath)
{
    auto worker = makeWorker();
    // Of the two files, the first goes into the event row and the second into the row of the job.
    // The quotes in the title check that such characters are stored unchanged.
    events::BitsJobAddFileEvent added(nullptr, kDay, events::UserInfo{u"svc", u"", u"S-1-5-21-1-1100", 1},
                                      u"Update 'weekly'", 3, file(u"downloads/update.bin"), file(u"remote/update.bin"));
    // A mounted disk shares detail kind 4 with the job but has no row in the job table, so the
    // second query returns a single line.
    events::WinVirtualDiskMountedEvent mounted(nullptr, kDay);
    mounted.vhdFile = file(u"images/disk.vhdx");
    worker->consume(added);
    worker->consume(mounted);
    worker->flush();

    EXPECT_EQ(query("SELECT e.detailKind, d.dirName, f.fileName FROM events e JOIN directories d ON d.dirId = e.dirId "
                    "JOIN files f ON f.fileId = e.fileId ORDER BY e.eventId"),
              "4\tdownloads/\tupdate.bin\n4\timages/\tdisk.vhdx\n");
    EXPECT_EQ(query("SELECT " + relativeId("b.eventId") +
                    ", o.username, b.jobTitle, b.fileCount, b.mountPoint, d.dirName, f.fileName FROM "
                    "events_bits_job_add_file b JOIN process_owners o ON o.ownerId = b.ownerId JOIN directories d ON "
                    "d.dirId = b.dirId JOIN files f ON f.fileId = b.fileId"),
              "0\tsvc\tUpdate 'weekly'\t3\t257\tremote/\tupdate.bin\n");
}

TEST_F(WriterEventDataTest, RegistryValuesAreStoredAsTheSettingAsks)
{
    struct Case
    {
        const char* setting;
        std::string entries;
    };
    // ALARMS keeps the values of alarm-triggering events only; these events triggered none.
    const std::vector<Case> cases = {
        {"NONE", ""},
        {"ALARMS", ""},
        {"ALL", "0\ttext value\tNULL\tNULL\n1\tNULL\tNULL\t42\n2\tNULL\t00FF10\tNULL\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        SetUp();
        auto worker = makeWorker(std::string("StoreRegistryValues=") + c.setting + "\n", olderThanTheDayIsFiltered());
        // The size is passed separately from the data, so that a value of three bytes can claim
        // 70000 and exceed 16 bits without a large buffer.
        const auto setValue = [](utils::TimePoint time, events::RegistryValue::Data data, std::uint32_t size) {
            events::RegistryEvent event(nullptr, time);
            event.type = 36;
            event.registryKey = file(u"software/vendor/setting");
            event.registryValue = events::RegistryValue{size, std::move(data)};
            return event;
        };
        std::vector<events::RegistryEvent> registry;
        registry.push_back(setValue(kDay, std::u16string(u"text value"), 20));
        registry.push_back(setValue(kDay, std::int64_t{42}, 4));
        registry.push_back(setValue(kDay, std::vector<std::uint8_t>{0x00, 0xff, 0x10}, 70000));
        // Too old, and a key creation: neither has a value to store.
        registry.push_back(setValue(at(1797465599), std::u16string(u"old value"), 9));
        events::RegistryEvent created(nullptr, kDay);
        created.type = 32;
        created.registryKey = file(u"software/vendor");
        registry.push_back(created);
        // Four of the five events get rows, and their ports follow from the sizes: 20 gives 21, 4
        // gives 5, 70000 gives -1, and the key creation gives 0.
        for (events::RegistryEvent& event : registry)
            worker->consume(event);
        worker->flush();

        // The size plus one, -1 past 16 bits, 0 without a size.
        EXPECT_EQ(query("SELECT e.detailKind, e.port FROM events e ORDER BY e.eventId"), "1\t21\n1\t5\n1\t-1\n1\t0\n");
        // The event rows are the same under the three settings; what changes is whether entries
        // exist. The LEFT JOINs keep an entry that refers to one kind of value or to none, and
        // without entries the query returns no text at all.
        EXPECT_EQ(query("SELECT " + relativeId("r.eventId") +
                        ", IFNULL(s.stringValue, 'NULL'), IFNULL(HEX(b.binaryValue), 'NULL'), IFNULL(r.intValue, "
                        "'NULL') FROM stored_registry_entries r LEFT JOIN stored_registry_strings s ON "
                        "s.stringValueId = r.stringValueId LEFT JOIN stored_registry_binaries b ON b.binaryValueId = "
                        "r.binaryValueId ORDER BY r.eventId"),
                  c.entries);
    }
}

TEST_F(WriterEventDataTest, PerKindDataStoredBeforeAFailedLoadOfTheEventRowsIsNotWrittenAgain)
{
    // Starts out with working statements, so a test can break one between two flushes. It is
    // declared before the worker, which goes on using it until it is destroyed.
    vqtest::FakeSqlStatementsHandler statements;
    auto worker = makeWorker("StoreRegistryValues=ALL\n", std::nullopt, nullptr, &statements);
    const auto setValue = [](std::int64_t value) {
        events::RegistryEvent event(nullptr, kDay);
        event.type = 36;
        event.registryKey = file(u"software/vendor/counter");
        event.registryValue = events::RegistryValue{8, value};
        return event;
    };
    events::RegistryEvent first = setValue(1);
    worker->consume(first);
    // The event rows cannot be loaded, whether they go through the temporary table or straight to the events:
    // the batch ends after the per-kind data was stored.
    statements.replace(dbc::sqlStatement<"INSERT_EVENTS">(), "INSERT INTO no_such_table SELECT 1");
    statements.replace(dbc::sqlStatement<"WRITER_LOAD_EVENTS">(), "INSERT INTO no_such_table SELECT 1");
    // The failure has to reach the caller; swallowing it would let a batch without event rows pass
    // as stored.
    EXPECT_THROW(worker->flush(), dbc::SQLException);
    EXPECT_EQ(query("SELECT COUNT(*) FROM stored_registry_entries"), "1\n");

    // The next batch of the same worker stores its own value, and the first one is not written again
    // (its entry would be a duplicate key).
    statements.overrides.erase(dbc::sqlStatement<"INSERT_EVENTS">());
    statements.overrides.erase(dbc::sqlStatement<"WRITER_LOAD_EVENTS">());
    events::RegistryEvent second = setValue(2);
    worker->consume(second);
    EXPECT_NO_THROW(worker->flush());
    // The values are read without relative ids, because the first entry has no event row to
    // measure from. Their order shows that the second batch received a higher event id than the
    // failed one, so the ids were not handed out again.
    EXPECT_EQ(query("SELECT intValue FROM stored_registry_entries ORDER BY eventId"), "1\n2\n");
}

TEST_F(WriterEventDataTest, TheEventRowsWaitForATurnAmongTheServersLoadsAndAreStoredWhenOneFrees)
{
    // One load at a time, and the turn is taken: the writer stores the batch's names and then waits, with
    // no event row written, until the turn is given back.
    auto worker = makeWorker("EventRowLoaders=1\n");
    // Read after makeWorker, because the limit of 1 comes from the settings that worker was built
    // with. With a higher limit the flush would find a free turn and the wait below would not
    // happen.
    eventwriter::EventRowLoads& loads = eventwriter::EventRowLoads::shared();
    ASSERT_EQ(loads.limit(), 1u);
    // Held by pointer so that the events keep their addresses while the vector grows; they have
    // already been handed to the worker by then.
    std::vector<std::unique_ptr<events::FileIoCreateEvent>> created;
    for (int i = 0; i < 3; ++i)
    {
        created.push_back(std::make_unique<events::FileIoCreateEvent>(nullptr, kDay));
        created.back()->targetFile = file(u"docs/file" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        worker->consume(*created.back());
    }
    // An optional lets the turn be given back in the middle of the test rather than at the end of
    // the scope.
    std::optional<eventwriter::EventRowLoads::Turn> held;
    held.emplace(loads);
    // An exception that leaves a thread's function ends the program, so it is caught there and
    // carried over. It may be read once the thread has been joined.
    std::exception_ptr failure;
    std::thread flushing([&] {
        try
        {
            worker->flush();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    });
    // The result is kept and checked later. An ASSERT here would return while the thread is still
    // joinable, and destroying such a thread ends the program. The turn must also be released
    // before the join, or the flush would wait for it without end.
    const bool waited = vqtest::eventually([&] { return loads.waiting() == 1; });
    const std::string whileWaiting = query("SELECT COUNT(*) FROM events");
    held.reset();
    flushing.join();
    ASSERT_TRUE(waited);
    EXPECT_EQ(whileWaiting, "0\n");
    ASSERT_FALSE(failure);
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "3\n");
    // The flush gave its own turn back as well, so the next load finds the place free.
    EXPECT_EQ(loads.active(), 0u);
}

TEST_F(WriterEventDataTest, SystemApiCallsOfTrustedProcessesAreNotStored)
{
    struct Case
    {
        const char* what;
        std::optional<std::uint32_t> whitelistType;
        std::optional<cloudutils::CloudData> reputation;
        bool stored;
    };
    // The combinations are named after the score they produce. Status 0 gives 8 for reputation 2
    // and 6 for reputation 4, while the pair 5 and 1 gives 9.
    cloudutils::CloudData known;
    known.reputation = 5;
    known.status = 1;
    cloudutils::CloudData detected;
    detected.reputation = 0;
    detected.status = 128;
    cloudutils::CloudData good;
    good.reputation = 2;
    good.status = 0;
    cloudutils::CloudData poor;
    poor.reputation = 4;
    poor.status = 0;
    // The status is left unset, which yields -1. Such a score counts as nothing known, so the call
    // is stored.
    cloudutils::CloudData partial;
    partial.reputation = 1;
    // A whitelist type of 2 or 3 is enough to leave the call out, while type 1 is not. Without a
    // whitelist the score decides: 8 and 9 leave the call out, 6 and below let it through, so the
    // boundary lies between 6 and 8.
    const std::vector<Case> cases = {
        {"cloud whitelist", 2u, std::nullopt, false},
        {"certificate whitelist", 3u, std::nullopt, false},
        {"another whitelist, no reputation", 1u, std::nullopt, true},
        {"nothing known", std::nullopt, std::nullopt, true},
        {"known good: scores 9", std::nullopt, known, false},
        {"detected: scores 1", std::nullopt, detected, true},
        {"reputation 2: scores 8", std::nullopt, good, false},
        {"reputation 4: scores 6", std::nullopt, poor, true},
        {"no status: scores -1", std::nullopt, partial, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        vqtest::FakeModuleInfoCache modules;
        // The digest links the two sides: the cache entries are filed under it and the process
        // below carries it as the identity of its image.
        const utils::UniqueModuleIdentifier::Sha1Digest sha1{7};
        if (c.whitelistType)
        {
            da::ModuleMetadata metadata{utils::UniqueModuleIdentifier(sha1, std::nullopt)};
            metadata.whitelistType = c.whitelistType;
            modules.metadata[sha1] = da::makeSharedModuleMetadata(metadata);
        }
        // The metadata and the reputation are separate maps of the fake cache, so a case can
        // supply either one alone or neither.
        if (c.reputation)
            modules.repunet[sha1] = *c.reputation;
        auto worker = makeWorker("", std::nullopt, &modules);
        auto process = std::make_shared<events::ProcessInfo>();
        process->imageIdentity.sha1 = sha1;
        events::SystemApiCallEvent call(process, kDay);
        call.type = 12;
        // Comes from the same process and is expected in each case. It shows that the filter
        // applies to the call and not to the other events of a trusted process.
        events::BehavioralEvent behavior(process, kDay);
        behavior.behaviorType = 3;
        worker->consume(call);
        worker->consume(behavior);
        worker->flush();
        // The call was consumed first, so its row, if there is one, precedes that of the
        // behaviour.
        EXPECT_EQ(query("SELECT detailKind, detailValue FROM events ORDER BY eventId"),
                  std::string(c.stored ? "11\t12\n" : "") + "12\t3\n");
    }
}

TEST_F(WriterEventDataTest, AdditionalModulesOfStoredRowsAreLoaded)
{
    auto worker = makeWorker("", olderThanTheDayIsFiltered());
    events::FileIoCreateEvent stored(nullptr, kDay);
    stored.targetFile = file(u"bin/stored");
    events::FileIoCreateEvent old(nullptr, at(1797465599));
    old.targetFile = file(u"bin/old");
    worker->consume(stored);
    worker->consume(old);
    const auto module = std::make_shared<eventwriter::ExistingModuleReference>(4711, utils::UniqueModuleIdentifier{});
    // The first argument is the position of the event in the batch, 0 for the stored one and 1 for
    // the old one, and the flush turns it into an event id. The time is passed along in ticks and
    // is held against the same threshold, so the second row is dropped together with its event.
    worker->appendAdditionalModuleRow(0, module, kDay.time_since_epoch().count());
    worker->appendAdditionalModuleRow(1, module, at(1797465599).time_since_epoch().count());
    worker->flush();
    // The id 4711 comes back exactly as the reference was given it; the test creates no module for
    // it.
    EXPECT_EQ(query("SELECT " + relativeId("eventId") + ", timestamp, moduleId FROM events_additional_module"),
              "0\t2026-12-17 00:00:00\t4711\n");

    // The rows went with their batch: the next flush writes none again.
    worker->consume(stored);
    // The same event is consumed once more so that this flush has a batch to write. A row left
    // over from the first batch would raise the count to 2.
    worker->flush();
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_additional_module"), "1\n");
}

TEST_F(WriterEventDataTest, ALostConnectionRepeatsTheStepsOnANewConnectionAndStoresEachRowOnce)
{
    auto worker = makeWorker();
    events::FileRenameEvent renamed(nullptr, kDay);
    renamed.targetFile = file(u"docs/a.txt");
    renamed.newFile = file(u"docs/b.txt");
    events::DnsResolveEvent lookup(nullptr, kDay);
    lookup.query = u"host.example.test";
    lookup.replies.push_back(events::DnsIpv4Answer{{192, 0, 2, 7}});
    events::TcpIpProtocolIdentifiedEvent protocol(nullptr, kDay, u"mail", u"IMAP", false);
    protocol.address = ipv4(3, 143);
    events::WmiQueryEvent wmi(nullptr, kDay);
    wmi.query = u"SELECT Name FROM Win32_Service";
    // The four events fill four different side tables, so the repeat after the lost connection is
    // checked for renames, replies, protocols and queries alike.
    for (events::BaseEvent* event : std::initializer_list<events::BaseEvent*>{&renamed, &lookup, &protocol, &wmi})
        worker->consume(*event);

    // The server ends the worker's session as the event rows are about to be written: its temporary
    // tables go with it, and every step must make its own again on the next connection.
    worker->setStepObserver([&](std::string_view step) {
        // The observer is told the name of a step as it begins. Waiting for this one lets the
        // earlier steps finish on the old connection, which is what makes their repetition worth
        // checking.
        if (step != "saveEvents")
            return;
        // Slot 1 has to give the connection the worker is using, or the command would end some
        // other session and the flush would run undisturbed. A failed ASSERT leaves this lambda,
        // not the test, so nothing is killed in that case.
        const auto [known, id] = connections->getConnection(1)->connectionId();
        ASSERT_TRUE(known);
        vqtest::MariaDbDatabase::queryServer("KILL CONNECTION " + std::to_string(id));
    });
    worker->flush();

    // Found before the statement was sent ("gone away"), or while its answer was awaited.
    EXPECT_TRUE(log.contains("Server has gone away") || log.contains("Lost connection to server during query"));
    EXPECT_TRUE(log.contains("retrying 1 time"));
    // Four events give four rows, and the side tables below hold one row apiece. A step that had
    // stored its rows before the loss and simply added them again would show a higher count.
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "4\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_file_rename"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_dns_reply"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_protocol"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_wmi_query"), "1\n");
}

}  // namespace writer_event_data_test
