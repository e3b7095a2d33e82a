/*
 * Exercises SqlWriterWorker against a real MySQL database that carries the shipped schema. The
 * suite shares one database, while a test gets its own temporary directory, log and connections. A
 * test writes an INI file, builds a worker from it, hands it event records and calls flush, then
 * compares the stored rows, the log text, the executed steps or the accessors with expected
 * values. Rows outlive a test, so tests that store events or day counts delete them again. File
 * and directory names stay behind, which is why the tests use different names.
 */
#include "eventwriter/SqlWriterWorker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/memory/AllocationCounter.h"
#include "common/memory/SharedBlockCache.h"
#include "common/trace/TraceEvents.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/IFileDirCache.h"
#include "eventwriter/IdAllocator.h"
#include "eventwriter/NewProcessReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "platform/TraceProvider.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

using events::DnsResolveEvent;
using events::EventPtr;
using events::getOperationCode;
using events::HttpEvent;
using events::ProcessInfo;

// A worker over a database with the shipped schema, its settings from an INI file the test writes.
class SqlWriterWorkerTest : public ::testing::Test
{
protected:
    // Must run before the first fixture object exists, because the member initialisers of the
    // fixture dereference shipped for the connection settings and the data access areas.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_worker"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    // Takes the lines below the [Server] heading; an empty string leaves a section without
    // settings, so the defaults apply. A second call within one test overwrites the same
    // server.ini.
    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& serverSection)
    {
        const auto ini = dir.path() / "server.ini";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the ConfigurationManager opens the file on the next line.
        std::ofstream(ini) << "[Server]\n" << serverSection;
        return std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    // Builds a worker over the fixture's shared collaborators. Configuration, cache and delayed
    // writers are passed in by reference or pointer and stay owned by the test, so they must be
    // declared before the worker and outlive it.
    std::unique_ptr<eventwriter::SqlWriterWorker>
    makeWorker(utils::ConfigurationManager& configuration, eventwriter::SqlSyncWriter::Mode mode,
               std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds = {},
               eventwriter::IFileDirCache* fileDirCache = nullptr,
               eventwriter::SqlDelayedWriters* delayedWriters = nullptr)
    {
        return std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = configuration,
                                                        .statements = *catalogue,
                                                        .data = {*dataServer, *dataTranslations, *dataHistory},
                                                        .cacheStats = stats,
                                                        .time = utils::defaultTimeSource(),
                                                        .fileDirCache = fileDirCache,
                                                        .delayedWriters = delayedWriters},
            eventwriter::SqlWriterWorker::Options{.mode = mode,
                                                  .thresholds = thresholds,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
    }

    // Flushes the worker once and returns the names of the steps it ran, in order. The flush is a
    // real one: it writes to the database and hands out whatever records the worker holds.
    static std::vector<std::string> stepsOf(eventwriter::SqlWriterWorker& worker)
    {
        std::vector<std::string> steps;
        // The observer receives a string_view, so the name is copied into a string that can be
        // kept after the callback returns.
        worker.setStepObserver([&](std::string_view step) { steps.emplace_back(step); });
        worker.flush();
        // The observer refers to the local vector, so it has to be removed before returning; a
        // later flush of the same worker would otherwise write into a destroyed object.
        worker.setStepObserver(nullptr);
        return steps;
    }

    // Shared by the whole suite: rows one test leaves behind are visible to the next.
    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    // Declared ahead of connections, whose initialiser already uses it. Members are initialised in
    // declaration order, so moving it below would pass on an unconstructed reporter.
    vqtest::RecordingReporter log{0};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    da::DataAreas dataAccess = shipped->create(3);
    // The area pointers are held here because makeWorker passes plain references to the objects
    // behind them; they have to stay alive while a worker uses them.
    std::shared_ptr<da::IDatabaseServerData> dataServer = dataAccess.area<da::IDatabaseServerData>();
    std::shared_ptr<da::IContentTranslationsData> dataTranslations = dataAccess.area<da::IContentTranslationsData>();
    std::shared_ptr<da::IActionHistoryData> dataHistory = dataAccess.area<da::IActionHistoryData>();
    eventwriter::ETWCacheStats stats;
};

vqtest::ShippedDataAccess* SqlWriterWorkerTest::shipped = nullptr;

