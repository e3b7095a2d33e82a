/*
 * Drives SqlWriterWorker in event pass over process data and checks both the references it answers
 * with and the rows it stores. Helpers build process infos, start events and open events; a test
 * gives these to a worker with a ProcessCache, where references stay in memory, child below
 * parent, across the flush that writes them to the tables. The tests share one database, so the
 * set-up empties the tables and adds nine known modules each time. Configuration and cache are
 * created before the worker that refers to them and so outlive it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "db/eventwriter/ETWCacheStats.h"
#include "db/eventwriter/ExistingProcessReference.h"
#include "db/eventwriter/NewUserReference.h"
#include "db/eventwriter/ProcessCache.h"
#include "db/eventwriter/SqlWriterWorker.h"
#include "db/eventwriter/delayed/ISqlLastUsedCmdLinesWriter.h"
#include "db/eventwriter/delayed/SqlDelayedWriters.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ScriptExecutedEvent.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

using events::ProcessInfo;

namespace vqtest::writer_processes
{

utils::TimePoint at(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * 10'000'000));
}

// 2026-12-17 00:00:00 UTC.
constexpr std::int64_t kDay = 1797465600;

// Repeats one byte over the whole SHA-1, which matches the rows that SetUp inserts with REPEAT:
// byte 2 names the module whose hash is "02" twenty times. There is no SHA-256.
utils::UniqueModuleIdentifier moduleIdentity(std::uint8_t byte)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1.fill(byte);
    return utils::UniqueModuleIdentifier(std::optional<utils::UniqueModuleIdentifier::Sha1Digest>(sha1),
                                         std::optional<utils::UniqueModuleIdentifier::Sha256Digest>());
}

// The command lines the last-use step reports.
class LastUsedCommandLines : public da::ISqlLastUsedCmdLinesWriter
{
public:
    void complete() override {}
    // Keeps each report in call order, duplicates included.
    void add(std::int64_t cmdLineId, utils::TimePoint time) override { added.emplace_back(cmdLineId, time); }
    std::vector<std::pair<std::int64_t, utils::TimePoint>> added;
};

}  // namespace vqtest::writer_processes

namespace wp = vqtest::writer_processes;

// Workers over a database with the shipped schema; each test starts from empty process tables.
class WriterProcessesTest : public ::testing::Test
{
protected:
    // The database is created once for the suite, before any fixture exists, because member
    // initialisers already use it.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_procs"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    void SetUp() override
    {
        // Deleting rows does not restart the numbering of ids, so the tests compare ids with each
        // other, by difference or by join, and do not expect fixed values.
        for (const char* table : {"processes", "events", "process_owners", "processes_command_lines",
                                  "processes_scripts", "processes_compromised", "processes_statistics",
                                  "events_process_access", "processes_suspicious_modules", "modules"})
            shipped->query(std::string("DELETE FROM ") + table);
        // Images the database knows already, so that process rows name their modules.
        for (int byte = 1; byte <= 9; ++byte)
            shipped->query("INSERT INTO modules (sha1) VALUES (UNHEX(REPEAT('" + fmt::format("{:02X}", byte) +
                           "', 20)))");
        // Ownership of the command line writer passes to delayed here, while commandLines remains
        // a plain pointer for reading. This must happen once per fixture, since a second
        // unique_ptr on the same object would delete it twice.
        delayed.set(da::SqlDelayedWriters::LastUsedCmdLines, std::unique_ptr<da::ISqlDelayedWriter>(commandLines));
    }

    // Puts the given text below the [Server] header, so it has to consist of complete setting
    // lines; an empty string leaves the section bare. Each call overwrites the same server.ini,
    // and the stream is closed before the manager is created.
    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& serverSection)
    {
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[Server]\n" << serverSection;
        return std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    // Passes null for the groups manager, the computer and the module cache, so these tests run
    // without groups. The caller keeps ownership of the configuration and the cache and must keep
    // both alive while the worker is in use.
    std::unique_ptr<SqlWriterWorker> makeWorker(utils::ConfigurationManager& configuration, ProcessCache* cache)
    {
        return std::make_unique<SqlWriterWorker>(log, connections.get(), nullptr, nullptr, nullptr, &configuration,
                                                 SqlSyncWriter::EventPass, catalogue.get(), nullptr, nullptr, nullptr,
                                                 dataAccess.get(), cache, &stats, nullptr, nullptr, &delayed,
                                                 std::nullopt, nullptr, nullptr, utils::Ticks(864'000'000'000),
                                                 dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
    }

    // A process of the computer: image module n (1 to 9), owned by one account.
    static std::shared_ptr<ProcessInfo> process(std::uint32_t pid, std::int64_t key, std::uint8_t module,
                                                std::u16string image, std::shared_ptr<ProcessInfo> parent = nullptr)
    {
        auto info = std::make_shared<ProcessInfo>();
        info->pid = pid;
        // This key, not the pid, is what the cache files the process under: a key of 2000 returns
        // as the reference's cacheKey.
        info->uniqueIdentifier = key;
        info->imagePath = events::PrefixedPath(0, u"C:\\Windows\\" + image);
        info->imageIdentity = wp::moduleIdentity(module);
        // The account is the same for every process made here, so storing two processes is
        // expected to leave one process_owners row.
        info->owner.sid = u"S-1-5-21-7";
        info->owner.userName = u"alice";
        info->owner.sidNameUse = 1;
        // The image name is quoted, so cmd.exe gets the command line "cmd.exe" /run with the
        // quotes as part of it.
        info->commandLine = u"\"" + image + u"\" /run";
        // The start time is fixed at kDay and does not follow the times of the events, which is
        // why the start column reads midnight although the start event comes a second later.
        info->startTime = wp::at(wp::kDay);
        info->parent = std::move(parent);
        return info;
    }

    // Type 1 is a process start. The seconds set the time of the event and leave the start time in
    // the process info as it was.
    static std::unique_ptr<events::ProcessEvent> processEvent(const std::shared_ptr<ProcessInfo>& info,
                                                              std::int32_t type, std::int64_t seconds)
    {
        auto event = std::make_unique<events::ProcessEvent>(info, wp::at(seconds));
        event->type = type;
        return event;
    }

    // An event that is stored, so that its process is.
    static std::unique_ptr<events::OpenProcessEvent> openEvent(const std::shared_ptr<ProcessInfo>& info,
                                                               std::int64_t seconds,
                                                               std::shared_ptr<ProcessInfo> target = nullptr,
                                                               std::uint32_t access = 0x1F0FFF)
    {
        auto event = std::make_unique<events::OpenProcessEvent>(info, wp::at(seconds));
        // With no target the stored event has no second process, and its secondProcessId is NULL.
        event->targetProcess = std::move(target);
        event->accessRights = access;
        return event;
    }

    std::string query(const std::string& sql) { return shipped->query(sql); }

    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false);
    std::shared_ptr<da::IDataAccess> dataAccess = shipped->create(3);
    da::ETWCacheStats stats;
    // Created here without an owner; SetUp hands it to delayed, which deletes it.
    wp::LastUsedCommandLines* commandLines = new wp::LastUsedCommandLines;
    da::SqlDelayedWriters delayed;
};

vqtest::ShippedDataAccess* WriterProcessesTest::shipped = nullptr;

// The last argument of getProcessReference decides how a lookup behaves: 1 is a start and makes a
// new reference for the key, while 0 accepts the one already known. References are compared as
// pointers, so equality means the very same object.
TEST_F(WriterProcessesTest, LookupsAnswerOneReferencePerProcessAndNoneWithoutAnInfo)
{
    auto configuration = configure("");
    ProcessCache cache(*configuration);
    auto worker = makeWorker(*configuration, &cache);
    const auto parent = process(100, 1000, 1, u"explorer.exe");
    const auto child = process(200, 2000, 2, u"cmd.exe", parent);

    // A null info is answered with the shared reference that stands for no process, not with a
    // null pointer.
    EXPECT_EQ(worker->getProcessReference(nullptr, wp::at(wp::kDay).time_since_epoch().count(), 0),
              da::noProcessReference());
    const std::int64_t time = wp::at(wp::kDay + 1).time_since_epoch().count();
    // A parent nobody knows is no parent.
    EXPECT_EQ(worker->getProcessReference(child.get(), time, 1)->getParent(), da::noProcessReference());
    // Once the parent is known (the start visit looks it up first), the child hangs below it.
    const auto parentReference = worker->getProcessReference(parent.get(), time, 0);
    // This is a start again, so it yields a fresh reference; the one made above was created while
    // the parent was unknown and has none.
    const auto first = worker->getProcessReference(child.get(), time, 1);
    ASSERT_TRUE(first->isNew());
    // The id stays at -1 until the process has been stored.
    EXPECT_EQ(first->getId(), -1);
    EXPECT_EQ(first->cacheKey, 2000);
    EXPECT_EQ(first->getParent(), parentReference);
    // Depth counts from 1 for a process without a parent, so the child of such a process is at 2.
    EXPECT_EQ(first->getDepth(), 2);
    // Later events of the process find the same reference.
    EXPECT_EQ(worker->getProcessReference(child.get(), time, 0), first);
    // A new start makes a new process of the key.
    EXPECT_NE(worker->getProcessReference(child.get(), time, 1), first);

    // The marking lookup marks the process and its ancestors as used, and the alarm when asked.
    const auto marked = worker->getMarkedProcessReference(child.get(), time, true);
    // The mark must reach the parent too, because a stored child row points at its parent's row.
    EXPECT_TRUE(marked->isUsed());
    EXPECT_TRUE(marked->getParent()->isUsed());
    EXPECT_TRUE(marked->alarm);
    EXPECT_EQ(worker->getMarkedProcessReference(nullptr, time, true), da::noProcessReference());
    // The lookup above asked for the alarm on a null info. The shared reference must not take the
    // flag, or every process without a parent would appear to have an alarmed one.
    EXPECT_FALSE(da::noProcessReference()->alarm);
}

TEST_F(WriterProcessesTest, StartedProcessesAreLoadedWithTheirIdsParentsOwnersAndCommandLines)
{
    auto configuration = configure("");
    ProcessCache cache(*configuration);
    auto worker = makeWorker(*configuration, &cache);
    const auto parent = process(100, 1000, 1, u"explorer.exe");
    const auto child = process(200, 2000, 2, u"cmd.exe", parent);

    // This one start produces two event rows: opcode 1 on the parent with the child as second
    // process, and opcode 201 on the child with the parent as second. The open event below adds
    // the row with opcode 15.
    worker->consume(*processEvent(child, 1, wp::kDay + 1));
    // The start rows alone keep no process; the child's own event keeps it and its parent.
    worker->consume(*openEvent(child, wp::kDay + 2));
    // Both events are consumed before the flush, so the open event is in the same batch as the
    // start rows and can keep the processes they name.
    worker->flush();

    // Two processes are new although one was started: the parent came in through the child's info,
    // and neither was dropped.
    EXPECT_TRUE(log.contains("SqlWriter: 0/2 new processes were filtered out"));
    // A difference of 1 between the two ids shows that they were given out consecutively.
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
    // The inner join drops a process whose module is unknown, so a count of 2 means both images
    // were matched to rows added by SetUp.
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes p JOIN modules m ON m.moduleId = p.moduleId"), "2\n");
    // The start rows were stored with the kept process: parent first, then the child's own row.
    EXPECT_EQ(query("SELECT e.opcode, pf.systemPid, ps.systemPid FROM events e JOIN processes pf ON pf.processId = "
                    "e.process LEFT JOIN processes ps ON ps.processId = e.secondProcessId ORDER BY e.eventId"),
              "1\t100\t200\n201\t200\t100\n15\t200\tNULL\n");

    // The next batch finds the stored process in the cache, with its id.
    const auto again = worker->getProcessReference(child.get(), wp::at(wp::kDay + 3).time_since_epoch().count(), 0);
    // The id was -1 when the reference was made, so another value shows that the flush wrote the
    // database id back into the cached object.
    EXPECT_FALSE(again->getId() == -1);
    EXPECT_TRUE(again->isStored());
}
