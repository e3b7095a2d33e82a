/*
 * Drives a SqlWriterWorker against a database with the shipped schema and checks what its process
 * handling leaves in the tables. The helpers build ProcessInfo objects and events, consume()
 * gathers them into records, flush() writes a batch, and plain SQL reads the rows back as text. A
 * ProcessCache carries process references from one batch to the next; a test that builds a second
 * cache plays a later run that must rely on the database. The database is shared by the whole
 * suite, so every test begins by clearing the tables. Owner rows are tested apart, through bare
 * connections without a worker.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EventReferencesDb.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/schema/SchemaScript.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ScriptExecutedEvent.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/NewUserReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/delayed/ISqlLastUsedCmdLinesWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

using events::ProcessInfo;

namespace vqtest::writer_processes
{

// Turns Unix seconds into a TimePoint by scaling to ticks, ten million to the second, so at(kDay +
// 5) lies 50,000,000 ticks after at(kDay).
utils::TimePoint at(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * 10'000'000));
}

// 2026-12-17 00:00:00 UTC.
constexpr std::int64_t kDay = 1797465600;

// Builds an identity that has only a SHA-1, all twenty bytes equal. moduleIdentity(7) therefore
// matches the modules row that clearTables() seeds with UNHEX(REPEAT('07', 20)); a byte outside 1
// to 9 has no seeded row.
utils::UniqueModuleIdentifier moduleIdentity(std::uint8_t byte)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1.fill(byte);
    return utils::UniqueModuleIdentifier(std::optional<utils::UniqueModuleIdentifier::Sha1Digest>(sha1),
                                         std::optional<utils::UniqueModuleIdentifier::Sha256Digest>());
}

// The command lines the last-use step reports.
class LastUsedCommandLines : public eventwriter::ISqlLastUsedCmdLinesWriter
{
public:
    void complete() override {}
    // Keeps every report in call order, repeats included, so that a test can check both how many
    // command lines were reported and with which time.
    void add(std::int64_t cmdLineId, utils::TimePoint time) override { added.emplace_back(cmdLineId, time); }
    std::vector<std::pair<std::int64_t, utils::TimePoint>> added;
};

}  // namespace vqtest::writer_processes

namespace wproc_test = vqtest::writer_processes;

// Workers over a database with the shipped schema; each test starts from empty process tables.
class WriterProcessesTest : public ::testing::Test
{
protected:
    // Must have run before any fixture object is built, because the default initialisers of
    // connections and dataAccess already dereference shipped.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_procs"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    void SetUp() override
    {
        clearTables();
        // The unique_ptr hands commandLines over to delayed. The fixture keeps the raw pointer
        // only to read what was added and must not delete it.
        delayed.set(eventwriter::SqlDelayedWriters::LastUsedCmdLines,
                    std::unique_ptr<eventwriter::ISqlDelayedWriter>(commandLines));
    }

    // Static and callable in the middle of a test, so that a loop over cases can give each case
    // empty tables. The modules are emptied as well and seeded anew, which leaves exactly the nine
    // known images whatever an earlier test added.
    static void clearTables()
    {
        for (const char* table : {"processes", "events", "process_owners", "processes_command_lines",
                                  "processes_scripts", "processes_compromised", "processes_statistics",
                                  "events_process_access", "processes_suspicious_modules", "modules"})
            shipped->query(std::string("DELETE FROM ") + table);
        // Images the database knows already, so that process rows name their modules.
        for (int byte = 1; byte <= 9; ++byte)
            shipped->query("INSERT INTO modules (sha1) VALUES (UNHEX(REPEAT('" + fmt::format("{:02X}", byte) +
                           "', 20)))");
    }

    // Writes the given lines below a [Server] heading and loads them. Every call replaces the same
    // server.ini, so a configuration needed with other settings has to be built by a new call.
    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& serverSection)
    {
        const auto ini = dir.path() / "server.ini";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the configuration manager opens the file.
        std::ofstream(ini) << "[Server]\n" << serverSection;
        return std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    // Builds a worker in the event pass from the fixture's members and the caller's configuration
    // and cache. The tests declare configuration and cache before the worker, so that the worker
    // is destroyed first; keep that order. Every worker of a test shares the same connections,
    // delayed writers and statistics object.
    std::unique_ptr<eventwriter::SqlWriterWorker> makeWorker(utils::ConfigurationManager& configuration,
                                                             eventwriter::ProcessCache* cache)
    {
        return std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = configuration,
                                                        .statements = *catalogue,
                                                        .data = {*dataServer, *dataTranslations, *dataHistory},
                                                        .cacheStats = stats,
                                                        .time = utils::defaultTimeSource(),
                                                        .processCache = cache,
                                                        .delayedWriters = &delayed},
            eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::EventPass,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
    }

    // A process of the computer: image module n (1 to 9), owned by one account.
    static std::shared_ptr<ProcessInfo> process(std::uint32_t pid, std::int64_t key, std::uint8_t module,
                                                std::u16string image, std::shared_ptr<ProcessInfo> parent = nullptr)
    {
        // Everything not passed in is the same for all processes: owner, start time and the form
        // of the command line. process(200, 2000, 2, u"cmd.exe") yields C:\Windows\cmd.exe, the
        // command line "cmd.exe" /run in quotes as shown, and a start at kDay. Tests can therefore
        // expect one owner row and a start of 2026-12-17 00:00:00 whatever the time of the event.
        auto info = std::make_shared<ProcessInfo>();
        info->pid = pid;
        info->uniqueIdentifier = key;
        info->imagePath = events::PrefixedPath(0, u"C:\\Windows\\" + image);
        info->imageIdentity = wproc_test::moduleIdentity(module);
        info->owner.sid = u"S-1-5-21-7";
        info->owner.userName = u"alice";
        info->owner.sidNameUse = 1;
        info->commandLine = u"\"" + image + u"\" /run";
        info->startTime = wproc_test::at(wproc_test::kDay);
        info->parent = std::move(parent);
        return info;
    }

    // The type number selects how the worker treats the event. The tests rely on 1 for a start, 2
    // for an end, 4 for the end of collection and 40 for a process that replaces its image.
    static std::unique_ptr<events::ProcessEvent> processEvent(const std::shared_ptr<ProcessInfo>& info,
                                                              std::int32_t type, std::int64_t seconds)
    {
        auto event = std::make_unique<events::ProcessEvent>(info, wproc_test::at(seconds));
        event->type = type;
        return event;
    }

    // An event that is stored, so that its process is.
    static std::unique_ptr<events::OpenProcessEvent> openEvent(const std::shared_ptr<ProcessInfo>& info,
                                                               std::int64_t seconds,
                                                               std::shared_ptr<ProcessInfo> target = nullptr,
                                                               std::uint32_t access = 0x1F0FFF)
    {
        // With the default null target the stored event has no second process, which is why such
        // rows show NULL for secondProcessId.
        auto event = std::make_unique<events::OpenProcessEvent>(info, wproc_test::at(seconds));
        event->targetProcess = std::move(target);
        event->accessRights = access;
        return event;
    }

    // The result comes back as text, with a tab between columns, a newline after each row and NULL
    // spelled out. Expected values need the final newline: a count of two is "2\n", not "2".
    std::string query(const std::string& sql) { return shipped->query(sql); }

    // One database for the whole suite, since it outlives the single fixture objects. Rows left by
    // a test stay until the next clearTables().
    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    // Declared ahead of connections, whose initialiser passes it on. Members are initialised in
    // the order of declaration, so moving it below would hand over an object not yet constructed.
    vqtest::RecordingReporter log{0};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    da::DataAreas dataAccess = shipped->create(3);
    std::shared_ptr<da::IDatabaseServerData> dataServer = dataAccess.area<da::IDatabaseServerData>();
    std::shared_ptr<da::IContentTranslationsData> dataTranslations = dataAccess.area<da::IContentTranslationsData>();
    std::shared_ptr<da::IActionHistoryData> dataHistory = dataAccess.area<da::IActionHistoryData>();
    eventwriter::ETWCacheStats stats;
    // Allocated bare because ownership passes to delayed in SetUp(), while the tests go on reading
    // it through this pointer.
    wproc_test::LastUsedCommandLines* commandLines = new wproc_test::LastUsedCommandLines;
    eventwriter::SqlDelayedWriters delayed;
};

vqtest::ShippedDataAccess* WriterProcessesTest::shipped = nullptr;

TEST_F(WriterProcessesTest, LookupsAnswerOneReferencePerProcessAndNoneWithoutAnInfo)
{
    // Covers the lookups alone: nothing is consumed or flushed, so the references live only in the
    // cache. The last argument of getProcessReference() decides whether a known key is found again
    // (0) or a new process is started under it (1).
    auto configuration = configure("");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    const auto parent = process(100, 1000, 1, u"explorer.exe");
    const auto child = process(200, 2000, 2, u"cmd.exe", parent);

    // Without a ProcessInfo the answer is one shared placeholder rather than a null pointer, so
    // callers can dereference the result unchecked.
    EXPECT_EQ(worker->getProcessReference(nullptr, wproc_test::at(wproc_test::kDay).time_since_epoch().count(), 0),
              eventwriter::noProcessReference());
    const std::int64_t time = wproc_test::at(wproc_test::kDay + 1).time_since_epoch().count();
    // A parent nobody knows is no parent.
    EXPECT_EQ(worker->getProcessReference(child.get(), time, 1)->getParent(), eventwriter::noProcessReference());
    // Once the parent is known (the start visit looks it up first), the child hangs below it.
    const auto parentReference = worker->getProcessReference(parent.get(), time, 0);
    // The lookup above already made a parentless reference for key 2000. Because this one is a
    // start again, it makes a fresh reference, and that one picks up the parent known by now.
    const auto first = worker->getProcessReference(child.get(), time, 1);
    ASSERT_TRUE(first->isNew());
    // An id of -1 means that no database id has been given yet; the cache key is the process's
    // uniqueIdentifier. Depth counts from 1 at the root, so a child of explorer.exe has depth 2.
    EXPECT_EQ(first->getId(), -1);
    EXPECT_EQ(first->cacheKey, 2000);
    EXPECT_EQ(first->getParent(), parentReference);
    EXPECT_EQ(first->getDepth(), 2);
    // Later events of the process find the same reference.
    EXPECT_EQ(worker->getProcessReference(child.get(), time, 0), first);
    // A new start makes a new process of the key.
    EXPECT_NE(worker->getProcessReference(child.get(), time, 1), first);

    // The marking lookup marks the process and its ancestors as used, and the alarm when asked.
    const auto marked = worker->getMarkedProcessReference(child.get(), time, true);
    EXPECT_TRUE(marked->isUsed());
    EXPECT_TRUE(marked->getParent()->isUsed());
    EXPECT_TRUE(marked->alarm);
    // The alarm is requested here with no process. The check after it makes sure that the request
    // did not stick to the shared placeholder, where every event without a process would then
    // appear to carry an alarm.
    EXPECT_EQ(worker->getMarkedProcessReference(nullptr, time, true), eventwriter::noProcessReference());
    EXPECT_FALSE(eventwriter::noProcessReference()->alarm);
}

TEST_F(WriterProcessesTest, StartedProcessesAreLoadedWithTheirIdsParentsOwnersAndCommandLines)
{
    auto configuration = configure("");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    const auto parent = process(100, 1000, 1, u"explorer.exe");
    const auto child = process(200, 2000, 2, u"cmd.exe", parent);

    // Only the child's start is consumed. The parent never gets an event of its own and must reach
    // the database through child->parent, which is why the log line below counts two new
    // processes.
    worker->consume(*processEvent(child, 1, wproc_test::kDay + 1));
    // The start rows alone keep no process; the child's own event keeps it and its parent.
    worker->consume(*openEvent(child, wproc_test::kDay + 2));
    worker->flush();

    EXPECT_TRUE(log.contains("SqlWriter: 0/2 new processes were filtered out"));
    // A difference of 1 between the highest and lowest id shows that the two rows got neighbouring
    // ids, without relying on where the numbering begins.
    EXPECT_EQ(query("SELECT COUNT(*), MAX(processId) - MIN(processId) FROM processes"), "2\t1\n");
    // Ids in creation order: the parent first; the child points at it.
    EXPECT_EQ(query("SELECT c.systemPid, c.parentId = p.processId, c.depth, p.depth, p.parentId IS NULL, "
                    "c.ownerId = p.ownerId, c.start, c.stop IS NULL, c.p_last_used FROM processes c JOIN processes "
                    "p ON p.systemPid = 100 WHERE c.systemPid = 200"),
              "200\t1\t2\t1\t1\t1\t2026-12-17 00:00:00\t1\t2026-12-17\n");
    EXPECT_EQ(query("SELECT COUNT(*), MAX(o.sid), MAX(o.username) FROM process_owners o"), "1\tS-1-5-21-7\talice\n");
    EXPECT_EQ(query("SELECT l.cmdLineData FROM processes p JOIN processes_command_lines l ON l.cmdLineId = "
                    "p.cmdLineId WHERE p.systemPid = 200"),
              "\"cmd.exe\" /run\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes p JOIN modules m ON m.moduleId = p.moduleId"), "2\n");
    // The start rows were stored with the kept process: parent first, then the child's own row.
    EXPECT_EQ(query("SELECT e.opcode, pf.systemPid, ps.systemPid FROM events e JOIN processes pf ON pf.processId = "
                    "e.process LEFT JOIN processes ps ON ps.processId = e.secondProcessId ORDER BY e.eventId"),
              "1\t100\t200\n201\t200\t100\n15\t200\tNULL\n");

    // The next batch finds the stored process in the cache, with its id.
    const auto again =
        worker->getProcessReference(child.get(), wproc_test::at(wproc_test::kDay + 3).time_since_epoch().count(), 0);
    // flush() must have put the database id into the cached reference. Were it still -1, later
    // batches would write events that point at no process.
    EXPECT_FALSE(again->getId() == -1);
    EXPECT_TRUE(again->isStored());
}

// Owners of processes as two writers store them, each on its own connection.
class WriterProcessesOwnerTest : public vqtest::EventReferencesDb
{
protected:
    // Looks an owner up without storing it. The 7 goes into the key, so all lookups of the same
    // user here compete for the same key.
    std::shared_ptr<eventwriter::UserReference> lookUp(dbc::Connection& on, const events::UserInfo& user)
    {
        return eventwriter::UserReference::find(on, *catalogue, eventwriter::UserReference::keyFor(user, 7), user);
    }
};

TEST_F(WriterProcessesOwnerTest, TwoWritersStoringOneOwnerMakeOneRowAndShareItsId)
{
    struct Case
    {
        const char* what;
        events::UserInfo user;
    };
    std::vector<Case> cases(2);
    cases[0].what = "by SID";
    // The two cases take different routes to an owner's identity: alice has a SID, while bob has
    // none and can only be told by his name.
    cases[0].user.sid = u"S-1-5-21-42";
    cases[0].user.userName = u"alice";
    cases[0].user.sidNameUse = 1;
    cases[1].what = "by name";
    cases[1].user.userName = u"bob";
    auto second = newConnection();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both look the account up before either stores it, as two workers of two computers' runs would.
        auto first = lookUp(*connection, c.user);
        auto other = lookUp(*second, c.user);
        // Both lookups must come back as new owners. If the second had found a stored row, the two
        // saves below would not collide and the test would prove nothing.
        ASSERT_NE(dynamic_cast<eventwriter::NewUserReference*>(first.get()), nullptr);
        ASSERT_NE(dynamic_cast<eventwriter::NewUserReference*>(other.get()), nullptr);
        first->save(*connection, *catalogue);
        // This save meets the row the first writer has just stored. It must take over that row's
        // id instead of failing or adding a second one, so that processes of both writers point at
        // the same owner.
        other->save(*second, *catalogue);
        EXPECT_GT(first->id, 0);
        EXPECT_EQ(other->id, first->id);
    }
    // One row for each case, two in all. With four rows, each writer would have stored its own
    // copy.
    EXPECT_EQ(single("SELECT COUNT(*) FROM process_owners"), "2");
}

TEST_F(WriterProcessesOwnerTest, TheUpdateMergesOwnersStoredTwiceAndKeysThem)
{
    // A database from before the key, where two writers stored one account twice.
    run(*connection, "ALTER TABLE process_owners DROP INDEX ux_process_owners_key");
    // Owners 11 and 12 are one account, as are 14 and 15, which have no SID and agree by name.
    // Owner 13 has the same SID as 11 but another clientId, so it must survive the merge.
    run(*connection, "INSERT INTO process_owners (ownerId, clientId, sid, sidNameUse, username) VALUES "
                     "(11, 7, 'S-1-5-21-42', 1, 'alice'), (12, 7, 'S-1-5-21-42', 1, 'alice'), "
                     "(13, 8, 'S-1-5-21-42', 1, 'alice'), (14, 7, NULL, 0, 'bob'), (15, 7, NULL, 0, 'bob')");
    // Processes 1 and 3 point at the duplicates that are to go, 12 and 15. They show that the
    // update redirects references before or while it drops owners, and process 2, already on 11,
    // that it leaves right ones alone.
    run(*connection,
        "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
        "processId) VALUES (1, 1, 7, '2026-12-17', 12, 1, '2026-12-17', 1), "
        "(2, 1, 7, '2026-12-17', 11, 1, '2026-12-17', 2), (3, 1, 7, '2026-12-17', 15, 1, '2026-12-17', 3)");

    // Runs the script as it lies in the source tree, split into single statements, so the test
    // follows any change to the file.
    std::ifstream in(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema/mysql/update/240_writer_processes.sql");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Twice: the update runs again on every later update.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& item : dbc::SchemaScript::splitItems(script))
            run(*connection, item);

    // The lowest id of each group stays: 11 out of 11 and 12, 14 out of 14 and 15, with 13
    // untouched. The processes follow, from 12, 11, 15 to 11, 11, 14.
    EXPECT_EQ(single("SELECT GROUP_CONCAT(ownerId ORDER BY ownerId) FROM process_owners"), "11,13,14");
    EXPECT_EQ(single("SELECT GROUP_CONCAT(ownerId ORDER BY processId) FROM processes"), "11,11,14");
    // STATISTICS has one row for each column of an index, so 2 stands for a single unique index
    // over two columns, not for two indexes.
    EXPECT_EQ(single("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                     "TABLE_NAME = 'process_owners' AND INDEX_NAME = 'ux_process_owners_key' AND NON_UNIQUE = 0"),
              "2");
}

TEST_F(WriterProcessesTest, ProcessesWithoutStoredEventsWaitUnlessTheFilterIsOff)
{
    struct Case
    {
        const char* what;
        std::string ini;
        const char* logged;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"filter on", "", "SqlWriter: 3/3 new processes were filtered out", "0\n"},
        {"filter off", "FilterProcessesWithoutEvents=false\n", "SqlWriter: 0/3 new processes were filtered out", "3\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // SetUp() runs once for the test, not for each case. Without clearing tables and log here,
        // the second case could pass on rows or messages of the first.
        clearTables();
        log.clear();
        auto configuration = configure(c.ini);
        eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
        {
            // The worker lives only in this block, so the records checked below are ones the cache
            // holds on to after the worker is gone.
            auto worker = makeWorker(*configuration, &cache);
            for (std::uint32_t pid = 1; pid <= 3; ++pid)
                worker->consume(*processEvent(process(pid, pid, 1, u"a.exe"), 1, wproc_test::kDay));
            worker->flush();
        }
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(query("SELECT COUNT(*) FROM processes"), c.stored);
        if (std::string(c.stored) == "0\n")
        {
            // Their start rows wait, withheld, for the next writer of the computer.
            EXPECT_EQ(cache.keptRecords().size(), 6u);
            for (const eventwriter::SqlEventRecord& record : cache.keptRecords())
                EXPECT_EQ(record.filtered, 1);
            EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "0\n");
        }
        else
        {
            EXPECT_TRUE(cache.keptRecords().empty());
            EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "6\n");
        }
    }
}

TEST_F(WriterProcessesTest, EndsAreLoadedWithTheRowOrUpdatedOnceItIsStored)
{
    auto configuration = configure("");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    const auto brief = process(10, 10, 1, u"brief.exe");
    const auto running = process(20, 20, 2, u"running.exe");
    const auto replaced = process(30, 30, 3, u"sh");
    // process() puts every image below C:\Windows\, so the path is overwritten to give this
    // process, and later its successor, another prefix and a path without a drive.
    replaced->imagePath = events::PrefixedPath(64, u"usr/bin/sh");

    // First batch: one process starts and ends; the two others start.
    for (const auto& info : {brief, running, replaced})
    {
        worker->consume(*processEvent(info, 1, wproc_test::kDay));
        worker->consume(*openEvent(info, wproc_test::kDay + 1));
    }
    // Start and end of this process fall into one batch, so its row can be written with the stop
    // already filled in. The other two have been stored without a stop when their ends arrive in
    // the second batch, which therefore must update existing rows.
    worker->consume(*processEvent(brief, 2, wproc_test::kDay + 5));
    worker->flush();
    EXPECT_EQ(query("SELECT systemPid, stop, realStop FROM processes ORDER BY systemPid"),
              "10\t2026-12-17 00:00:05\t1\n20\tNULL\t0\n30\tNULL\t0\n");

    // Second batch: collection ends while one still runs; the other replaces its image (same pid).
    worker->consume(*processEvent(running, 4, wproc_test::kDay + 60));
    // The new image has the same pid and the same key, 30, as the process it replaces, which is
    // also its parent. Nothing but the event of type 40 tells the worker to begin a new process.
    const auto image = process(30, 30, 4, u"python3", replaced);
    image->imagePath = events::PrefixedPath(64, u"usr/bin/python3");
    worker->consume(*processEvent(image, 40, wproc_test::kDay + 61));
    // The exec row itself keeps no process; an event of the new image does.
    worker->consume(*openEvent(image, wproc_test::kDay + 62));
    worker->flush();
    // realStop separates the two kinds of end: 0 when only the collection stopped, as for process
    // 20 at 60 seconds, and 1 when the process itself ended, as for the replaced image at 61
    // seconds.
    EXPECT_EQ(query("SELECT systemPid, stop, realStop FROM processes WHERE systemPid IN (20, 30) ORDER BY processId"),
              "20\t2026-12-17 00:01:00\t0\n30\t2026-12-17 00:01:01\t1\n30\tNULL\t0\n");
    // The new image is a process of its own, below the one it replaced.
    EXPECT_EQ(query("SELECT i.parentId = r.processId, i.depth FROM processes i JOIN processes r ON r.systemPid = 30 "
                    "AND r.moduleId <> i.moduleId WHERE i.systemPid = 30 AND i.stop IS NULL"),
              "1\t2\n");
}

TEST_F(WriterProcessesTest, AProcessSeenAgainGetsItsLastUseAndLosesTheEndCollectionGaveIt)
{
    auto configuration = configure("");
    const auto info = process(40, 40, 5, u"svc.exe");
    {
        // This cache dies with the block. The second run begins with an empty one, so it can learn
        // of the process only from its stored row.
        eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
        auto worker = makeWorker(*configuration, &cache);
        worker->consume(*processEvent(info, 3, wproc_test::kDay));
        worker->consume(*openEvent(info, wproc_test::kDay + 1));
        worker->flush();
        worker->consume(*processEvent(info, 4, wproc_test::kDay + 100));
        worker->flush();
    }
    EXPECT_EQ(query("SELECT stop, realStop, p_last_used FROM processes"), "2026-12-17 00:01:40\t0\t2026-12-17\n");
    // Drops what the first run reported, so that the single entry expected below can only come
    // from the second.
    commandLines->added.clear();

    // The next run of the computer, two days later, finds the process running.
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    // No start is consumed, only an event two days on. It must find the stored row by itself,
    // clear the provisional stop of 00:01:40 and move the last use to 2026-12-19; the count of 1
    // shows that no second row was made.
    worker->consume(*openEvent(info, wproc_test::kDay + 2 * 86400));
    worker->flush();
    EXPECT_EQ(query("SELECT stop, realStop, p_last_used FROM processes"), "NULL\t0\t2026-12-19\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes"), "1\n");
    // Its command line is reported with the day of its new use.
    ASSERT_EQ(commandLines->added.size(), 1u);
    EXPECT_EQ(std::to_string(commandLines->added[0].first) + "\n", query("SELECT cmdLineId FROM processes"));
    EXPECT_EQ(commandLines->added[0].second, wproc_test::at(wproc_test::kDay + 2 * 86400));
}

TEST_F(WriterProcessesTest, PerProcessRecordsReachTheirTables)
{
    // With the filter off, the quiet process gets its row too although none of its events is
    // stored, so its flags and its lack of statistics can be checked.
    auto configuration = configure("FilterProcessesWithoutEvents=false\n");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    const auto host = process(50, 50, 6, u"wscript.exe");
    const auto child = process(51, 51, 7, u"cmd.exe", host);
    const auto quiet = process(52, 52, 8, u"quiet.exe");
    // Byte 7 is also the child's image, so the module has a seeded row for
    // processes_suspicious_modules to point at.
    host->suspiciousModules = {wproc_test::moduleIdentity(7)};

    worker->consume(*processEvent(host, 1, wproc_test::kDay));
    worker->consume(*processEvent(quiet, 1, wproc_test::kDay));
    events::ScriptExecutedEvent script(host, wproc_test::at(wproc_test::kDay + 1), events::TriggeredRule{});
    worker->consume(script);
    worker->consume(*processEvent(child, 1, wproc_test::kDay + 2));
    events::HideCommandLineEvent hide(child, wproc_test::at(wproc_test::kDay + 2), events::TriggeredRule{});
    worker->consume(hide);
    const std::int64_t time = wproc_test::at(wproc_test::kDay + 3).time_since_epoch().count();
    const auto hostReference = worker->getProcessReference(host.get(), time, 0);
    const auto childReference = worker->getProcessReference(child.get(), time, 0);
    const auto quietReference = worker->getProcessReference(quiet.get(), time, 0);
    // Only the first non-empty URL of the script host counts; others' URLs are not kept.
    worker->trackScriptUrl(hostReference, u"");
    worker->trackScriptUrl(hostReference, u"http://first.example/a");
    worker->trackScriptUrl(hostReference, u"http://second.example/b");
    worker->trackScriptUrl(childReference, u"http://child.example/");

    worker->consume(*openEvent(host, wproc_test::kDay + 4, child, 0x1410));
    // The index of the open event's record, taken before the next consume(). The injection adds a
    // row of its own, after which size() - 1 would name that one, and the mark would point at the
    // wrong triggering event.
    const std::int64_t openRow = static_cast<std::int64_t>(worker->getEventRecords().size()) - 1;
    events::CodeInjectionEvent injection(host, wproc_test::at(wproc_test::kDay + 5));
    injection.targetProcess = child;
    injection.codeInjectionType = 2;
    worker->consume(injection);

    events::TriggeredRule rule;
    rule.ruleId = 77;
    events::MarkAsCompromisedEvent mark(child, wproc_test::at(wproc_test::kDay + 6), rule);
    // The first mark counts and the second is refused, so the process has one row in
    // processes_compromised however many rules hit it.
    EXPECT_TRUE(worker->markProcessCompromised(childReference, openRow, mark.clone()));
    EXPECT_FALSE(worker->markProcessCompromised(childReference, openRow, mark.clone()));

    worker->countSubprocess(hostReference);
    worker->countSubprocess(hostReference);
    // A process whose counted events fall outside the seven columns gets no statistics row.
    worker->feedProcessStatistics(*openEvent(quiet, wproc_test::kDay + 7), quietReference);
    worker->setProcessSuspiciousModules(hostReference, host);
    worker->flush();

    // Each flag comes from one event above: 1 from the script the host ran, 2 from the child's
    // hidden command line. The quiet process had neither and stays at 0.
    EXPECT_EQ(query("SELECT systemPid, flags FROM processes ORDER BY systemPid"), "50\t1\n51\t2\n52\t0\n");
    EXPECT_EQ(query("SELECT s.url, s.relatedProcessId = c.processId FROM processes_scripts s JOIN processes c ON "
                    "c.systemPid = 51"),
              "http://first.example/a\t1\n");
    // The hidden command line is stored as an empty string: the join still finds its row, and the
    // result is a lone newline.
    EXPECT_EQ(query("SELECT l.cmdLineData FROM processes p JOIN processes_command_lines l ON l.cmdLineId = "
                    "p.cmdLineId WHERE p.systemPid = 51"),
              "\n");
    // 5136 is 0x1410, the access passed to openEvent(). The single row also shows that the code
    // injection, though it has a target process as well, gets no access row.
    EXPECT_EQ(query("SELECT a.access, a.timestamp, e.opcode FROM events_process_access a JOIN events e ON e.eventId = "
                    "a.eventId"),
              "5136\t2026-12-17 00:00:04\t15\n");
    // For the injection, detailValue is the codeInjectionType of 2 and the second process is the
    // target.
    EXPECT_EQ(query("SELECT e.detailKind, e.detailValue, e.secondProcessId = c.processId FROM events e JOIN "
                    "processes c ON c.systemPid = 51 WHERE e.detailKind = 9"),
              "9\t2\t1\n");
    EXPECT_EQ(query("SELECT c.ruleId, c.triggeringEventId = e.eventId FROM processes_compromised c JOIN "
                    "events_process_access e ON 1 = 1"),
              "77\t1\n");
    // The two children counted above and the start of the child the host ran, counted when its row is stored.
    EXPECT_EQ(query("SELECT connections, files, subprocesses FROM processes_statistics"), "0\t0\t3\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes_statistics s JOIN processes p ON p.processId = s.processId AND "
                    "p.systemPid = 50"),
              "1\n");
    EXPECT_EQ(query("SELECT p.systemPid, HEX(m.sha1) = REPEAT('07', 20), s.suspicious FROM "
                    "processes_suspicious_modules s JOIN processes p ON p.processId = s.processId JOIN modules m ON "
                    "m.moduleId = s.moduleId"),
              "50\t1\t1\n");
}

TEST_F(WriterProcessesTest, TheStatisticsOfManyProcessesAreStoredAndAddedUpInStatementsOfManyRows)
{
    // Two statements of the full size and a rest of its own; the next batch adds to the stored rows.
    constexpr int kProcesses = 1203;
    auto configuration = configure("FilterProcessesWithoutEvents=false\n");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    std::vector<std::shared_ptr<ProcessInfo>> infos;
    // Pids run from 1000 to 2202 and the images go round the nine seeded modules, so every process
    // has a key of its own and a module the database knows.
    for (int i = 0; i < kProcesses; ++i)
        infos.push_back(
            process(static_cast<std::uint32_t>(1000 + i), 1000 + i, static_cast<std::uint8_t>(1 + i % 9), u"tool.exe"));
    const auto countChildren = [&](int batch) {
        // Each batch has a new worker but the same cache. The second one therefore finds the
        // processes already stored, and its counts must be added to their rows instead of making
        // new ones.
        auto worker = makeWorker(*configuration, &cache);
        const std::int64_t time = wproc_test::at(wproc_test::kDay + batch).time_since_epoch().count();
        for (int i = 0; i < kProcesses; ++i)
        {
            worker->consume(*openEvent(infos[static_cast<std::size_t>(i)], wproc_test::kDay + batch));
            const auto reference = worker->getProcessReference(infos[static_cast<std::size_t>(i)].get(), time, 0);
            // Runs 1 + i % 3 times. Process 0 counts one child, process 1 two, process 2 three,
            // and process 3 begins again with one.
            for (int child = 0; child <= i % 3; ++child)
                worker->countSubprocess(reference);
        }
        worker->flush();
    };

    countChildren(1);
    // Processes i count 1 + i % 3 children: 401 of each of 1, 2 and 3.
    EXPECT_EQ(query("SELECT COUNT(*), SUM(subprocesses), MIN(subprocesses), MAX(subprocesses) FROM "
                    "processes_statistics"),
              "1203\t2406\t1\t3\n");
    EXPECT_EQ(query("SELECT s.subprocesses FROM processes_statistics s JOIN processes p ON p.processId = s.processId "
                    "WHERE p.systemPid IN (1000, 1001, 1002, 2202) ORDER BY p.systemPid"),
              "1\n2\n3\n3\n");
    countChildren(2);
    // Twice 2406: the second batch was added to the stored numbers. Had it replaced them, the sum
    // would still be 2406.
    EXPECT_EQ(query("SELECT COUNT(*), SUM(subprocesses) FROM processes_statistics"), "1203\t4812\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes"), "1203\n");
}

TEST_F(WriterProcessesTest, ABulkLoadRetriedAfterADeadlockKeepsTheIdsItsRowsWereWrittenWith)
{
    // The first load of the processes fails as a deadlock would; the counter lives outside the rolled-back
    // transaction.
    query("CREATE TABLE IF NOT EXISTS writer_processes_failures (remaining INT NOT NULL) ENGINE=Aria");
    query("DELETE FROM writer_processes_failures");
    // One failure is allowed. The trigger lowers the counter before it raises the error, and the
    // decrement has to survive the rollback; otherwise each retry would fail again.
    query("INSERT INTO writer_processes_failures VALUES (1)");
    // A compound statement: through a connection of the test, not the command-line client.
    connections->getConnection(1)->createStatement()->execute(dbc::SqlRequest(
        dbc::sqlStatement<"MISC">(),
        "CREATE TRIGGER writer_processes_fail_once BEFORE INSERT ON processes FOR EACH ROW BEGIN "
        "IF (SELECT remaining FROM writer_processes_failures) > 0 THEN "
        "UPDATE writer_processes_failures SET remaining = remaining - 1; "
        "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'provoked deadlock'; END IF; END"));

    auto configuration = configure("");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    const auto parent = process(60, 60, 1, u"parent.exe");
    const auto child = process(61, 61, 2, u"child.exe", parent);
    worker->consume(*processEvent(child, 1, wproc_test::kDay));
    worker->consume(*openEvent(child, wproc_test::kDay + 1));
    worker->flush();
    // Triggers outlast clearTables(), so this one has to be removed or it would stay on the table
    // for the tests that follow.
    query("DROP TRIGGER writer_processes_fail_once");

    // A counter of 0 proves that the failure did happen. Without this check the test would also
    // pass if the first load had simply succeeded.
    EXPECT_EQ(query("SELECT remaining FROM writer_processes_failures"), "0\n");
    EXPECT_TRUE(log.contains("provoked deadlock"));
    // Each row once, and the events and the child's row point at the ids that were loaded.
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes"), "2\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes c JOIN processes p ON p.processId = c.parentId"), "1\n");
    // COUNT(p.processId) skips the NULLs of the left join, so two equal numbers mean that each
    // event found its process. The three events are the two rows of the start and the open event.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(p.processId) FROM events e LEFT JOIN processes p ON p.processId = "
                    "e.process"),
              "3\t3\n");
}

TEST_F(WriterProcessesTest, ProcessEventTypesAddTheirRowsOnlyInTheEventPass)
{
    struct Case
    {
        const char* what;
        eventwriter::SqlSyncWriter::Mode mode;
        std::int32_t type;
        // What consume() returns. It is separate from the number of rows: an event can be taken
        // and still add none, as the zombie and the module pass show.
        bool taken;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {"created is never stored", eventwriter::SqlSyncWriter::EventPass, 5, false, 0},
        {"created at collection start is never stored", eventwriter::SqlSyncWriter::EventPass, 6, false, 0},
        {"a zombie adds nothing", eventwriter::SqlSyncWriter::EventPass, 39, true, 0},
        {"a start adds the parent's and the child's rows", eventwriter::SqlSyncWriter::EventPass, 1, true, 2},
        {"an end adds one row", eventwriter::SqlSyncWriter::EventPass, 2, true, 1},
        {"the module pass adds no row", eventwriter::SqlSyncWriter::ModulePass, 1, true, 0},
    };
    auto configuration = configure("");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases use key 70, so each one gets its own cache; a process left over from the case
        // before could change what a start or an end adds.
        eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
        auto worker = makeWorker(*configuration, &cache);
        worker->setMode(c.mode);
        EXPECT_EQ(worker->consume(*processEvent(process(70, 70, 1, u"a.exe"), c.type, wproc_test::kDay)), c.taken);
        // Counts the records gathered in the worker. Nothing is flushed, so the database plays no
        // part in the result.
        EXPECT_EQ(worker->getEventRecords().size(), c.rows);
    }
}

TEST_F(WriterProcessesTest, AnOpenEventThatIsNotStoredHasNoAccessRow)
{
    // Process-open events filtered by the administrator; their process is stored all the same.
    auto configuration = configure("filterOutDatabaseEvents=64\nFilterProcessesWithoutEvents=false\n");
    eventwriter::ProcessCache cache(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    auto worker = makeWorker(*configuration, &cache);
    worker->consume(*openEvent(process(80, 80, 1, u"a.exe"), wproc_test::kDay));
    worker->flush();
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM events"), "0\n");
    // An access row points at its event by eventId, so one written here would refer to an event
    // that does not exist.
    EXPECT_EQ(query("SELECT COUNT(*) FROM events_process_access"), "0\n");
}