// Checks the settings in three groups: nothing given, every listed setting changed from its
// default, and the combinations on which the hit count default depends.
TEST_F(SqlWriterWorkerTest, SettingsAreReadWithTheirDefaults)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when an expectation in the loop fails, since the line number alone
        // does not tell the cases apart.
        const char* what;
        std::string ini;
        std::int32_t barrier;
        bool processes;
        bool redundant;
        bool store;
        bool hitCounts;
        std::uint32_t reputation;
        std::uint32_t mask;
        std::int32_t registry;
    };
    // In the second case each value differs from its default, for instance 3 against 10 and 9
    // against 7, so a setting that is not read shows up. Hit counts default to off just when Cloud
    // and EdrDataMigrated are both true, and an explicit CollectRuleHitCounts overrides that. The
    // last case needs an unsigned read: 4294967295 is 0xffffffff and does not fit a signed 32-bit
    // integer.
    const std::vector<Case> cases = {
        {"defaults", "", 10, true, true, true, true, 7, 0, 1},
        {"all set",
         "DisabledExclusionHitCountNotificationBarrier=3\nFilterProcessesWithoutEvents=false\n"
         "FilterRedundantEvents=false\nHandleStoreEvents=false\nCollectRuleHitCounts=false\n"
         "RepunetWhitelistedReputation=9\nfilterOutDatabaseEvents=129\nStoreRegistryValues=all\n",
         3, false, false, false, false, 9, 129, 2},
        {"hit counts off by default on a migrated cloud server", "Cloud=true\nEdrDataMigrated=true\n", 10, true, true,
         true, false, 7, 0, 1},
        {"hit counts on for a cloud server not migrated", "Cloud=true\n", 10, true, true, true, true, 7, 0, 1},
        {"the setting wins over the cloud default", "Cloud=true\nEdrDataMigrated=true\nCollectRuleHitCounts=true\n", 10,
         true, true, true, true, 7, 0, 1},
        {"mask -1", "filterOutDatabaseEvents=4294967295\n", 10, true, true, true, true, 7, 0xffffffffu, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto configuration = configure(c.ini);
        auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::BothPasses);
        EXPECT_EQ(worker->getDisabledExclusionHitCountNotificationBarrier(), c.barrier);
        EXPECT_EQ(worker->getFilterProcessesWithoutEvents(), c.processes);
        EXPECT_EQ(worker->getFilterRedundantEvents(), c.redundant);
        EXPECT_EQ(worker->getHandleStoreEvents(), c.store);
        EXPECT_EQ(worker->getCollectRuleHitCounts(), c.hitCounts);
        EXPECT_EQ(worker->getRepunetWhitelistedReputation(), c.reputation);
        EXPECT_EQ(worker->getEventFilterMask(), c.mask);
        EXPECT_EQ(worker->getStoreRegistryValues(), c.registry);
        // The table follows the mask and the two process settings.
        EXPECT_EQ(worker->getEventFilter().table(), EventFilter(c.mask, c.processes, c.redundant).table());
    }
}

// The mask is checked while the worker is being constructed, so a bad setting surfaces as an
// exception from makeWorker and not at the first flush.
TEST_F(SqlWriterWorkerTest, AnUnsupportedMaskBuildsNoWorker)
{
    auto configuration = configure("filterOutDatabaseEvents=32768\n");
    try
    {
        makeWorker(*configuration, eventwriter::SqlSyncWriter::BothPasses);
        // Reached when construction succeeds. FAIL records the failure and returns from the test,
        // so it does not end up in the catch block below.
        FAIL() << "built";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "not supported value to initialize event filters!");
    }
}

// The allocators are reached through static functions and not through the worker; code that draws
// event or process ids depends on a worker having been constructed first.
TEST_F(SqlWriterWorkerTest, TheIdAllocatorsAreReadyOnceAWorkerExists)
{
    auto configuration = configure("");
    auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::BothPasses);
    EXPECT_TRUE(eventwriter::IdAllocator::events().initialized());
    EXPECT_TRUE(eventwriter::IdAllocator::processes().initialized());
}

TEST_F(SqlWriterWorkerTest, TheBatchRunsItsStepsInTheirOrderForEachMode)
{
    // The module pass is the one sequence here that begins with prefetching. It also saves module
    // file origins, which the event pass leaves out.
    const std::vector<std::string> modulePass = {
        "prefetchModuleInformation", "saveModules",         "saveModuleOrigins",    "saveModuleStatistics",
        "saveModuleFileOrigins",     "saveModulesMetadata", "saveModuleReputations"};
    // The order is part of the contract: modules and their paths come before the processes and
    // events, and the records that have to wait are set aside as the last step, once the other
    // steps have run.
    const std::vector<std::string> eventPass = {"saveModules",
                                                "saveModuleOrigins",
                                                "saveModulesMetadata",
                                                "saveModuleReputations",
                                                "saveModulePaths",
                                                "filterNewProcesses",
                                                "saveSeenModules",
                                                "saveLoadedModules",
                                                "saveEvents",
                                                "saveProcessEnds",
                                                "saveScripts",
                                                "saveProcessesFlags",
                                                "saveCompromisedProcesses",
                                                "saveAlarms",
                                                "resolveAlarms",
                                                "saveProcessStatistics",
                                                "saveModuleStatistics",
                                                "saveModuleDrops",
                                                "saveProcessAccess",
                                                "notifyDisabledExclusionHits",
                                                "saveProcessSuspiciousModules",
                                                "saveDiagnosticData",
                                                "saveRuleMatchedSequenceStep",
                                                "saveThresholdHitEvents",
                                                "saveSandvaultSubmissions",
                                                "keepPendingRecords"};

    auto configuration = configure("");
    auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::ModulePass);
    EXPECT_EQ(stepsOf(*worker), modulePass);
    // The mode can be changed between two flushes of the same worker; the next flush takes its
    // steps from the new mode.
    worker->setMode(eventwriter::SqlSyncWriter::EventPass);
    EXPECT_EQ(stepsOf(*worker), eventPass);
    worker->setMode(eventwriter::SqlSyncWriter::BothPasses);
    // Running both passes yields the same sequence as the event pass alone; the prefetch step of
    // the module pass is not added.
    EXPECT_EQ(stepsOf(*worker), eventPass);
    // None of the flushes above was given thresholds, so none of them may take the shortened path
    // of an ignored batch.
    EXPECT_FALSE(log.contains("ignored"));

    // Without hit counts there is nothing to notify.
    auto noHitCounts = configure("CollectRuleHitCounts=false\n");
    auto quiet = makeWorker(*noHitCounts, eventwriter::SqlSyncWriter::EventPass);
    std::vector<std::string> expected = eventPass;
    // Removes the one step and leaves the order of the others, so the comparison also proves that
    // switching off hit counts changes nothing else in the sequence.
    std::erase(expected, "notifyDisabledExclusionHits");
    EXPECT_EQ(stepsOf(*quiet), expected);
}

// A batch is dropped when its newest event and its newest alarm are both older than their
// thresholds; one of them being recent enough keeps the whole batch.
TEST_F(SqlWriterWorkerTest, ABatchOlderThanBothThresholdsIsIgnored)
{
    struct Case
    {
        const char* what;
        // The first number is the threshold for events, the second the one for alarms.
        std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds;
        bool ignored;
    };
    // A batch without events has nothing newer than the time 0.
    const std::vector<Case> cases = {
        {"both thresholds later", eventwriter::SqlSyncWriter::TimestampThresholds{100, 100}, true},
        {"events older, alarms not", eventwriter::SqlSyncWriter::TimestampThresholds{100, 0}, false},
        {"alarms older, events not", eventwriter::SqlSyncWriter::TimestampThresholds{-5, 100}, false},
        {"no thresholds", std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The log belongs to the fixture and lives through the loop, so a message from the ignored
        // case would otherwise satisfy the check in the following ones.
        log.clear();
        auto configuration = configure("");
        auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::EventPass, c.thresholds);
        const auto steps = stepsOf(*worker);
        EXPECT_EQ(log.contains("SqlWriter: Batch of 0 events ignored"), c.ignored);
        if (c.ignored)
        {
            // Even an ignored batch saves its module data, since modules do not depend on the age
            // of the events. The steps from saveModulePaths onwards are skipped, except for the
            // module statistics.
            EXPECT_EQ(steps, (std::vector<std::string>{"saveModules", "saveModuleOrigins", "saveModulesMetadata",
                                                       "saveModuleReputations", "saveModuleStatistics"}));
        }
        else
        {
            // An assertion and not an expectation, because calling back() on an empty vector is
            // undefined.
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.back(), "keepPendingRecords");
        }
    }
}

// A pmr container built without a resource silently falls back to the default one. The test would
// catch event records that miss the arena, and also a worker whose arena is itself the default
// resource.
TEST_F(SqlWriterWorkerTest, TheWorkerCollectionsLiveOnItsArena)
{
    auto configuration = configure("");
    auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::BothPasses);
    EXPECT_EQ(worker->getEventRecords().get_allocator().resource(), worker->getMemoryResource());
    EXPECT_NE(worker->getMemoryResource(), std::pmr::get_default_resource());
}

// Follows the first arena buffer through two workers: counted while the first one lives, kept
// aside after its end, and taken over by the second.
TEST_F(SqlWriterWorkerTest, TheWorkersMemoryIsCountedUnderItsNameAndReturnedWithIt)
{
    auto& counter = vqalloc::track::AllocationCounter::of<eventwriter::SqlWriterWorker>();
    // Other tests use the same counter, so the test works with the difference from this starting
    // value and not with absolute numbers.
    const std::int64_t before = counter.value();
    vqalloc::SharedBlockCache& keptBuffers = eventwriter::keptArenaBuffers();
    auto configuration = configure("");
    void* firstRow = nullptr;
    {
        auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::BothPasses);
        // The first allocation on the arena takes its first buffer from the counted heap.
        firstRow = worker->getMemoryResource()->allocate(64, 8);
        EXPECT_GE(counter.value() - before, static_cast<std::int64_t>(writermemory::kArenaInitialSize));
    }
    // The count falls back to its start even though the buffer is kept and not freed: kept buffers
    // no longer count as memory of the worker.
    EXPECT_EQ(counter.value(), before);
    // The buffer waits for the next worker, which takes it rather than a fresh one.
    const std::size_t keptAfter = keptBuffers.keptBytes();
    EXPECT_GE(keptAfter, writermemory::kArenaInitialSize);
    {
        auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::BothPasses);
        // Both workers are built from the same configuration, so an equal request made at the same
        // point lands at the same place of the buffer. An equal address therefore means that the
        // kept buffer was reused.
        EXPECT_EQ(worker->getMemoryResource()->allocate(64, 8), firstRow);
        // Taking the buffer has to lower the kept amount by at least its size; otherwise the cache
        // would offer a buffer that is in use.
        EXPECT_LE(keptBuffers.keptBytes(), keptAfter - writermemory::kArenaInitialSize);
    }
    bool registered = false;
    for (const auto& [name, value] : vqalloc::track::AllocationCounter::snapshot())
        registered = registered || name == "SqlWriterWorker";
    EXPECT_TRUE(registered);
}

// Adds five events around the limits of the filter, the threshold and midnight, then checks which
// are marked filtered and how they are counted by day.
TEST_F(SqlWriterWorkerTest, RecordsAreAcceptedByAgeAndFilterAndCountedPerDayOnce)
{
    auto configuration = configure("filterOutDatabaseEvents=16\nFilterProcessesWithoutEvents=false\n");
    // Events before 1970-01-01 00:00:00 are too old; alarms have no threshold worth the name.
    auto worker =
        makeWorker(*configuration, eventwriter::SqlSyncWriter::EventPass,
                   eventwriter::SqlSyncWriter::TimestampThresholds{0, std::numeric_limits<std::int64_t>::min()});
    // Turns seconds since 1970-01-01 into a time point; a tick is 100 nanoseconds, so a second has
    // 10,000,000 of them. 1797465600 is midnight at the start of 2026-12-17, and one less is
    // 23:59:59 on the 16th.
    const auto at = [](std::int64_t seconds) { return utils::TimePoint(utils::Ticks(seconds * 10'000'000)); };
    // Passes a clone so that the case keeps its own event. The return type is spelled out because
    // a lambda with a deduced type would return a copy of the record.
    const auto add = [&](const EventPtr& event) -> eventwriter::SqlEventRecord& {
        return worker->addEventRecord(event->clone(), getOperationCode(*event));
    };
    struct Case
    {
        const char* what;
        EventPtr event;
        std::uint8_t filtered;
    };
    std::vector<Case> cases;
    // Mask 16 filters DNS events, so this record is marked even though its time is well past the
    // threshold.
    cases.push_back({"DNS under its mask bit", DnsResolveEvent(nullptr, at(1797465599)).clone(), 1});
    cases.push_back({"HTTP at 23:59:59", HttpEvent(nullptr, at(1797465599)).clone(), 0});
    cases.push_back({"HTTP at midnight of the next day", HttpEvent(nullptr, at(1797465600)).clone(), 0});
    // Together with the next case this fixes the boundary: -1 is older than the threshold 0 and
    // gets filtered, while 0 itself is accepted.
    cases.push_back({"HTTP one second before the threshold", HttpEvent(nullptr, at(-1)).clone(), 1});
    cases.push_back({"HTTP at the threshold itself", HttpEvent(nullptr, at(0)).clone(), 0});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(add(c.event).filtered, c.filtered);
    }
    // The age filter keeps the latest time it has seen. The two older events added after the
    // midnight one do not lower it.
    EXPECT_EQ(worker->getEventsAgeFilter().newest, 1797465600LL * 10'000'000);

    worker->uploadDailyEvents();
    // A row holds the day, the number of events and the number stored. Filtered events count in
    // the first number but not in the second: the 16th has DNS and HTTP, hence 2 and 1. The event
    // at second -1 belongs to 1969-12-31, so the day is rounded down; rounding towards zero would
    // put it on 1970-01-01.
    const std::string expected = "1969-12-31\t1\t0\n1970-01-01\t1\t1\n2026-12-16\t2\t1\n2026-12-17\t1\t1\n";
    EXPECT_EQ(
        shipped->query("SELECT day, all_events, stored_events FROM daily_events WHERE client_id = 0 ORDER BY day"),
        expected);
    EXPECT_TRUE(worker->getDailyEvents().empty());

    // Counted records are not counted again; a new one is.
    worker->uploadDailyEvents();
    EXPECT_EQ(
        shipped->query("SELECT day, all_events, stored_events FROM daily_events WHERE client_id = 0 ORDER BY day"),
        expected);
    // The upload adds to the existing row of the day instead of replacing it, so one more stored
    // event turns 1 and 1 into 2 and 2.
    add(HttpEvent(nullptr, at(1797465600)).clone());
    worker->uploadDailyEvents();
    EXPECT_EQ(shipped->query("SELECT all_events, stored_events FROM daily_events WHERE client_id = 0 AND "
                             "day = '2026-12-17'"),
              "2\t2\n");
    // Other tests also count their events under client 0, and leftovers would change their sums or
    // the exact rows expected above.
    shipped->query("DELETE FROM daily_events WHERE client_id = 0");
}

// Knows one directory only.
class SqlWriterWorkerTestFileDirCache : public eventwriter::IFileDirCache
{
public:
    // Answering nothing here sends file names to the database lookup, so the tests can tell names
    // found there from names inserted.
    std::optional<std::int64_t> findFileId(std::u16string_view) const override { return std::nullopt; }
    // The match is exact, including the trailing backslash. The id 777 is expected to have no row
    // in directories, which lets the queries show whether the cached id was used as it is.
    std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const override
    {
        if (name == u"C:\\Cached\\")
            return 777;
        return std::nullopt;
    }
};

// Five records go in and three rows come out. The filtered record and the one that already has an
// id are left out, together with their names.
TEST_F(SqlWriterWorkerTest, StoredRecordsBecomeEventRowsWithTheirNamesResolved)
{
    auto configuration = configure("filterOutDatabaseEvents=16\n");
    SqlWriterWorkerTestFileDirCache cache;
    auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::EventPass, std::nullopt, &cache);
    const auto at = [](std::int64_t seconds) { return utils::TimePoint(utils::Ticks(seconds * 10'000'000)); };
    const auto add = [&](const EventPtr& event, std::u16string directory,
                         std::u16string file) -> eventwriter::SqlEventRecord& {
        // Works on the record inside the worker, through the reference that addEventRecord
        // returns. With a copy, the details set below and the id set by a caller would not reach
        // the flush.
        eventwriter::SqlEventRecord& record = worker->addEventRecord(event->clone(), getOperationCode(*event));
        record.detail.kind = 2;
        record.detail.locationKind = 3;
        record.detail.value = 5;
        record.detail.firstText = eventwriter::WriterU16String(directory.begin(), directory.end());
        record.detail.secondText = eventwriter::WriterU16String(file.begin(), file.end());
        return record;
    };
    shipped->query("DELETE FROM events");
    // A stored name last used long ago is dated again by its new row.
    shipped->query("INSERT IGNORE INTO files (fileName, lastUsed) VALUES ('calc.exe', '2020-01-01')");
    add(HttpEvent(nullptr, at(1797465599)).clone(), u"C:\\Windows\\", u"notepad.exe");
    add(DnsResolveEvent(nullptr, at(1797465599)).clone(), u"C:\\Filtered\\", u"dns.txt");
    add(HttpEvent(nullptr, at(1797465600)).clone(), u"C:\\Windows\\", u"calc.exe");
    // Written by an earlier batch already.
    add(HttpEvent(nullptr, at(1797465600)).clone(), u"C:\\Earlier\\", u"old.exe").id = 5;
    // Covers the cached directory and a name with a character outside the basic plane, which takes
    // two UTF-16 units but four bytes in UTF-8 (F09F9880).
    add(HttpEvent(nullptr, at(1797465601)).clone(), u"C:\\Cached\\", u"caf\u00e9 \U0001F600.txt");

    worker->flush();
    EXPECT_TRUE(worker->getEventRecords().empty());

    // Subtracting the smallest id makes the result independent of where the allocator stands, and
    // still shows that the three ids are consecutive and in the order of adding. The left joins
    // keep the row whose directory id 777 has no directories entry; IFNULL then prints the id.
    const std::string rows = shipped->query(
        "SELECT e.eventId - (SELECT MIN(eventId) FROM events), e.client, e.timestamp, e.opcode, e.locationKind, "
        "IFNULL(d.dirName, e.dirId), HEX(f.fileName), e.detailKind, e.detailValue, IFNULL(e.process, 'none') "
        "FROM events e LEFT JOIN directories d ON d.dirId = e.dirId LEFT JOIN files f ON f.fileId = e.fileId "
        "ORDER BY e.eventId");
    // The query result escapes backslashes, so a stored single backslash appears doubled here and
    // takes four characters in the C++ literal.
    EXPECT_EQ(rows, "0\t0\t2026-12-16 23:59:59\t48\t3\tC:\\\\Windows\\\\\t6E6F74657061642E657865\t2\t5\tnone\n"
                    "1\t0\t2026-12-17 00:00:00\t48\t3\tC:\\\\Windows\\\\\t63616C632E657865\t2\t5\tnone\n"
                    "2\t0\t2026-12-17 00:00:01\t48\t3\t777\t636166C3A920F09F98802E747874\t2\t5\tnone\n");
    // (File names as hexadecimal UTF-8, so that the client's character set cannot change them.)
    // Each new name was inserted once and dated; the filtered and the earlier record added none.
    EXPECT_EQ(shipped->query("SELECT COUNT(*), COUNT(lastUsed) FROM directories WHERE dirName LIKE 'C:%'"), "1\t1\n");
    EXPECT_EQ(shipped->query("SELECT COUNT(*) FROM files WHERE fileName IN ('dns.txt', 'old.exe')"), "0\n");
    EXPECT_EQ(shipped->query("SELECT lastUsed = UTC_DATE() FROM files WHERE fileName = 'calc.exe'"), "1\n");
    EXPECT_TRUE(log.contains("FileDir statistics: fromCache/fromDb/inserted/total; Events - files: 0/1/2/3; "
                             "Events - dirs: 1/0/1/3"));
    shipped->query("DELETE FROM events");
    shipped->query("DELETE FROM daily_events WHERE client_id = 0");
}

// Runs the same five records through two workers. The first batch may insert names; the second has
// to find them all, including those with quotes, backslashes, trailing blanks or too much length.
TEST_F(SqlWriterWorkerTest, NamesUnknownToTheCacheAreLookedUpOnceABatchWhateverTheirText)
{
    auto configuration = configure("filterOutDatabaseEvents=16\n");
    SqlWriterWorkerTestFileDirCache cache;
    const auto at = [](std::int64_t seconds) { return utils::TimePoint(utils::Ticks(seconds * 10'000'000)); };
    // With 304 units it exceeds the column, so the lookup must match a name that the database has
    // shortened.
    const std::u16string longName = std::u16string(300, u'x') + u".exe";
    // What the column keeps of it: 260 units, as hexadecimal UTF-8.
    std::string longHex;
    for (int i = 0; i < 260; ++i)
        longHex += "78";
    shipped->query("DELETE FROM events");
    shipped->query("INSERT IGNORE INTO files (fileName, lastUsed) VALUES ('stored.exe', '2020-01-01'), ('pad', NULL)");
    for (int batch = 0; batch < 2; ++batch)
    {
        SCOPED_TRACE(batch);
        // Leaves just the messages of the last batch in the log, so the statistics checked after
        // the loop belong to the second one.
        log.clear();
        auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::EventPass, std::nullopt, &cache);
        const auto add = [&](std::u16string directory, std::u16string file) {
            const EventPtr event = HttpEvent(nullptr, at(1797465600)).clone();
            eventwriter::SqlEventRecord& record = worker->addEventRecord(event->clone(), getOperationCode(*event));
            record.detail.kind = 2;
            record.detail.firstText = eventwriter::WriterU16String(directory.begin(), directory.end());
            record.detail.secondText = eventwriter::WriterU16String(file.begin(), file.end());
        };
        add(u"C:\\Lookup\\", u"stored.exe");
        // The quote and the backslash have a meaning inside SQL string literals; the name has to
        // arrive unchanged. It is added twice so that a repeated new name is also covered.
        add(u"C:\\Lookup\\", u"o'neil\\.exe");
        add(u"C:\\Lookup\\", u"o'neil\\.exe");
        // The column compares without trailing blanks: the joins take the stored "pad" for it.
        add(u"C:\\Lookup\\", u"pad ");
        // An empty directory name is not looked up or stored; the row ends up without a directory
        // and prints as a dash below.
        add(u"", longName);
        worker->flush();
    }
    // Every row names its file; the long name as the column keeps it.
    EXPECT_EQ(shipped->query("SELECT HEX(f.fileName), COUNT(*), IFNULL(d.dirName, '-') FROM events e JOIN files f ON "
                             "f.fileId = e.fileId LEFT JOIN directories d ON d.dirId = e.dirId GROUP BY e.fileId, "
                             "e.dirId ORDER BY 1"),
              "6F276E65696C5C2E657865\t4\tC:\\\\Lookup\\\\\n"
              "706164\t2\tC:\\\\Lookup\\\\\n"
              "73746F7265642E657865\t2\tC:\\\\Lookup\\\\\n" +
                  std::string(520, '7').replace(0, 520,
                                                [] {
                                                    std::string hex;
                                                    for (int i = 0; i < 260; ++i)
                                                        hex += "78";
                                                    return hex;
                                                }()) +
                  "\t2\t-\n");
    // The query above uses an inner join on files and would silently drop a row without a file id,
    // so that case is ruled out separately.
    EXPECT_EQ(shipped->query("SELECT COUNT(*) FROM events WHERE fileId IS NULL"), "0\n");
    // The stored name is dated by its use; the second batch finds every name stored and adds none.
    EXPECT_EQ(shipped->query("SELECT lastUsed = UTC_DATE() FROM files WHERE fileName = 'stored.exe'"), "1\n");
    // In the second batch the five rows with a file name are answered by the database and none is
    // inserted. The directories count 4 of 5, because one row has no directory. The function after
    // the stream operator runs on failure alone and prints the statistics that were really logged.
    EXPECT_TRUE(log.contains("Events - files: 0/5/0/5; Events - dirs: 0/4/0/5")) << [&] {
        std::string text;
        for (const auto& [level, line] : log.lines())
            if (line.find("FileDir statistics") != std::string::npos)
                text += line + "\n";
        return text;
    }();
    shipped->query("DELETE FROM events");
    shipped->query("DELETE FROM daily_events WHERE client_id = 0");
}

// Each row carries the ids of its own names, whatever the rows around it name: repeated names next to each other
// or apart, names the cache answers, an empty name, and two long names that the column cuts to the same text.
TEST_F(SqlWriterWorkerTest, EachRowCarriesTheIdsOfItsOwnNames)
{
    auto configuration = configure("filterOutDatabaseEvents=16\n");
    SqlWriterWorkerTestFileDirCache cache;
    const auto at = [](std::int64_t seconds) { return utils::TimePoint(utils::Ticks(seconds * 10'000'000)); };
    // The two names differ at position 301, past the 260 units that the column keeps, so they end
    // up as the same stored text although they are different keys in memory.
    const std::u16string firstLong = std::u16string(300, u'y') + u"1.exe";
    const std::u16string secondLong = std::u16string(300, u'y') + u"2.exe";
    const std::string longHex = [] {
        std::string hex;
        for (int i = 0; i < 260; ++i)
            hex += "79";
        return hex;
    }();
    struct Row
    {
        std::u16string directory;
        std::u16string file;
        // What the query prints for the row: directory name, cached id or dash, then a tab and the
        // file name in hexadecimal or a dash.
        std::string expected;
    };
    // The order matters. The first two rows repeat a name side by side, the fourth repeats it
    // after a different one, and the last returns to the third. An id carried over from a
    // neighbouring row would show up as a wrong line.
    const std::vector<Row> rows = {
        {u"C:\\Cached\\", u"rows-a.exe", "777\t726F77732D612E657865"},
        {u"C:\\Cached\\", u"rows-a.exe", "777\t726F77732D612E657865"},
        {u"C:\\Rows\\", u"rows-b.exe", "C:\\\\Rows\\\\\t726F77732D622E657865"},
        {u"C:\\Cached\\", u"rows-a.exe", "777\t726F77732D612E657865"},
        {u"C:\\Rows\\", firstLong, "C:\\\\Rows\\\\\t" + longHex},
        {u"", secondLong, "-\t" + longHex},
        {u"C:\\Rows\\Other\\", u"", "C:\\\\Rows\\\\Other\\\\\t-"},
        {u"C:\\Rows\\", u"rows-b.exe", "C:\\\\Rows\\\\\t726F77732D622E657865"},
    };
    std::string expected;
    for (const Row& row : rows)
        expected += row.expected + "\n";
    // The first batch may add the names; the second finds each stored and counts every row that names it.
    for (int batch = 0; batch < 2; ++batch)
    {
        SCOPED_TRACE(batch);
        // Removes the rows of the previous batch, since the comparison expects exactly the eight
        // rows of the current one.
        shipped->query("DELETE FROM events");
        log.clear();
        auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::EventPass, std::nullopt, &cache);
        for (const Row& row : rows)
        {
            const EventPtr event = HttpEvent(nullptr, at(1797465600)).clone();
            eventwriter::SqlEventRecord& record = worker->addEventRecord(event->clone(), getOperationCode(*event));
            record.detail.kind = 2;
            record.detail.firstText = eventwriter::WriterU16String(row.directory.begin(), row.directory.end());
            record.detail.secondText = eventwriter::WriterU16String(row.file.begin(), row.file.end());
        }
        worker->flush();
        // Sorting by event id gives the order in which the records were added, so line n of the
        // result belongs to entry n of the table. The inner IFNULL separates a cached id without a
        // directories row from a missing directory.
        EXPECT_EQ(shipped->query("SELECT IFNULL(d.dirName, IFNULL(e.dirId, '-')), IFNULL(HEX(f.fileName), '-') FROM "
                                 "events e LEFT JOIN directories d ON d.dirId = e.dirId LEFT JOIN files f ON "
                                 "f.fileId = e.fileId ORDER BY e.eventId"),
                  expected);
    }
    EXPECT_TRUE(log.contains("Events - files: 0/7/0/8; Events - dirs: 3/4/0/8")) << [&] {
        std::string text;
        for (const auto& [level, line] : log.lines())
            if (line.find("FileDir statistics") != std::string::npos)
                text += line + "\n";
        return text;
    }();
    shipped->query("DELETE FROM events");
    shipped->query("DELETE FROM daily_events WHERE client_id = 0");
}

// A record that depends on a process row not yet written must survive its worker. The first worker
// leaves it in the process cache at flush, and the second takes it over when it is constructed.
TEST_F(SqlWriterWorkerTest, RecordsOfProcessesNotStoredWaitInTheCacheForTheNextWorker)
{
    auto configuration = configure("filterOutDatabaseEvents=16\n");
    // Lives outside both workers, because it is what carries the waiting record from one to the
    // other.
    const auto cache = std::make_shared<eventwriter::ProcessCache>(
        *configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    const auto time = utils::TimePoint(utils::Ticks(1797465599LL * 10'000'000));
    const auto process = std::make_shared<eventwriter::NewProcessReference>(
        nullptr, nullptr, time, 4242, eventwriter::PathTokens{}, nullptr, nullptr, eventwriter::PathTokens{},
        std::nullopt, time, eventwriter::PathTokens{}, std::nullopt, std::nullopt, false, cache->nextSequence());
    ProcessInfo info;
    info.uniqueIdentifier = 42;
    cache->add(info, process);

    // Repeats the construction of makeWorker because that helper has no parameter for a process
    // cache; file cache, delayed writers and thresholds are left at their defaults.
    const auto makeCachedWorker = [&] {
        return std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = *configuration,
                                                        .statements = *catalogue,
                                                        .data = {*dataServer, *dataTranslations, *dataHistory},
                                                        .cacheStats = stats,
                                                        .time = utils::defaultTimeSource(),
                                                        .processCache = cache.get()},
            eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::EventPass,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
    };
    {
        auto first = makeCachedWorker();
        // The process's start waits for the process row, which this batch does not write.
        eventwriter::SqlEventRecord& record = first->addEventRecord(DnsResolveEvent(nullptr, time).clone(), 54);
        record.firstProcess = process;
        // Position 0 is the index of the record just added, the first in this worker. It links the
        // process to the record that describes its start.
        process->pendingRecord(ProcessReference::StartRecord).queuePosition = 0;
        first->flush();
        // The worker itself keeps nothing after the flush, whether a record was written or set
        // aside.
        EXPECT_TRUE(first->getEventRecords().empty());
    }
    ASSERT_EQ(cache->keptRecords().size(), 1u);
    // Compares the pointers: the kept record still refers to the same process object, so a later
    // change to the process is seen through the record.
    EXPECT_EQ(cache->keptRecords()[0].firstProcess, process);
    // The first worker found an empty cache and must not report a restore; otherwise the check
    // after the next construction would prove nothing.
    EXPECT_FALSE(log.contains("Restore"));

    auto second = makeCachedWorker();
    EXPECT_TRUE(log.contains("SqlWriter: Restore 1 events from previous batches"));
    ASSERT_EQ(second->getEventRecords().size(), 1u);
    EXPECT_EQ(second->getEventRecords()[0].operationCode, 54);
    EXPECT_EQ(second->getEventRecords()[0].eventTime(), time.time_since_epoch().count());
    // Restoring empties the cache, so a third worker would not receive the same record again.
    EXPECT_TRUE(cache->keptRecords().empty());
    // The position now refers to the record list of the second worker, where the restored record
    // is again the first.
    EXPECT_EQ(process->pendingRecord(ProcessReference::StartRecord).queuePosition, std::optional<std::size_t>(0));
    shipped->query("DELETE FROM daily_events WHERE client_id = 0");
}

// Records what the writers report to the clients' status.
class SqlWriterWorkerTestClientsStatus : public eventwriter::ISqlClientsStatusWriter
{
public:
    void complete() override {}
    void addDailyEvents(std::int64_t day, std::pair<std::int64_t, std::int64_t> counters) override
    {
        // Adds to what is already there, so several calls for one day give their sum. A day not
        // seen before starts at zero, since operator[] value-initialises the pair.
        days[day].first += counters.first;
        days[day].second += counters.second;
    }
    void stampNow(std::int32_t) override {}
    void stampPing(std::int32_t) override {}
    void updateLastEventTime(std::int32_t computerId, utils::TimePoint time) override
    {
        // Appends one entry per call instead of keeping the latest, so the test can also check how
        // often the writer reports.
        lastEvents.emplace_back(computerId, time.time_since_epoch().count());
    }
    void setStatusValue(std::int32_t, std::int64_t) override {}
    void setStatusNumbers(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}

    // The key is the start of the day in ticks, not a day number.
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> days;
    std::vector<std::pair<std::int32_t, std::int64_t>> lastEvents;
};

// Checks what a flush passes to the clients' status writer, first without records and then with
// records that are all filtered out.
TEST_F(SqlWriterWorkerTest, TheClientsStatusLearnsTheLatestEventAndTheDaysOfTheBatch)
{
    auto configuration = configure("filterOutDatabaseEvents=16\n");
    eventwriter::SqlDelayedWriters delayed;
    auto status = std::make_unique<SqlWriterWorkerTestClientsStatus>();
    // Taken before the move below, which hands ownership to delayed; the object stays at its
    // address, so the test can still read what it recorded.
    SqlWriterWorkerTestClientsStatus& clientsStatus = *status;
    delayed.set(eventwriter::SqlDelayedWriters::ClientsStatus, std::move(status));
    // Created after delayed, so it is destroyed first and does not outlive the writers it points
    // to.
    auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::EventPass, std::nullopt, nullptr, &delayed);
    const auto at = [](std::int64_t seconds) { return utils::TimePoint(utils::Ticks(seconds * 10'000'000)); };

    // A flush without records reports nothing.
    worker->flush();
    EXPECT_TRUE(clientsStatus.lastEvents.empty());
    EXPECT_TRUE(clientsStatus.days.empty());

    // Only filtered records: no event row, but the latest time and the day counts still go out.
    worker->addEventRecord(DnsResolveEvent(nullptr, at(1797465599)).clone(), 54);
    worker->addEventRecord(DnsResolveEvent(nullptr, at(1797465600)).clone(), 54);
    worker->flush();
    // Midnights at the start of 2026-12-16 and 2026-12-17, one day or 86400 seconds apart. The
    // first event, at 23:59:59, has to be assigned to the earlier one.
    const std::int64_t day16 = 1797379200LL * 10'000'000;
    const std::int64_t day17 = 1797465600LL * 10'000'000;
    // Two records lead to a single report that carries the later time. The size is asserted
    // because the next line reads the first element.
    ASSERT_EQ(clientsStatus.lastEvents.size(), 1u);
    EXPECT_EQ(clientsStatus.lastEvents[0], (std::pair<std::int32_t, std::int64_t>{0, day17}));
    // A filtered event adds nothing to the first number of its day and one to the second, so both
    // days show 0 and 1.
    EXPECT_EQ(clientsStatus.days,
              (std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>{{day16, {0, 1}}, {day17, {0, 1}}}));
    shipped->query("DELETE FROM daily_events WHERE client_id = 0");
}

namespace
{

// While a trace session listens to the writer's group, each save step with a task of its own begins
// and ends, one after the other; the module pass ends its last step too.
TEST_F(SqlWriterWorkerTest, ATraceSessionSeesEachSaveStepBeginAndEnd)
{
    platform::RecordingTraceSink sink;
    platform::registerTraceProvider();
    // The sink is global to the process, so the former one is remembered and put back after the
    // flush.
    platform::ITraceSink* previous = platform::setTraceSink(&sink);
    // Plays the part of the system's notification that a session has enabled the provider. The
    // second argument is 1 to enable and 0 to disable, and the fourth is the keyword mask that
    // selects the events.
    platform::traceEnableCallback(nullptr, 1, 0, 0x400000000000ULL, 0, nullptr, nullptr);
    auto configuration = configure("");
    auto worker = makeWorker(*configuration, eventwriter::SqlSyncWriter::ModulePass);
    worker->flush();
    // Tracing is switched off and the sink replaced before the first check. A failing ASSERT
    // leaves the test at once, and the global pointer would then still refer to the destroyed
    // local sink.
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    platform::setTraceSink(previous);
    platform::unregisterTraceProvider();

    const auto start = trace::eventOf(trace::Task::MySql_saveModules, trace::Opcode::Start);
    const auto stop = trace::eventOf(trace::Task::MySql_saveModules, trace::Opcode::Stop);
    const auto lastStop = trace::eventOf(trace::Task::MySql_saveRepunetToModulesInfo, trace::Opcode::Stop);
    // The ids are read through these results below, so each must hold an event first.
    ASSERT_TRUE(start && stop && lastStop);
    const auto events = sink.events();
    // Two complete steps make four events. The assertion also makes front(), back() and the access
    // to index 1 valid.
    ASSERT_GE(events.size(), 4u);
    // The module pass starts with prefetching, yet the first event belongs to saveModules: a step
    // without a task of its own leaves no trace. The matching stop follows directly, so nothing
    // else begins in between.
    EXPECT_EQ(events.front().descriptor.id, start->id);
    EXPECT_EQ(events[1].descriptor.id, stop->id);
    EXPECT_EQ(events.back().descriptor.id, lastStop->id);
    EXPECT_EQ(events.size() % 2, 0u) << "every begun step ends";
}

}  // namespace
