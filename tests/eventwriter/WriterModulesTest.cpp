/*
 * Checks, against a MySQL database with the shipped schema, what SqlWriterWorker stores for module
 * events: modules, paths, names, sightings, loads, origins, metadata, reputation and statistics. A
 * typical test builds events, hands them to a worker with consume, writes them with flush and
 * compares rows read back by SQL, while fakes record what reached the module cache and the
 * per-group writer. Workers made in one test share its delayedWriters, which hold the known paths,
 * modules and names, so knowledge passes from run to run. The tests of a suite share one database,
 * so they keep the modules they examine apart by hash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/ModuleMetadata.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RepunetEvent.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/ExistingModuleReference.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/ModuleMetadataMerge.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/StoredModulePaths.h"
#include "eventwriter/StoredModules.h"
#include "eventwriter/StoredPathTokens.h"
#include "eventwriter/delayed/GlobalSqlModulesStatisticsWriter.h"
#include "eventwriter/delayed/IModuleStatistics.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/Eventually.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeModuleInfoCache.h"
#include "support/FakeTreeNode.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace
{

using utils::UniqueModuleIdentifier;

// Fills the whole digest with one byte, so the fill value alone names a module. Tests of the same
// suite must pick different fills for modules whose rows they count, because rows stored by an
// earlier test may still be there.
UniqueModuleIdentifier writerModulesSha1(std::uint8_t fill)
{
    UniqueModuleIdentifier::Sha1Digest digest{};
    digest.fill(fill);
    return UniqueModuleIdentifier(digest, std::nullopt);
}

// Needs an identifier with a SHA-1, as the optional is dereferenced unchecked. The digits are
// upper case, 0x5B giving "5B", which UNHEX does not mind but the comparison with a logged module
// hash does.
std::string writerModulesHex(const UniqueModuleIdentifier& identifier)
{
    std::string hex;
    for (std::uint8_t byte : *identifier.sha1)
        hex += fmt::format("{:02X}", byte);
    return hex;
}

// Turns Unix seconds into ticks of 100 ns, ten million to the second. 1797465600 is 2026-12-17
// 00:00:00 UTC, the date the statistics queries expect back.
utils::TimePoint writerModulesAt(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * 10'000'000));
}

// A process of computer 7 with its image module.
std::shared_ptr<events::ProcessInfo> writerModulesProcess(std::uint32_t pid, std::uint8_t image)
{
    auto info = std::make_shared<events::ProcessInfo>();
    info->pid = pid;
    // Derived from the pid so that two processes with different pids also differ here: 4100 gives
    // 41000 and 4101 gives 41010.
    info->uniqueIdentifier = pid * 10;
    info->imagePath =
        events::PrefixedPath::fromFullPath(u"C:\\Program Files\\Tool\\tool.exe", events::PrefixedPath::Windows);
    // The image is a module in its own right: storing events of this process can also store a row
    // for this hash, which the drop and filter tests look up as the origin executable.
    info->imageIdentity = writerModulesSha1(image);
    info->owner.sid = u"S-1-5-21-7";
    info->owner.userName = u"alice";
    info->owner.sidNameUse = 1;
    info->commandLine = u"tool.exe";
    // Ten minutes before 1797465600, the time most events carry, so the process starts before it
    // loads or drops anything.
    info->startTime = writerModulesAt(1797465000);
    return info;
}

events::FileTarget writerModulesPath(std::u16string_view fullPath)
{
    return events::FileTarget(events::PrefixedPath::fromFullPath(fullPath, events::PrefixedPath::Windows));
}

// The module information cache of a test: the metadata it knows (by SHA-1), the merges it was asked to
// make (applied to what it knows) and the reputation answers it was handed.
class WriterModulesTestCache : public vqtest::FakeModuleInfoCache
{
public:
    // Runs the edit on a copy of the known metadata, or on an otherwise blank one for this
    // identifier, and keeps the result only if the edit reports a change. A later edit of the same
    // module therefore builds on the earlier one, which the merge of two writers' metadata relies
    // on.
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const UniqueModuleIdentifier& identifier,
                                                        const MetadataEdit& edit) override
    {
        da::ModuleMetadata working(identifier);
        if (auto known = getModuleMetadata(identifier))
            working = *known;
        // The editor points at the local copy, so nothing reaches the stored metadata until the
        // changed flag has been looked at below.
        cloudutils::SynchronizedModuleMetadataEditor editor{&working, false};
        edit(editor);
        // Recorded before the changed flag is tested, so the size of edits counts the calls and
        // not the changes.
        edits.push_back(working);
        if (editor.changed)
            metadata[identifier.sha1.value_or(UniqueModuleIdentifier::Sha1Digest{})] =
                da::makeSharedModuleMetadata(working);
        return nullptr;
    }
    // Keeps each answer with its create flag in call order, and returns data only when creation
    // was asked for. The tests read the flag to tell a stored module's answer from that of a
    // module without a row.
    cloudutils::CloudDataPtr updateModuleRepunet(const UniqueModuleIdentifier& identifier,
                                                 const cloudutils::CloudData& data, utils::TimePoint, SteadyTime,
                                                 bool create) override
    {
        reputations.push_back({identifier, data, create});
        return create ? std::make_shared<const cloudutils::CloudData>(data) : nullptr;
    }

    struct Reputation
    {
        // Held by value, so the record stays readable after the worker and its events are gone.
        UniqueModuleIdentifier identifier;
        cloudutils::CloudData answer;
        bool create;
    };
    // The state after each edit, in call order, whether or not the edit changed anything.
    std::vector<da::ModuleMetadata> edits;
    std::vector<Reputation> reputations;
};

// The per-group writer of a test: what it was given, by group.
class WriterModulesTestGlobalWriter : public eventwriter::GlobalSqlModulesStatisticsWriter
{
public:
    void complete() override {}
    // The writers of several computers add at once, as they do to the server's own delayed writer.
    void add(std::int32_t groupId, const eventwriter::IModuleStatistics& statistics) override
    {
        // Guards the vector while two worker threads add to it. The tests read the vector without
        // the lock, which holds as long as they do so after the flushes have returned or the
        // threads have been joined.
        const std::lock_guard lock(mutex);
        // Copies the figures out of the statistics object, so the record does not depend on how
        // long that object lives. Of the counters only the one at index 5 is kept, the number the
        // tests compare as starts and loads.
        added.push_back({groupId, statistics.moduleId(), statistics.seenCount(), statistics.executedCount(),
                         statistics.counters()[5]});
    }
    struct Added
    {
        std::int32_t groupId;
        std::int64_t moduleId;
        std::int32_t seenCount;
        std::int32_t executedCount;
        std::int64_t startsAndLoads;
    };
    // In call order, across modules and groups. A test that wants one module's records has to
    // filter by moduleId first.
    std::vector<Added> added;
    std::mutex mutex;
};

// Computer 7 in company group 3 under the root 1.
class WriterModulesTestGroups : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr getRoot() override { return root; }
    // Its id 1 is the group id the tests expect in the records for the root. The node is public so
    // that a test can also make it the computer's company group.
    std::shared_ptr<vqtest::FakeTreeNode> root = std::make_shared<vqtest::FakeTreeNode>(1, da::NodeInfo(u"All", {}));
};

}  // namespace

// A worker for computer 7 over a database with the shipped schema.
class WriterModulesTest : public ::testing::Test
{
protected:
    // GoogleTest calls this before it builds the first fixture of a suite, which matters because
    // member initialisers below already use shipped. The derived fixtures are suites of their own
    // and inherit it, so each of them creates and deletes its own instance.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_modules"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        // Reset so that the pointer does not dangle between the end of one suite and the setup of
        // the next.
        shipped = nullptr;
    }

    // Runs after the member initialisers, so the log, the connections and the data areas exist by
    // now. The configuration is built here and not as an initialiser because its file has to be
    // written first.
    WriterModulesTest()
    {
        const auto ini = dir.path() / "server.ini";
        // The stream is a temporary, so it is closed at the end of the statement and the text is
        // on disk before the configuration manager gets the path.
        std::ofstream(ini) << "[Server]\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // Gives the computer a company group other than the root, so a statistics record has two
        // groups to go to: 1 and 3.
        computer->company = std::make_shared<vqtest::FakeTreeNode>(3, da::NodeInfo(u"Company", {}));
        auto global = std::make_unique<WriterModulesTestGlobalWriter>();
        // The raw pointer is taken before the unique_ptr is moved away. delayedWriters owns the
        // writer from then on, so globalWriter is valid only while that member keeps it.
        globalWriter = global.get();
        delayedWriters.set(eventwriter::SqlDelayedWriters::ModulesStatistics, std::move(global));
    }

    // Makes a worker for the fixture's computer with the fixture's shared caches and statistics.
    // Two workers made one after the other thus stand for two runs on the same server: what the
    // first left in delayedWriters, the second finds. Without a process cache argument the worker
    // gets none, and without thresholds none are set.
    std::unique_ptr<eventwriter::SqlWriterWorker>
    makeWorker(eventwriter::SqlSyncWriter::Mode mode, eventwriter::ProcessCache* processCache = nullptr,
               std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds = std::nullopt)
    {
        return std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = *configuration,
                                                        .statements = *catalogue,
                                                        .data = {*dataServer, *dataTranslations, *dataHistory},
                                                        .cacheStats = stats,
                                                        .time = utils::defaultTimeSource(),
                                                        .groupsManager = &groupsManager,
                                                        .node = computer,
                                                        .moduleInfoCache = &cache,
                                                        .processCache = processCache,
                                                        .delayedWriters = &delayedWriters},
            eventwriter::SqlWriterWorker::Options{.mode = mode,
                                                  .thresholds = thresholds,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
    }

    std::string query(const std::string& sql) { return shipped->query(sql); }
    // Returns the id as text ready to be pasted into SQL, or an empty string if the module has no
    // row. An empty id would leave a condition without its right side, so tests assert that it is
    // not empty before using it.
    std::string moduleId(const UniqueModuleIdentifier& identifier)
    {
        std::string id =
            query("SELECT moduleId FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(identifier) + "')");
        // Cuts just the last newline. If two rows matched, the one between them would stay and
        // later comparisons would fail.
        if (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }

    // Static because the setup of a suite runs without a fixture object.
    static vqtest::ShippedDataAccess* shipped;
    // Declared before the configuration, so the directory with the configuration file is removed
    // only after the configuration is destroyed.
    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    // Built from the log and the settings of the suite's database. The log must stay declared
    // above it, since members are initialised in declaration order.
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    // The three data areas below are taken from this object, so it has to come before them.
    da::DataAreas dataAccess = shipped->create(3);
    std::shared_ptr<da::IDatabaseServerData> dataServer = dataAccess.area<da::IDatabaseServerData>();
    std::shared_ptr<da::IContentTranslationsData> dataTranslations = dataAccess.area<da::IContentTranslationsData>();
    std::shared_ptr<da::IActionHistoryData> dataHistory = dataAccess.area<da::IActionHistoryData>();
    // Adds up over the workers that makeWorker creates in one test. A test that wants the misses
    // of a single run compares the value before and after it.
    eventwriter::ETWCacheStats stats;
    WriterModulesTestCache cache;
    WriterModulesTestGroups groupsManager;
    std::shared_ptr<vqtest::FakeTreeNode> computer =
        std::make_shared<vqtest::FakeTreeNode>(7, da::NodeInfo(u"pc-7", {}));
    // Shared by the workers of a test and the home of the stored paths, modules and names. The
    // references that tests and derived fixtures take from it are good for as long as the fixture
    // lives.
    eventwriter::SqlDelayedWriters delayedWriters;
    // Points into delayedWriters, which owns the object.
    WriterModulesTestGlobalWriter* globalWriter = nullptr;
};

vqtest::ShippedDataAccess* WriterModulesTest::shipped = nullptr;

// Runs the same loads twice through fresh workers and fresh process caches. The first round must
// give one row per path, the second must touch those rows and add none.
TEST_F(WriterModulesTest, EveryPathABatchSawIsStoredAsSeenOnceAndASecondSightingDatesItAgain)
{
    // One path, a few, and more than one statement's worth whose last group is not full.
    for (const int paths : {1, 3, 70})
    {
        SCOPED_TRACE(paths);
        // Gives each size its own module: 1 leads to 0xE1, 3 to 0xE3 and 70, being 6 modulo 16, to
        // 0xE6. Otherwise the counts of one size would include the paths of another.
        const auto identifier = writerModulesSha1(static_cast<std::uint8_t>(0xE0 + paths % 16));
        // One full run in two passes: the loads go through the module pass, are flushed, and go
        // through the event pass again on the same worker. The process cache is local, so the
        // second call cannot learn the process from the first.
        const auto sight = [&] {
            eventwriter::ProcessCache processes(*configuration,
                                                eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
            auto worker = makeWorker(eventwriter::SqlSyncWriter::ModulePass, &processes);
            std::vector<events::DllLoadEvent> loads;
            // The paths differ in their directory alone, Dir0, Dir1 and so on, while file name and
            // module stay the same.
            for (int i = 0; i < paths; ++i)
                loads.emplace_back(
                    writerModulesProcess(4390, 0x1A), writerModulesAt(1797465600), 3,
                    writerModulesPath(u"C:\\Seen\\Dir" + utils::toWide(std::to_string(i)) + u"\\seen.dll"), identifier,
                    false);
            for (events::DllLoadEvent& load : loads)
                worker->consume(load);
            worker->flush();
            worker->setMode(eventwriter::SqlSyncWriter::EventPass);
            for (events::DllLoadEvent& load : loads)
                worker->consume(load);
            worker->flush();
        };
        sight();
        const std::string id = moduleId(identifier);
        ASSERT_FALSE(id.empty());
        const std::string count = std::to_string(paths) + "\n";
        EXPECT_EQ(query("SELECT COUNT(*) FROM module_paths WHERE moduleId = " + id), count);
        // The join demands that the path of a sighting belongs to the same module, so a sighting
        // with a wrong path id drops out of the count. The second column is 1 when no path was
        // recorded twice; 70 paths give "70" and "1".
        EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT s.pathId) = COUNT(*) FROM seen_modules s JOIN module_paths p "
                        "ON p.pathId = s.pathId AND p.moduleId = s.moduleId WHERE s.clientId = 7 AND s.moduleId = " +
                        id),
                  std::to_string(paths) + "\t1\n");
        // Puts the date far back, so that a row the second round leaves alone can be told from one
        // it dates again.
        query("UPDATE seen_modules SET lastSeen = '2020-01-01' WHERE moduleId = " + id);
        sight();
        // The count shows that no sighting was added, the sum how many rows carry a date after the
        // one set by hand. For 70 paths both must be 70; a sum of 64 would mean that six rows were
        // missed.
        EXPECT_EQ(query("SELECT COUNT(*), SUM(lastSeen > '2021-01-01') FROM seen_modules WHERE clientId = 7 AND "
                        "moduleId = " +
                        id),
                  std::to_string(paths) + "\t" + std::to_string(paths) + "\n");
    }
}

TEST_F(WriterModulesTest, AModuleSeenAgainTakesTheFileOfItsPathOfInterestAsMainFileAndKeepsItsOwnOtherwise)
{
    // More modules than one statement names, the last group not full.
    constexpr int kModules = 70;
    // Module numbers go into the second byte of an otherwise constant digest, so module 4 starts
    // 5B 04 5B. Numbers up to 69 fit the byte and none equals 0x5B, so the 70 digests differ from
    // each other and from the plain 0x5B fill.
    const auto identifierOf = [](int module) {
        UniqueModuleIdentifier::Sha1Digest digest{};
        digest.fill(0x5B);
        digest[1] = static_cast<std::uint8_t>(module);
        return UniqueModuleIdentifier(digest, std::nullopt);
    };
    const auto text = [](int module) { return utils::toWide(std::to_string(module)); };
    // One run that handles modules and events in a single pass, with the paths of each module
    // chosen by the caller. It is called once for the first sighting and once for the second.
    const auto store = [&](const std::function<std::vector<std::u16string>(int)>& pathsOf) {
        eventwriter::ProcessCache processes(*configuration,
                                            eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
        auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses, &processes);
        std::vector<events::DllLoadEvent> loads;
        // The paths of a module are added in the order given, so the caller decides which one the
        // worker meets first.
        for (int module = 0; module < kModules; ++module)
            for (const std::u16string& path : pathsOf(module))
                loads.emplace_back(writerModulesProcess(4500, 0x1A), writerModulesAt(1797465600), 3,
                                   writerModulesPath(path), identifierOf(module), false);
        for (events::DllLoadEvent& load : loads)
            worker->consume(load);
        worker->flush();
    };
    // Reads the file name through modules.mfId, the main file, and not through the module's paths,
    // of which it has several after the second round.
    const auto mainFile = [&](int module) {
        return query("SELECT f.mfName FROM modules m JOIN modules_file f ON f.mfId = m.mfId WHERE m.moduleId = " +
                     moduleId(identifierOf(module)));
    };

    store([&](int module) { return std::vector<std::u16string>{u"C:\\Main Files\\first" + text(module) + u".dll"}; });
    for (int module = 0; module < kModules; ++module)
        ASSERT_EQ(mainFile(module), "first" + std::to_string(module) + ".dll\n") << module;

    // A module without a main file takes that of any path.
    query("UPDATE modules SET mfId = NULL WHERE moduleId = " + moduleId(identifierOf(4)));
    // Seen again: at a library path (of interest), at a text file's (not of interest), or at both.
    store([&](int module) {
        // The library path carries a different file name from the first round, so a changed main
        // file shows in its name.
        const std::u16string library = u"C:\\Other Files\\second" + text(module) + u".dll";
        const std::u16string other = u"C:\\Other Files\\second" + text(module) + u".txt";
        // Splits the modules into three kinds by their remainder. In the last kind the text file
        // comes before the library, so taking whichever path comes first would give the wrong main
        // file.
        switch (module % 3)
        {
        case 0:
            return std::vector<std::u16string>{library};
        case 1:
            return std::vector<std::u16string>{other};
        default:
            return std::vector<std::u16string>{other, library};
        }
    });
    for (int module = 0; module < kModules; ++module)
    {
        const std::string number = std::to_string(module);
        // Module 4 has remainder 1 and sees just the text file, yet takes it because its main file
        // was emptied. Module 7, also remainder 1, keeps first7.dll, while modules 5 and 6 take
        // second5.dll and second6.dll.
        const std::string expected = module == 4       ? "second4.txt\n"
                                     : module % 3 == 1 ? "first" + number + ".dll\n"
                                                       : "second" + number + ".dll\n";
        EXPECT_EQ(mainFile(module), expected) << module;
    }
}

// Feeds the same event in four times, two passes in each of two runs. Rows that state a fact must
// stay single, while the counter of loads must grow with each run.
TEST_F(WriterModulesTest, ADllLoadedInBothPassesOfTwoRunsStoresItsModulePathSightingAndLoadOnce)
{
    const auto identifier = writerModulesSha1(0x11);
    const auto time = writerModulesAt(1797465600);
    // The path is written in mixed case on purpose: the expected names below are in lower case.
    events::DllLoadEvent load(writerModulesProcess(4100, 0x1A), time, 3,
                              writerModulesPath(u"C:\\Windows\\System32\\Kernel32.DLL"), identifier, false);
    // The computer's process cache goes from one run to the next.
    eventwriter::ProcessCache processes(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // A new worker for each run, so nothing carries over inside the worker itself, just
        // through the process cache, delayedWriters and the database.
        auto worker = makeWorker(eventwriter::SqlSyncWriter::ModulePass, &processes);
        worker->consume(load);
        worker->flush();
        // The module pass has been flushed by now, so the event pass can refer to a module that
        // already has its row.
        worker->setMode(eventwriter::SqlSyncWriter::EventPass);
        worker->consume(load);
        worker->flush();
    }

    const std::string id = moduleId(identifier);
    // Stops here when the module has no row, because the queries below would be broken SQL without
    // an id.
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(identifier) + "')"), "1\n");
    // The path, by its module tokens, is the module's main file.
    EXPECT_EQ(query("SELECT d.mdName, f.mfName, m.mfId = p.mfId FROM module_paths p JOIN modules_file f ON f.mfId = "
                    "p.mfId JOIN modules_directory d ON d.mdId = p.mdId JOIN modules m ON m.moduleId = p.moduleId "
                    "WHERE p.moduleId = " +
                    id),
              "c:\\\\windows\\\\system32\\\\\tkernel32.dll\t1\n");
    // Comparing with the subquery works while the module has exactly one path, which the query
    // above has just shown by returning a single row.
    EXPECT_EQ(query("SELECT clientId, pathId = (SELECT pathId FROM module_paths WHERE moduleId = " + id +
                    ") FROM seen_modules WHERE moduleId = " + id),
              "7\t1\n");
    // The loading process is stored once, and so is its load of the module at that path.
    std::string process = query("SELECT processId FROM processes WHERE clientId = 7 AND systemPid = 4100");
    // The number of newlines is the number of rows, so this asserts exactly one process before its
    // id is used below.
    ASSERT_EQ(std::count(process.begin(), process.end(), '\n'), 1);
    // Drops the newline so that the id can be placed inside the expected rows.
    process.pop_back();
    // The comparison covers the whole result, so a second load row from the second run would add a
    // line and fail.
    EXPECT_EQ(query("SELECT l.processId, f.mfName FROM loaded_modules l JOIN modules_file f ON f.mfId = l.mfId WHERE "
                    "l.moduleId = " +
                    id),
              process + "\tkernel32.dll\n");
    // One load per event pass; the first write saw the module and its start.
    EXPECT_EQ(query("SELECT starts_and_loads, seen_count, executed_count, first_seen, last_seen, first_process_id, "
                    "latest_event, first_registered FROM modules_statistics WHERE group_id = 7 AND module_id = " +
                    id),
              "2\t1\t1\t2026-12-17 00:00:00\t2026-12-17 00:00:00\t" + process +
                  "\t2026-12-17 00:00:00\t2026-12-17 00:00:00\n");
    // Each write handed its record to the root and to the company group.
    std::vector<WriterModulesTestGlobalWriter::Added> added;
    // Other modules of the run, such as the image of the process, may have records too, so those
    // of this module are picked out first.
    for (const auto& record : globalWriter->added)
        if (std::to_string(record.moduleId) == id)
            added.push_back(record);
    // Two event passes wrote statistics and each write went to two groups, which makes four
    // records: 0 and 1 from the first run, 2 and 3 from the second.
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0].groupId, 1);
    EXPECT_EQ(added[1].groupId, 3);
    EXPECT_EQ(added[0].seenCount, 1);
    EXPECT_EQ(added[0].executedCount, 1);
    EXPECT_EQ(added[0].startsAndLoads, 1);
    // The second run reports the increase and not the total. The module was already seen and
    // executed, so it adds 0 to both counts, which is why the computer's row above still shows 1
    // for each.
    EXPECT_EQ(added[2].seenCount, 0);
    EXPECT_EQ(added[2].executedCount, 0);
}

// Uses the shared set of known module paths to show both sides of it: a known path is skipped even
// if its row is gone, and a purge makes the writers store it again.
TEST_F(WriterModulesTest, AModulePathKnownStoredIsNotWrittenAgainUntilThePurgeEmptiesWhatTheWritersKnow)
{
    const auto identifier = writerModulesSha1(0x2C);
    events::DllLoadEvent load(writerModulesProcess(4210, 0x2D), writerModulesAt(1797465600), 3,
                              writerModulesPath(u"C:\\Known Paths\\known.dll"), identifier, false);
    // Each call has its own worker and no process cache, so the knowledge that the path is stored
    // can outlive it only in delayedWriters or the database.
    const auto store = [&] {
        auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses);
        worker->consume(load);
        worker->flush();
    };
    const auto pathRows = [&] {
        return query("SELECT COUNT(*) FROM module_paths p JOIN modules_file f ON f.mfId = p.mfId WHERE "
                     "f.mfName = 'known.dll' AND p.moduleId = " +
                     moduleId(identifier));
    };
    // The sightings are found by joining the paths, so they must go first; once the paths are
    // deleted, the join would match none of them.
    const auto deletePath = [&] {
        query("DELETE s FROM seen_modules s JOIN module_paths p ON p.pathId = s.pathId WHERE p.moduleId = " +
              moduleId(identifier));
        query("DELETE FROM module_paths WHERE moduleId = " + moduleId(identifier));
    };

    store();
    ASSERT_EQ(pathRows(), "1\n");
    // Refers to the object the workers use, not to a copy, so the calls below act on what the next
    // worker will see.
    eventwriter::StoredModulePaths& known = *delayedWriters.storedModulePaths();
    // A lower bound and not an exact size, as the load may bring other paths with it.
    EXPECT_GE(known.size(), 1u);

    // Taken away behind the writers' back, the path is not looked for again: the writers trust what they know.
    deletePath();
    store();
    EXPECT_EQ(pathRows(), "0\n");

    // The purge deletes such rows and tells the writers, which then store the path again when it comes.
    known.onPurgeStart();
    // The rows have to go between the start and the completion call, the order in which the purge
    // itself is modelled here.
    deletePath();
    known.onPurgeComplete(1);
    // Completion empties the whole set, not just the entry of the deleted path, so the next store
    // has to write the path again.
    EXPECT_EQ(known.size(), 0u);
    store();
    EXPECT_EQ(pathRows(), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM seen_modules s JOIN module_paths p ON p.pathId = s.pathId WHERE "
                    "s.clientId = 7 AND p.moduleId = " +
                    moduleId(identifier)),
              "1\n");
}

// Uses the timestamp threshold to keep both events from being stored, and checks which rows still
// appear: modules, sightings and the origin executable do, while the process, the load and the
// process link do not.
TEST_F(WriterModulesTest, ModulesOfAProcessNeverStoredKeepTheirPathsButGetNoLoadOrProcessLink)
{
    const auto loaded = writerModulesSha1(0x81);
    const auto dropped = writerModulesSha1(0x82);
    const auto time = writerModulesAt(1797465600);
    // Events older than the threshold are not stored, and a process without stored events is not either.
    eventwriter::ProcessCache processes(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    // The first threshold lies one second after the events, 1797465601 against 1797465600, so both
    // are too old. The second is the smallest possible value, which no time lies below, so it
    // filters nothing.
    auto worker = makeWorker(
        eventwriter::SqlSyncWriter::BothPasses, &processes,
        eventwriter::SqlSyncWriter::TimestampThresholds{writerModulesAt(1797465601).time_since_epoch().count(),
                                                        std::numeric_limits<std::int64_t>::min()});
    // Both events share this process, so neither of them may cause it to be stored.
    const auto info = writerModulesProcess(4200, 0x8A);
    events::DllLoadEvent load(info, time, 3, writerModulesPath(u"C:\\Filtered\\loaded.dll"), loaded, false);
    events::ModuleDropEvent drop(info, time, dropped);
    // The target path is set on its own because the constructor takes just the process, the time
    // and the dropped module.
    drop.targetPath = writerModulesPath(u"C:\\Filtered\\dropped.exe");
    worker->consume(load);
    worker->consume(drop);
    worker->flush();

    EXPECT_EQ(query("SELECT COUNT(*) FROM processes WHERE clientId = 7 AND systemPid = 4200"), "0\n");
    const std::string loadedId = moduleId(loaded);
    const std::string droppedId = moduleId(dropped);
    // The image of the process gets a module row although the process itself does not. The origin
    // executable below refers to it.
    const std::string imageId = moduleId(writerModulesSha1(0x8A));
    ASSERT_FALSE(loadedId.empty());
    ASSERT_FALSE(droppedId.empty());
    ASSERT_FALSE(imageId.empty());
    // A sighting belongs to the computer and the path and needs no process, so it is there while
    // the load is not.
    EXPECT_EQ(query("SELECT COUNT(*) FROM seen_modules WHERE clientId = 7 AND moduleId = " + loadedId), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM loaded_modules WHERE moduleId = " + loadedId), "0\n");
    // The drop's origin executable is recorded, without a process to link.
    EXPECT_EQ(
        query("SELECT originModuleId FROM module_origin_executables WHERE clientId = 7 AND moduleId = " + droppedId),
        imageId + "\n");
    // Counted through the origin row that the check above found, so the 0 means a missing link and
    // not a missing origin.
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_origin_executable_processes p JOIN module_origin_executables o ON "
                    "o.id = p.originId WHERE o.moduleId = " +
                    droppedId),
              "0\n");
}

// Writes the same drop in two runs that share a process cache. The origin row and its link to the
// process must both come out once.
TEST_F(WriterModulesTest, ADropByAStoredProcessLinksTheProcessToTheOriginExecutableOnce)
{
    const auto dropped = writerModulesSha1(0x91);
    const auto time = writerModulesAt(1797465600);
    eventwriter::ProcessCache processes(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    // The image 0x9A of the dropping process is what the test expects as origin module of the
    // dropped file.
    events::ModuleDropEvent drop(writerModulesProcess(4300, 0x9A), time, dropped);
    drop.targetPath = writerModulesPath(u"C:\\Users\\a\\dropped.exe");
    for (int run = 0; run < 2; ++run)
    {
        auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses, &processes);
        worker->consume(drop);
        worker->flush();
    }

    const std::string droppedId = moduleId(dropped);
    const std::string imageId = moduleId(writerModulesSha1(0x9A));
    std::string process = query("SELECT processId FROM processes WHERE clientId = 7 AND systemPid = 4300");
    ASSERT_FALSE(droppedId.empty());
    // Exactly one row means that the second run reused the process instead of storing it again.
    ASSERT_EQ(std::count(process.begin(), process.end(), '\n'), 1);
    process.pop_back();
    // The join yields one line per link, so a repeated origin or a repeated link would show as a
    // second line.
    EXPECT_EQ(query("SELECT o.originModuleId, p.processId FROM module_origin_executables o JOIN "
                    "module_origin_executable_processes p ON p.originId = o.id WHERE o.clientId = 7 AND o.moduleId = " +
                    droppedId),
              imageId + "\t" + process + "\n");
}

// Describes one new module as fully as the event allows and follows the values to the places they
// end up in. A second hash that gets an answer but no module serves as contrast.
TEST_F(WriterModulesTest, MetadataAndReputationOfANewModuleReachItsRowTheCacheAndItsOrigins)
{
    const auto identifier = writerModulesSha1(0x21);
    const auto parent = writerModulesSha1(0x22);
    const auto unknown = writerModulesSha1(0x29);
    const auto time = writerModulesAt(1797465600);
    da::ModuleMetadata metadata(identifier);
    metadata.signerName = u"Acme";
    metadata.signatureType = 80;
    // The flag goes with the PE metadata assigned to the variant below.
    metadata.moduleFlags = da::kModuleFlagPe;
    da::PEMetadata pe;
    pe.emulationStatus = 1;
    pe.fileVersionInfo.companyName = u"Acme Corp";
    metadata.moduleTypeMetadata = pe;
    // Zero is a real value here and must be stored as 0, not taken for a missing origin.
    metadata.fileOrigin = 0;
    metadata.originEmailSender = u"a@example.com";
    metadata.originEmailReceiver = u"b@example.com";
    metadata.originEmailSubject = u"Invoice";
    // 65600 seconds before midnight of 2026-12-17, so the row reads 2026-12-16 05:46:40.
    metadata.originEmailReceivedAt = writerModulesAt(1797400000);
    // The parent is given by hash alone, without an event of its own. It must still get a module
    // row, as the origin row needs an id to point at.
    metadata.originParent = parent;
    cloudutils::CloudData answer;
    answer.reputation = 9;
    answer.age = 12;

    auto worker = makeWorker(eventwriter::SqlSyncWriter::ModulePass);
    // The answer comes before any reference stands for the module: it waits, and the new module takes it.
    events::RepunetEvent reputation(time, identifier, std::make_shared<const cloudutils::CloudData>(answer));
    // No other event mentions this hash, so no module comes up during the batch that could take
    // the answer.
    events::RepunetEvent unknownReputation(time, unknown, std::make_shared<const cloudutils::CloudData>(answer));
    events::MetadataEvent described(time, da::makeSharedModuleMetadata(metadata),
                                    writerModulesPath(u"C:\\Users\\a\\Downloads\\setup.exe"), 1);
    // The order matters: both answers go in before the description, so they have to wait in the
    // worker, which the count of 2 shows before the flush and the 0 after it.
    worker->consume(reputation);
    worker->consume(unknownReputation);
    worker->consume(described);
    EXPECT_EQ(worker->getModuleReputationCount(), 2u);
    worker->flush();
    EXPECT_EQ(worker->getModuleReputationCount(), 0u);

    const std::string id = moduleId(identifier);
    const std::string parentId = moduleId(parent);
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(parentId.empty());
    // The first columns come from the metadata event, the last two, 9 and 12, from the answer that
    // had been waiting.
    EXPECT_EQ(query("SELECT companyName, processSignerName, processSignType, emulationStatus, ciReputation, ciAge "
                    "FROM modules WHERE moduleId = " +
                    id),
              "Acme Corp\tAcme\t80\t1\t9\t12\n");
    EXPECT_EQ(query("SELECT fileOrigin FROM module_file_origins WHERE clientId = 7 AND moduleId = " + id), "0\n");
    EXPECT_EQ(query("SELECT sender, receiver, subject, receivedAt FROM module_origin_emails WHERE clientId = 7 AND "
                    "moduleId = " +
                    id),
              "a@example.com\tb@example.com\tInvoice\t2026-12-16 05:46:40\n");
    // The origin is the parent's module id, which proves that the parent was stored before or
    // together with this row.
    EXPECT_EQ(query("SELECT originModuleId FROM module_origin_executables WHERE clientId = 7 AND moduleId = " + id),
              parentId + "\n");
    // A signer backs the sign type: the computer's statistics carry it.
    EXPECT_EQ(query("SELECT sign_type FROM modules_statistics WHERE group_id = 7 AND module_id = " + id), "80\n");

    // The cache merged the new module's metadata with its signature, and was handed both answers: the
    // stored module's with creation, the unknown module's without.
    ASSERT_EQ(cache.edits.size(), 1u);
    EXPECT_EQ(cache.edits[0].signatureType, 80);
    EXPECT_EQ(cache.edits[0].signerName, u"Acme");
    EXPECT_EQ(cache.edits[0].fileOrigin, 0);
    // The records are in call order, the stored module first and the unknown one second.
    ASSERT_EQ(cache.reputations.size(), 2u);
    EXPECT_EQ(cache.reputations[0].identifier, identifier);
    EXPECT_TRUE(cache.reputations[0].create);
    EXPECT_EQ(cache.reputations[0].answer, answer);
    EXPECT_EQ(cache.reputations[1].identifier, unknown);
    EXPECT_FALSE(cache.reputations[1].create);
}

// Lets two workers take in the same new module and flush one after the other. The one that comes
// second finds the row present, so its metadata has to reach the cache by a merge.
TEST_F(WriterModulesTest, AModuleStoredFirstByAnotherWriterGetsThisWritersMetadataMerged)
{
    const auto identifier = writerModulesSha1(0x41);
    const auto time = writerModulesAt(1797465600);
    // The two descriptions fill different fields, size and packer, so the merged result shows
    // whether both arrived.
    da::ModuleMetadata first(identifier);
    first.fileSize = 100;
    da::ModuleMetadata second(identifier);
    second.packerName = u"UPX";
    const auto path = writerModulesPath(u"C:\\Temp\\tool.exe");
    events::MetadataEvent fromFirst(time, da::makeSharedModuleMetadata(first), path, 1);
    events::MetadataEvent fromSecond(time, da::makeSharedModuleMetadata(second), path, 1);

    // Both writers see the module before either stored it.
    auto firstWorker = makeWorker(eventwriter::SqlSyncWriter::ModulePass);
    auto secondWorker = makeWorker(eventwriter::SqlSyncWriter::ModulePass);
    // Both events are consumed before either flush. Flushing the first worker earlier would let
    // the second find the module from the start, and the case under test would not arise.
    firstWorker->consume(fromFirst);
    secondWorker->consume(fromSecond);
    firstWorker->flush();
    secondWorker->flush();

    // The row keeps what the first writer inserted: size 100 and no packer name. The second writer
    // adds no second row and leaves this one as it is.
    EXPECT_EQ(query("SELECT COUNT(*), MAX(fileSize), MAX(packerName) FROM modules WHERE sha1 = UNHEX('" +
                    writerModulesHex(identifier) + "')"),
              "1\t100\tNULL\n");
    // One edit from each worker; the second is applied on top of the first one's result in the
    // cache.
    ASSERT_EQ(cache.edits.size(), 2u);
    const auto merged = cache.getModuleMetadata(identifier);
    // Asserted because the pointer is dereferenced below.
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->fileSize, 100u);
    EXPECT_EQ(merged->packerName, u"UPX");
}

// Stores a module first and then sends origin URLs in the event pass, with repeats inside a batch
// and in a later batch, and with one URL for a module that has no row.
TEST_F(WriterModulesTest, OriginUrlsAreStoredOncePerModuleAndComputerAndOnlyForKnownModules)
{
    const auto identifier = writerModulesSha1(0x31);
    const auto time = writerModulesAt(1797465600);
    {
        // The block ends the first worker before the second is made, so the second has to find the
        // module among what was stored.
        auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses);
        // No process is given, as the test needs nothing but the module row.
        events::DllLoadEvent load(nullptr, time, 3, writerModulesPath(u"C:\\Temp\\fetched.dll"), identifier, false);
        worker->consume(load);
        worker->flush();
    }
    const std::string id = moduleId(identifier);
    ASSERT_FALSE(id.empty());

    auto worker = makeWorker(eventwriter::SqlSyncWriter::EventPass);
    events::OriginUrlEvent origin(time);
    origin.executableHash = identifier;
    origin.url = u"https://example.com/fetched.dll";
    events::OriginUrlEvent unknownOrigin(time);
    // This hash appears in no other event of the test, so the worker has no module to attach the
    // URL to.
    unknownOrigin.executableHash = writerModulesSha1(0x39);
    unknownOrigin.url = u"https://example.com/unknown.dll";
    worker->consume(origin);
    // The same event twice before a flush covers repeats within a batch; the one after the flush
    // covers a URL that is already in the table.
    worker->consume(origin);
    worker->consume(unknownOrigin);
    worker->flush();
    worker->consume(origin);
    worker->flush();

    // The module is the same for the three sightings of the URL, so exactly one line must come
    // back.
    EXPECT_EQ(query("SELECT clientId, url FROM module_origin_urls WHERE moduleId = " + id),
              "7\thttps://example.com/fetched.dll\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_origin_urls WHERE url LIKE '%unknown%'"), "0\n");
    // The event for the unknown module must not create a module row either.
    EXPECT_EQ(
        query("SELECT COUNT(*) FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(writerModulesSha1(0x39)) + "')"),
        "0\n");
}

// Calls the decision directly with made-up votes instead of going through events. Each case
// differs in the votes of the module, the current metadata or the received metadata.
TEST_F(WriterModulesTest, TheSignatureIsTakenOnlyWhenTheRulesAndTheVoteAllow)
{
    // Sign types stored per computer: module 900001 mostly Valid, 900002 tied, 900003 ad hoc.
    query("DELETE FROM modules_statistics WHERE module_id BETWEEN 900001 AND 900003");
    // Each row is one vote. 900001 gets 80, 80 and 60, so 80 leads by two to one; 900002 gets one
    // 80 and one 60, a tie; 900003 gets 75 twice.
    query("INSERT INTO modules_statistics (module_id, group_id, first_registered, sign_type) VALUES "
          "(900001, 1, '2026-01-01', 80), (900001, 2, '2026-01-01', 80), (900001, 3, '2026-01-01', 60), "
          "(900002, 1, '2026-01-01', 80), (900002, 2, '2026-01-01', 60), "
          "(900003, 1, '2026-01-01', 75), (900003, 2, '2026-01-01', 75)");
    // Varies just the fields the decision is tested on. The hash is the same throughout, and the
    // log message checked at the end must contain it.
    const auto metadataOf = [](std::optional<std::int32_t> type, std::optional<std::u16string> signer,
                               std::optional<std::uint32_t> flags = std::nullopt) {
        da::ModuleMetadata m(writerModulesSha1(0x51));
        m.signatureType = type;
        m.signerName = std::move(signer);
        m.moduleFlags = flags;
        return m;
    };
    struct Case
    {
        const char* what;
        std::int64_t moduleId;
        // Empty stands for a module whose metadata is not known yet, which differs from known
        // metadata without a sign type.
        std::optional<da::ModuleMetadata> current;
        da::ModuleMetadata received;
        bool taken;
    };
    // The vote does not matter when the current side has no sign type: 80 with a signer is taken
    // even on the tied 900002. Replacing 60 by 80 needs 80 to lead, so 900001 allows it and 900002
    // does not, while 900009 has no votes to object. Without a signer, 75 needs flags as well, and
    // 80 is refused although the vote supports it.
    const std::vector<Case> cases = {
        {"no current metadata", 900002, std::nullopt, metadataOf(80, u"Acme"), true},
        {"current without sign type", 900002, metadataOf(std::nullopt, std::nullopt), metadataOf(80, u"Acme"), true},
        {"the same sign type", 900001, metadataOf(80, u"Acme"), metadataOf(80, u"Acme"), false},
        {"no signature against a Valid majority", 900001, metadataOf(80, u"Acme"),
         metadataOf(std::nullopt, std::nullopt), false},
        {"the same signer, the majority's type", 900001, metadataOf(60, u"Acme"), metadataOf(80, u"Acme"), true},
        {"the same signer, a tied vote", 900002, metadataOf(60, u"Acme"), metadataOf(80, u"Acme"), false},
        {"a current without signer, the majority's type", 900001, metadataOf(60, std::nullopt), metadataOf(80, u"Acme"),
         true},
        {"ad hoc without signer, with flags, the vote agrees", 900003, std::nullopt,
         metadataOf(75, std::nullopt, 0x100), true},
        {"ad hoc without signer and without flags", 900003, std::nullopt, metadataOf(75, std::nullopt), false},
        {"Valid without signer", 900001, std::nullopt, metadataOf(80, std::nullopt, 0x100), false},
        {"a module without votes", 900009, metadataOf(60, u"Acme"), metadataOf(80, u"Acme"), true},
    };
    // One worker answers all the cases, so a decision must not depend on the ones before it.
    auto worker = makeWorker(eventwriter::SqlSyncWriter::ModulePass);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(worker->shouldTakeSignature(c.moduleId, c.current, c.received), c.taken);
    }
    // Checked before the call below, so that the message found afterwards can come from nothing
    // but that call.
    EXPECT_FALSE(log.contains("different signer name"));

    // Another signer never replaces the stored one, whatever the vote.
    EXPECT_FALSE(worker->shouldTakeSignature(900001, metadataOf(60, u"Acme"), metadataOf(80, u"Other")));
    // The votes of 900001 favour the received type 80, so it is the signer name alone that causes
    // the refusal and this message.
    EXPECT_TRUE(log.contains("Received signature with different signer name than already exist, will not update: "
                             "current = Acme, received = Other, module = " +
                             writerModulesHex(writerModulesSha1(0x51))));
}

// Tests the merge as a plain function, without database or worker. A case prepares target and
// source, and both the returned flag and the resulting target are checked.
TEST(WriterModulesMetadataMergeTest, EachFieldFollowsItsMergeRule)
{
    const auto sha1 = writerModulesSha1(0x61);
    // Carries a SHA-256 and no SHA-1; it is just the source of the hash that one case fills in.
    UniqueModuleIdentifier sha256;
    sha256.sha256 = UniqueModuleIdentifier::Sha256Digest{};
    sha256.sha256->fill(0x62);
    struct Case
    {
        const char* what;
        // Both sides start with the same SHA-1 and nothing else, so this sets up all that a case
        // is about.
        std::function<void(da::ModuleMetadata& target, da::ModuleMetadata& source)> prepare;
        bool takeSignature;
        // The expected return value: whether the merge altered the target.
        bool changed;
        std::function<void(const da::ModuleMetadata& target)> check;
    };
    const std::vector<Case> cases = {
        {"nothing new", [](auto&, auto&) {}, false, false, [](const auto&) {}},
        {"a missing hash is filled, a present one kept",
         [&](auto&, auto& source) {
             // The target has no SHA-256 and takes this one. It does have a SHA-1, so the
             // different one below must be ignored.
             source.identifier.sha256 = sha256.sha256;
             source.identifier.sha1 = writerModulesSha1(0x6F).sha1;
         },
         false, true,
         [&](const auto& target) {
             EXPECT_EQ(target.identifier.sha1, sha1.sha1);
             EXPECT_EQ(target.identifier.sha256, sha256.sha256);
         }},
        {"take signature from a source without one: None, no signer",
         [](auto& target, auto&) {
             // The source stays without a signature while the merge is told to take it, so the
             // target must lose its signer and change from 80 to 70.
             target.signatureType = 80;
             target.signerName = u"Acme";
         },
         true, true,
         [](const auto& target) {
             EXPECT_EQ(target.signatureType, 70);
             EXPECT_FALSE(target.signerName);
         }},
        {"without take the signature stays",
         [](auto& target, auto& source) {
             // The source offers another type and signer, but takeSignature is false, so the
             // target stays at 80 and the merge reports no change.
             target.signatureType = 80;
             source.signatureType = 60;
             source.signerName = u"Other";
         },
         false, false, [](const auto& target) { EXPECT_EQ(target.signatureType, 80); }},
        {"flags 0x1 with source 0x100 and PE data",
         [](auto& target, auto& source) {
             // Non-negative flags on both sides are combined bit by bit: 0x1 and 0x100 give 0x101.
             // The type metadata comes along because the target has none.
             target.moduleFlags = 0x1;
             source.moduleFlags = 0x100;
             da::PEMetadata pe;
             pe.fileVersionInfo.productName = u"Tool";
             source.moduleTypeMetadata = pe;
         },
         false, true,
         [](const auto& target) {
             EXPECT_EQ(target.moduleFlags, 0x101u);
             // Asserted first because std::get throws if the variant holds another type. A failure
             // leaves just this lambda, and the loop goes on with the next case.
             ASSERT_TRUE(std::holds_alternative<da::PEMetadata>(target.moduleTypeMetadata));
             EXPECT_EQ(std::get<da::PEMetadata>(target.moduleTypeMetadata).fileVersionInfo.productName, u"Tool");
         }},
        {"negative source flags never change present flags",
         [](auto& target, auto& source) {
             // 0x80000004 has the top bit set and counts as negative when read as a signed 32-bit
             // number. Such flags are not merged, so not even the bit 0x4 gets through.
             target.moduleFlags = 0x1;
             source.moduleFlags = 0x80000004u;
         },
         false, false, [](const auto& target) { EXPECT_EQ(target.moduleFlags, 0x1u); }},
        {"negative target flags take non-negative source flags",
         [](auto& target, auto& source) {
             // Here the target's flags are the negative ones. They are replaced and not combined:
             // the result is 0x4, not 0x80000005.
             target.moduleFlags = 0x80000001u;
             source.moduleFlags = 0x4;
         },
         false, true, [](const auto& target) { EXPECT_EQ(target.moduleFlags, 0x4u); }},
        {"e-mail texts fill gaps only; a differing size wins",
         [](auto& target, auto& source) {
             // The sender is present and stays, the subject is missing and gets filled, and the
             // size 1 gives way to the differing 2.
             target.originEmailSender = u"kept";
             source.originEmailSender = u"other";
             source.originEmailSubject = u"subject";
             target.fileSize = 1;
             source.fileSize = 2;
         },
         false, true,
         [](const auto& target) {
             EXPECT_EQ(target.originEmailSender, u"kept");
             EXPECT_EQ(target.originEmailSubject, u"subject");
             EXPECT_EQ(target.fileSize, 2u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh pair for each case, so that nothing set up by one prepare reaches the next.
        da::ModuleMetadata target(sha1);
        da::ModuleMetadata source(sha1);
        c.prepare(target, source);
        // The merge changes the target in place, so the check below has to come after this line.
        EXPECT_EQ(eventwriter::mergeModuleMetadata(target, source, c.takeSignature), c.changed);
        c.check(target);
    }
}

// Makes a step of the flush hit a row lock held by a second connection, lets the statement time
// out and then frees the lock. The retried transaction must leave rows that exist and fit
// together, whatever ids the rolled-back attempt had remembered.
TEST_F(WriterModulesTest, APathTransactionThatTimesOutForgetsItsTokenIdsAndStoresItsRowsOnRetry)
{
    struct Case
    {
        const char* what;
        std::uint8_t fill;
        std::u16string path;
        // The step during which another connection holds the module's row (or the gap it goes into).
        const char* lockedStep;
        // Written with doubled backslashes, which serves two uses: inside an SQL string each pair
        // means one backslash, and query prints one backslash as a pair. The same text can thus be
        // pasted into the condition and compared with the result.
        std::string expectedDirectory;
        std::string expectedFile;
        // What the other connection holds, in an open transaction, during that step.
        std::string lock;
        // A path of the module stored by an earlier batch (the module then exists, and the batch's file-name
        // token is inserted with its path); none for a module new in the batch.
        std::u16string earlierPath = {};
    };
    // Both cases block the same step at different points: the first by locking the module's row,
    // the second by an uncommitted insert of the same file name. That insert is committed later,
    // so in the second case the retry meets a name row made by the other connection.
    const std::vector<Case> cases = {
        // The main-file update waits behind the module's row and times out: it is made again.
        {"main file", 0x71, u"C:\\Undo Directory\\undo.dll", "saveModulePaths", "c:\\\\undo directory\\\\", "undo.dll",
         "SELECT moduleId FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(writerModulesSha1(0x71)) +
             "') FOR UPDATE"},
        // The file-name token waits behind another writer's insert of the same name and times out after the
        // directory was inserted: the rolled-back directory must be inserted again, not taken for stored.
        {"path tokens", 0x72, u"C:\\Undo Tokens\\undo-token.dll", "saveModulePaths", "c:\\\\undo tokens\\\\",
         "undo-token.dll", "INSERT INTO modules_file (mfName) VALUES ('undo-token.dll')",
         u"C:\\Undo Earlier\\earlier.dll"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The helper thread waits for the word Waiting in the log. A message left over from the
        // previous case would make it release the lock too early.
        log.clear();
        const auto identifier = writerModulesSha1(c.fill);
        if (!c.earlierPath.empty())
        {
            // Stores the module with another path beforehand, so that in the batch under test the
            // module exists already and just the new path and its names are to be written.
            auto earlier = makeWorker(eventwriter::SqlSyncWriter::BothPasses);
            events::DllLoadEvent first(nullptr, writerModulesAt(1797465600), 3, writerModulesPath(c.earlierPath),
                                       identifier, false);
            earlier->consume(first);
            earlier->flush();
        }
        auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses);
        events::DllLoadEvent load(nullptr, writerModulesAt(1797465600), 3, writerModulesPath(c.path), identifier,
                                  false);
        // Taken in now but written later: the lock timeout and the observer have to be in place
        // before the flush.
        worker->consume(load);

        // The worker's connection (this thread's) gives up waiting for a row lock after a second.
        connections->getConnection(10)->createStatement()->execute(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SET SESSION innodb_lock_wait_timeout = 1"));
        // The lock goes once the worker's statement has timed out on it and the worker is retrying.
        std::thread locker;
        // Tells the worker's thread that the lock is held. A promise can be fulfilled once and its
        // future fetched once, so the locked step must come up a single time per flush.
        std::promise<void> locked;
        // The observer runs on the thread that flushes and can hold up the step until it returns.
        // It is called with the name of a step, and steps other than the one of the case go
        // through untouched.
        worker->setStepObserver([&](std::string_view step) {
            if (step != c.lockedStep)
                return;
            // A thread of its own, so that it gets a connection different from the worker's. It
            // captures the locals by reference, which is sound because it is joined before they go
            // out of scope.
            locker = std::thread([&] {
                auto connection = connections->getConnection(10);
                auto statement = connection->createStatement();
                // Without an open transaction the lock would be gone as soon as its statement had
                // ended.
                statement->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "START TRANSACTION"));
                statement->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), c.lock));
                // Signalled after the locking statement has returned, so the worker cannot slip
                // past before the lock exists.
                locked.set_value();
                // An EXPECT and not an ASSERT: if the message does not come in time, the thread
                // still reaches the COMMIT and the worker is not left blocked.
                EXPECT_TRUE(vqtest::eventually([&] { return log.contains("Waiting"); }));
                statement->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "COMMIT"));
            });
            // Holds the step back until the lock is in place; without this the worker might write
            // its rows first and no timeout would occur.
            locked.get_future().wait();
        });
        worker->flush();
        // Has to come before the end of the loop body, as a joinable thread must not be destroyed.
        // If the step never came, no thread was started and join throws.
        locker.join();
        // The observer refers to locals of this iteration, so it is removed once they are no
        // longer needed.
        worker->setStepObserver(nullptr);
        // The setting belongs to the session, which later work on this thread may use again, so
        // the short timeout is taken back.
        connections->getConnection(10)->createStatement()->execute(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SET SESSION innodb_lock_wait_timeout = DEFAULT"));

        const std::string id = moduleId(identifier);
        ASSERT_FALSE(id.empty());
        // Proves that the worker really was held up; without this check the test would also pass
        // if the lock missed its step.
        EXPECT_TRUE(log.contains("Waiting"));
        // The module's main file, its path and its sighting point at rows that exist.
        EXPECT_EQ(
            query("SELECT f.mfName FROM modules m JOIN modules_file f ON f.mfId = m.mfId WHERE m.moduleId = " + id),
            c.expectedFile + "\n");
        // Limited to the expected directory because the second case has an earlier path for the
        // same module. An id left from the rolled-back attempt would find no partner in the joins
        // and the row would be missing.
        EXPECT_EQ(query("SELECT d.mdName, f.mfName FROM module_paths p JOIN modules_directory d ON d.mdId = p.mdId "
                        "JOIN modules_file f ON f.mfId = p.mfId WHERE p.moduleId = " +
                        id + " AND d.mdName = '" + c.expectedDirectory + "'"),
                  c.expectedDirectory + "\t" + c.expectedFile + "\n");
        // The sighting is written against the path id, so it must name the path of the successful
        // attempt, once.
        EXPECT_EQ(query("SELECT COUNT(*) FROM seen_modules s JOIN module_paths p ON p.pathId = s.pathId JOIN "
                        "modules_directory d ON d.mdId = p.mdId WHERE s.moduleId = " +
                        id + " AND d.mdName = '" + c.expectedDirectory + "'"),
                  "1\n");
    }
}

// Puts a process with a known image reference into the cache and asks a new worker for that hash.
// With no row in the database, the cache is the one place the answer can come from.
TEST_F(WriterModulesTest, TheImageModulesOfCachedProcessesAreKnownWithoutAQuery)
{
    // The module exists only in the process cache: the database has no row for it.
    const auto identifier = writerModulesSha1(0xA1);
    // The id is made up, so a reference built from a database row could not carry it.
    const auto image = std::make_shared<eventwriter::ExistingModuleReference>(987654321, identifier);
    eventwriter::ProcessCache processes(*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
    events::ProcessInfo info;
    info.uniqueIdentifier = 5150;
    processes.add(info, eventwriter::ExistingProcessReference::fromStoredRow(ProcessReference::StoredRow{}, image));

    auto worker = makeWorker(eventwriter::SqlSyncWriter::ModulePass, &processes);
    // Compares pointers: the worker must hand out the very reference that was cached, not an equal
    // one.
    EXPECT_EQ(worker->references().getModuleByHash(identifier), image);
    // The counterpart: a hash that is in neither place gives a null reference.
    EXPECT_EQ(worker->references().getModuleByHash(writerModulesSha1(0xA2)), nullptr);
}

// When the root and the company group are the same node, a record must go to it once and not once
// for each role.
TEST_F(WriterModulesTest, AComputerWhoseCompanyGroupIsTheRootAddsItsRecordsOnce)
{
    // Set before the worker is made, so that the worker sees this group from the beginning.
    computer->company = groupsManager.root;
    const auto identifier = writerModulesSha1(0xB1);
    auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses);
    events::DllLoadEvent load(nullptr, writerModulesAt(1797465600), 3, writerModulesPath(u"C:\\Root\\root.dll"),
                              identifier, false);
    worker->consume(load);
    worker->flush();

    const std::string id = moduleId(identifier);
    ASSERT_FALSE(id.empty());
    std::vector<std::int32_t> groups;
    // Records of other modules are left out, so the list holds just the groups this module was
    // reported to.
    for (const auto& record : globalWriter->added)
        if (std::to_string(record.moduleId) == id)
            groups.push_back(record.groupId);
    // Exactly one entry, group 1. With the usual company group there would be the two entries 1
    // and 3.
    EXPECT_EQ(groups, std::vector<std::int32_t>{1});
    // A batch without module figures writes none: the next flush adds nothing.
    const std::size_t before = globalWriter->added.size();
    worker->flush();
    // The figures of the first flush must have been used up; if they were still there, the second
    // flush would report them twice.
    EXPECT_EQ(globalWriter->added.size(), before);
}

// Stores one load of the module by a process of computer 7 in both passes of a run of its own.
class WriterModulesStoredModulesTest : public WriterModulesTest
{
protected:
    // The module's file is named after its hash, so that the rows of each module can be told apart.
    static std::string fileNameOf(const UniqueModuleIdentifier& identifier)
    {
        // Uses just the first byte of the hash: 0xC1 gives shared-C1.dll. Modules that are to be
        // told apart by name must therefore differ in that byte.
        return "shared-" + writerModulesHex(identifier).substr(0, 2) + ".dll";
    }
    // A caller passes a new pid for each run, so each run adds a process and a load of its own,
    // while module, path and names stay the same and can be taken from what is known.
    void storeLoad(const UniqueModuleIdentifier& identifier, std::uint32_t pid)
    {
        events::DllLoadEvent load(writerModulesProcess(pid, 0x1B), writerModulesAt(1797465600), 3,
                                  writerModulesPath(u"C:\\Shared\\" + utils::toWide(fileNameOf(identifier))),
                                  identifier, false);
        auto worker = makeWorker(eventwriter::SqlSyncWriter::ModulePass, &processes);
        worker->consume(load);
        worker->flush();
        // The same worker goes on with the event pass after the module pass has been flushed, so
        // the load can name the module stored just before.
        worker->setMode(eventwriter::SqlSyncWriter::EventPass);
        worker->consume(load);
        worker->flush();
    }
    // The module ids the rows of the process's load name: its load, and its computer's sighting of the path.
    std::string namedIds(const UniqueModuleIdentifier& identifier, std::uint32_t pid)
    {
        // Returns lines such as "load 17" and "seen 17", with a tab between. The module ids are
        // read without joining modules, so an id whose row is gone still shows up instead of
        // vanishing. UNION ALL keeps repeats, so a row stored twice appears twice. LOWER is needed
        // because the names are stored in lower case.
        return query(
            "SELECT 'load', l.moduleId FROM loaded_modules l JOIN processes p ON p.processId = l.processId WHERE "
            "p.clientId = 7 AND p.systemPid = " +
            std::to_string(pid) +
            " UNION ALL SELECT 'seen', s.moduleId FROM seen_modules s JOIN module_paths p ON p.pathId = s.pathId "
            "JOIN modules_file f ON f.mfId = p.mfId WHERE s.clientId = 7 AND f.mfName = LOWER('" +
            fileNameOf(identifier) + "')");
    }
    std::string moduleRows(const UniqueModuleIdentifier& identifier)
    {
        // Gives the count as text with a newline, so one stored row reads "1" and a line end.
        return query("SELECT COUNT(*) FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(identifier) + "')");
    }

    // Lives as long as the test, so its runs share it. It can use the configuration here because
    // the base constructor has finished by the time members of this class are initialised.
    eventwriter::ProcessCache processes{*configuration, eventwriter::ProcessCache::clockOf(utils::defaultTimeSource())};
    // The object the workers use, reached through delayedWriters of the base class, which outlives
    // this reference.
    eventwriter::StoredModules& stored = *delayedWriters.storedModules();
};

// Compares the miss counter before and after a second run. An unchanged counter shows that the
// module came from the shared store, and the row checks show that the result is the same.
TEST_F(WriterModulesStoredModulesTest, AModuleFoundOnceIsTakenFromTheStoredModulesByLaterRunsWithTheSameRows)
{
    const auto identifier = writerModulesSha1(0xC1);
    storeLoad(identifier, 5201);
    const std::string id = moduleId(identifier);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(stored.find(identifier));
    // The remembered id has to be that of the row; a wrong one would be written into the rows of
    // later runs.
    EXPECT_EQ(std::to_string(stored.find(identifier)->id), id);

    // The second run asks the database for none of its modules and writes the rows the first one did.
    const std::int32_t misses = stats.sha1Misses;
    storeLoad(identifier, 5202);
    // Both runs count into the same stats object, so any lookup in the database during the second
    // run would raise the number.
    EXPECT_EQ(stats.sha1Misses, misses);
    EXPECT_EQ(moduleRows(identifier), "1\n");
    // The second process has its own load, while the sighting is the one the first run made, and
    // both name the same id.
    EXPECT_EQ(namedIds(identifier, 5202), "load\t" + id + "\nseen\t" + id + "\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_paths WHERE moduleId = " + id), "1\n");
}

// Creates a stale entry in the stored modules in three ways and then runs twice more. Whatever the
// store remembered, the rows written afterwards must name a module that exists.
TEST_F(WriterModulesStoredModulesTest, AModuleRowDeletedBetweenTwoRunsIsNeverNamedByTheNextRun)
{
    // How the row goes: by the purge, which tells the writers; behind their back (another server sharing the
    // database, an operator), with no row left or with one stored again under a new id.
    enum class Deletion
    {
        ByThePurge,
        Unannounced,
        UnannouncedAndStoredAgain,
    };
    // The process ids are ten apart because each case uses three of them: 5210, 5211 and 5212 for
    // the first.
    const struct
    {
        Deletion deletion;
        std::uint8_t fill;
        std::uint32_t pid;
    } cases[] = {
        {Deletion::ByThePurge, 0xC2, 5210},
        {Deletion::Unannounced, 0xC3, 5220},
        {Deletion::UnannouncedAndStoredAgain, 0xC4, 5230},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.deletion));
        const auto identifier = writerModulesSha1(c.fill);
        storeLoad(identifier, c.pid);
        const std::string first = moduleId(identifier);
        ASSERT_FALSE(first.empty());
        // Makes sure that the id is remembered before the row is deleted; without that there would
        // be no stale entry to test.
        ASSERT_TRUE(stored.find(identifier));

        // Stays empty unless the row is stored again by hand, and the check below is skipped in
        // that case.
        std::string again;
        if (c.deletion == Deletion::ByThePurge)
            stored.onPurgeStart();
        // The rows that name the module go before the module row. The load of the first process is
        // left alone, as later checks look at other processes.
        query("DELETE FROM seen_modules WHERE moduleId = " + first);
        query("DELETE FROM module_paths WHERE moduleId = " + first);
        query("DELETE FROM modules WHERE moduleId = " + first);
        if (c.deletion == Deletion::ByThePurge)
            stored.onPurgeComplete(1);
        if (c.deletion == Deletion::UnannouncedAndStoredAgain)
        {
            // Inserted without an id, so the database assigns a new one and the remembered id
            // stays wrong even though the hash has a row again.
            query("INSERT INTO modules (sha1) VALUES (UNHEX('" + writerModulesHex(identifier) + "'))");
            again = moduleId(identifier);
        }

        storeLoad(identifier, c.pid + 1);
        const std::string current = moduleId(identifier);
        ASSERT_FALSE(current.empty());
        // The id must have changed. If it had not, the run would have gone on with the deleted
        // row's id.
        EXPECT_NE(current, first);
        if (!again.empty())
            EXPECT_EQ(current, again);
        EXPECT_EQ(moduleRows(identifier), "1\n");
        // Checks the rows that carry the id, which is where a stale one would do harm: the load
        // and the sighting.
        EXPECT_EQ(namedIds(identifier, c.pid + 1), "load\t" + current + "\nseen\t" + current + "\n");
        EXPECT_EQ(query("SELECT COUNT(*) FROM module_paths WHERE moduleId = " + current), "1\n");
        // What the writers know of the module is the row that exists, or nothing.
        const auto known = stored.find(identifier);
        // Either outcome is accepted, an entry with the current id or no entry. What must not
        // remain is an entry with the old id.
        EXPECT_TRUE(!known || std::to_string(known->id) == current);

        // And the run after that writes the same id again.
        storeLoad(identifier, c.pid + 2);
        // Shows that the recovery was complete: the next run neither falls back to the old id nor
        // stores the module again.
        EXPECT_EQ(namedIds(identifier, c.pid + 2), "load\t" + current + "\nseen\t" + current + "\n");
        EXPECT_EQ(moduleRows(identifier), "1\n");
    }
}

// Runs two workers for different computers at the same time on the shared stores. The database
// must end up with one row per module, and each writer may look modules up just in its first run.
TEST_F(WriterModulesStoredModulesTest, TwoWritersAtOnceShareTheStoredModulesAndEachModuleIsStoredOnce)
{
    constexpr int kModules = 24;
    // With 24 modules per run, six runs give 144 loads for each computer.
    constexpr int kRuns = 6;
    std::vector<UniqueModuleIdentifier> modules;
    for (int i = 0; i < kModules; ++i)
        modules.push_back(writerModulesSha1(static_cast<std::uint8_t>(0x40 + i)));

    // Two computers, each on a thread of its own with its own worker per run, load the same modules.
    const auto writer = [&](std::int32_t computerId, std::uint32_t pidBase, eventwriter::ETWCacheStats& ownStats,
                            std::int32_t& firstRunMisses) {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computerId, da::NodeInfo(u"pc", {}));
        // The same company group for both, so their statistics go to the same groups at once.
        node->company = computer->company;
        eventwriter::ProcessCache ownProcesses(*configuration,
                                               eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
        for (int run = 0; run < kRuns; ++run)
        {
            std::vector<events::DllLoadEvent> loads;
            // The modules are shifted by five for each run: in run 0 the path m0.dll belongs to
            // module 0, in run 1 to module 5. A shift is a permutation, so each run still loads
            // the 24 modules once, but in another order and at other paths.
            for (int i = 0; i < kModules; ++i)
                loads.emplace_back(writerModulesProcess(pidBase + static_cast<std::uint32_t>(run), 0x1C),
                                   writerModulesAt(1797465600), 3,
                                   writerModulesPath(u"C:\\Both\\m" + utils::toWide(std::to_string(i)) + u".dll"),
                                   modules[static_cast<std::size_t>((i + run * 5) % kModules)], false);
            // Built here and not by makeWorker because the statistics, the node and the process
            // cache differ between the two writers.
            auto worker = std::make_unique<eventwriter::SqlWriterWorker>(
                eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                            .connectionManager = *connections,
                                                            .configuration = *configuration,
                                                            .statements = *catalogue,
                                                            .data = {*dataServer, *dataTranslations, *dataHistory},
                                                            .cacheStats = ownStats,
                                                            .time = utils::defaultTimeSource(),
                                                            .groupsManager = &groupsManager,
                                                            .node = node,
                                                            .moduleInfoCache = &cache,
                                                            .processCache = &ownProcesses,
                                                            .delayedWriters = &delayedWriters},
                eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::BothPasses});
            for (events::DllLoadEvent& load : loads)
                worker->consume(load);
            worker->flush();
            // Remembers the misses of the first run, so that the final count can show whether
            // later runs added any.
            if (run == 0)
                firstRunMisses = ownStats.sha1Misses;
        }
    };
    eventwriter::ETWCacheStats firstStats;
    eventwriter::ETWCacheStats secondStats;
    // Each thread writes to its own element, so no lock is needed.
    std::int32_t firstRunMisses[2] = {0, 0};
    // The async policy forces a thread for each writer; with the default policy they could be run
    // one after the other at get. The pids count up from 6100 and 6200 by run and do not overlap.
    auto first = std::async(std::launch::async, [&] { writer(21, 6100, firstStats, firstRunMisses[0]); });
    auto second = std::async(std::launch::async, [&] { writer(22, 6200, secondStats, firstRunMisses[1]); });
    // Waits for the writer and passes on an exception it threw. The figures it wrote may be read
    // only after this.
    first.get();
    second.get();

    // Builds the inside of an SQL IN list. The first entry has no comma in front, the others do.
    std::string hexList;
    for (const auto& identifier : modules)
        hexList += (hexList.empty() ? "UNHEX('" : ", UNHEX('") + writerModulesHex(identifier) + "')";
    // Equal numbers mean that no hash has two rows, even where both writers met the module at the
    // same moment.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT sha1) FROM modules WHERE sha1 IN (" + hexList + ")"),
              std::to_string(kModules) + "\t" + std::to_string(kModules) + "\n");
    // Every row of both computers names a stored module, and each computer saw every module.
    EXPECT_EQ(query("SELECT p.clientId, COUNT(*), COUNT(m.moduleId) FROM loaded_modules l JOIN processes p ON "
                    "p.processId = l.processId LEFT JOIN modules m ON m.moduleId = l.moduleId WHERE p.clientId IN "
                    "(21, 22) GROUP BY p.clientId ORDER BY p.clientId"),
              fmt::format("21\t{0}\t{0}\n22\t{0}\t{0}\n", kModules * kRuns));
    // Counted by distinct module, as the shift gives a module a different path, and so a different
    // sighting, in each run.
    EXPECT_EQ(query("SELECT s.clientId, COUNT(DISTINCT s.moduleId) FROM seen_modules s JOIN modules m ON m.moduleId = "
                    "s.moduleId WHERE s.clientId IN (21, 22) AND m.sha1 IN (" +
                    hexList + ") GROUP BY s.clientId ORDER BY s.clientId"),
              "21\t" + std::to_string(kModules) + "\n22\t" + std::to_string(kModules) + "\n");
    // In their first runs the writers asked the database for every module between them: whichever looked a
    // module up first, as the other may have found it among the shared rows already. After its first run,
    // neither writer asks the database for a module again.
    EXPECT_GE(firstRunMisses[0] + firstRunMisses[1], kModules);
    // The final count equals that of the first run, so the five runs after it caused no lookup.
    EXPECT_EQ(firstStats.sha1Misses, firstRunMisses[0]);
    EXPECT_EQ(secondStats.sha1Misses, firstRunMisses[1]);
}

// The names of the module rows: as the module steps store them, file names and directories in lower case.
class WriterModulesStoredPathTokensTest : public WriterModulesStoredModulesTest
{
protected:
    // Gives the spelling the database and the stored names use: shared-A1.dll becomes
    // shared-a1.dll. The characters go through unsigned char because tolower is undefined for
    // negative values.
    static std::string lowerFileNameOf(const UniqueModuleIdentifier& identifier)
    {
        std::string name = fileNameOf(identifier);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name;
    }
    // Returns the id as text, or an empty string if the name has no row. The name must already be
    // in lower case to match the way it is stored.
    std::string fileId(const std::string& name)
    {
        std::string id = query("SELECT mfId FROM modules_file WHERE mfName = '" + name + "'");
        if (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }
    // The names each module path row of the module gives, through the rows that hold them.
    std::string pathNames(const std::string& moduleId)
    {
        // The left joins keep a path whose file or directory row is gone and show NULL for it, so
        // a stale name id becomes visible in the comparison.
        return query("SELECT f.mfName, d.mdName FROM module_paths p LEFT JOIN modules_file f ON f.mfId = p.mfId LEFT "
                     "JOIN modules_directory d ON d.mdId = p.mdId WHERE p.moduleId = " +
                     moduleId + " ORDER BY p.pathId");
    }

    // The store that the workers of the test look names up in, owned by delayedWriters.
    eventwriter::StoredPathTokens& names = *delayedWriters.storedPathTokens();
};

// The counterpart for names of the test with stored modules: the counter of name misses must stand
// still during the second run, and the rows must be the same.
TEST_F(WriterModulesStoredPathTokensTest, ANameFoundOnceIsTakenFromTheStoredNamesByLaterRunsWithTheSameRows)
{
    const auto identifier = writerModulesSha1(0xA1);
    const std::string file = lowerFileNameOf(identifier);
    storeLoad(identifier, 5301);
    const std::string id = moduleId(identifier);
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(fileId(file).empty());
    // Compares the remembered number with the id in the table, so the entry is proved to be right
    // and not just present.
    EXPECT_EQ(names.find(utils::toWide(file), true), std::stoi(fileId(file))) << "a name this server stored";
    EXPECT_TRUE(names.find(u"tool.exe", true)) << "a name this server found stored";

    // The second run asks the database for none of its names and writes the rows the first one did.
    const std::int32_t misses = stats.pathTokenMisses;
    storeLoad(identifier, 5302);
    // The second run brings the same file, directory and process image names, so not a single one
    // may be looked up in the database.
    EXPECT_EQ(stats.pathTokenMisses, misses);
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_file WHERE mfName = '" + file + "'"), "1\n");
    EXPECT_EQ(pathNames(id), file + "\tc:\\\\shared\\\\\n");
    EXPECT_EQ(namedIds(identifier, 5302), "load\t" + id + "\nseen\t" + id + "\n");
    // Both processes must point at the same file row, hence 1 distinct id, and the join must find
    // it for both, hence 2. The name is that of the image all test processes have.
    EXPECT_EQ(query("SELECT COUNT(DISTINCT p.fileId), COUNT(f.mfId), MIN(f.mfName) FROM processes p LEFT JOIN "
                    "modules_file f ON f.mfId = p.fileId WHERE p.clientId = 7 AND p.systemPid IN (5301, 5302)"),
              "1\t2\ttool.exe\n");
}

// Like the test with deleted module rows, but here the module stays and a file name row goes, so
// the module id must be the same at the end while the name id must be a new one.
TEST_F(WriterModulesStoredPathTokensTest, ANameRowDeletedBetweenTwoRunsIsNeverNamedByTheNextRun)
{
    // How the row goes: by the purge, which tells the writers; behind their back (another server sharing the
    // database, an operator), with no row left or with one stored again under a new id.
    enum class Deletion
    {
        ByThePurge,
        Unannounced,
        UnannouncedAndStoredAgain,
    };
    // Three process ids are used for each case, the given one and the next two, so the cases are
    // ten apart.
    const struct
    {
        Deletion deletion;
        std::uint8_t fill;
        std::uint32_t pid;
    } cases[] = {
        {Deletion::ByThePurge, 0xA2, 5310},
        {Deletion::Unannounced, 0xA3, 5320},
        {Deletion::UnannouncedAndStoredAgain, 0xA4, 5330},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.deletion));
        const auto identifier = writerModulesSha1(c.fill);
        const std::string file = lowerFileNameOf(identifier);
        storeLoad(identifier, c.pid);
        const std::string id = moduleId(identifier);
        const std::string first = fileId(file);
        ASSERT_FALSE(first.empty());
        // The name must be known before its row is deleted, or the following run would have
        // nothing stale to trip over.
        ASSERT_TRUE(names.find(utils::toWide(file), true));

        if (c.deletion == Deletion::ByThePurge)
            names.onPurgeStart();
        // The sightings are found through the paths and the paths name the file, so they are
        // deleted in this order, the name row last.
        query("DELETE s FROM seen_modules s JOIN module_paths p ON p.pathId = s.pathId WHERE p.mfId = " + first);
        query("DELETE FROM module_paths WHERE mfId = " + first);
        query("DELETE FROM modules_file WHERE mfId = " + first);
        if (c.deletion == Deletion::ByThePurge)
            names.onPurgeComplete(1);
        std::string again;
        if (c.deletion == Deletion::UnannouncedAndStoredAgain)
        {
            // The name gets a row again under an id the writers have not been told about.
            query("INSERT INTO modules_file (mfName) VALUES ('" + file + "')");
            again = fileId(file);
        }

        storeLoad(identifier, c.pid + 1);
        const std::string current = fileId(file);
        ASSERT_FALSE(current.empty());
        // A path that still carried the first id would name a row that no longer exists.
        EXPECT_NE(current, first);
        if (!again.empty())
            EXPECT_EQ(current, again);
        EXPECT_EQ(query("SELECT COUNT(*) FROM modules_file WHERE mfName = '" + file + "'"), "1\n");
        // One line with the file name shows two things: the path was written again, and it points
        // at the row that exists now.
        EXPECT_EQ(pathNames(id), file + "\tc:\\\\shared\\\\\n");
        EXPECT_EQ(namedIds(identifier, c.pid + 1), "load\t" + id + "\nseen\t" + id + "\n");
        // What the writers know of the name is the row that exists, or nothing.
        const auto known = names.find(utils::toWide(file), true);
        // An empty entry is as good as the current id, since the next run can look the name up
        // again.
        EXPECT_TRUE(!known || std::to_string(*known) == current);

        // And the run after that names the same row again.
        storeLoad(identifier, c.pid + 2);
        // The result may not change with a further run, whether it takes the name from the store
        // or from the database.
        EXPECT_EQ(pathNames(id), file + "\tc:\\\\shared\\\\\n");
        EXPECT_EQ(namedIds(identifier, c.pid + 2), "load\t" + id + "\nseen\t" + id + "\n");
    }
}

// Lets two computers store the same 20 paths at the same time. File and directory names must each
// get one row, and lookups of names must stop after each writer's first run.
TEST_F(WriterModulesStoredPathTokensTest, TwoWritersAtOnceShareTheStoredNamesAndEachNameIsStoredOnce)
{
    constexpr int kNames = 20;
    constexpr int kRuns = 5;
    std::vector<UniqueModuleIdentifier> modules;
    for (int i = 0; i < kNames; ++i)
        modules.push_back(writerModulesSha1(static_cast<std::uint8_t>(0x70 + i)));
    // The directory repeats after four names and the file name does not: 0 and 4 share Dir0 but
    // are both-name-0.dll and both-name-4.dll. So 20 paths need 20 file rows and just 4 directory
    // rows.
    const auto pathOf = [](int i) {
        return u"C:\\Names\\Dir" + utils::toWide(std::to_string(i % 4)) + u"\\both-name-" +
               utils::toWide(std::to_string(i)) + u".dll";
    };

    // Two computers, each on a thread of its own with its own worker per run, load the modules at the same paths.
    const auto writer = [&](std::int32_t computerId, std::uint32_t pidBase, eventwriter::ETWCacheStats& ownStats,
                            std::int32_t& firstRunMisses) {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computerId, da::NodeInfo(u"pc", {}));
        node->company = computer->company;
        eventwriter::ProcessCache ownProcesses(*configuration,
                                               eventwriter::ProcessCache::clockOf(utils::defaultTimeSource()));
        for (int run = 0; run < kRuns; ++run)
        {
            std::vector<events::DllLoadEvent> loads;
            // Path and module are shifted together by three for each run. A module therefore keeps
            // its path, unlike in the test with shared modules, and just the order changes: run 1
            // begins with number 3.
            for (int i = 0; i < kNames; ++i)
                loads.emplace_back(writerModulesProcess(pidBase + static_cast<std::uint32_t>(run), 0x1D),
                                   writerModulesAt(1797465600), 3, writerModulesPath(pathOf((i + run * 3) % kNames)),
                                   modules[static_cast<std::size_t>((i + run * 3) % kNames)], false);
            auto worker = std::make_unique<eventwriter::SqlWriterWorker>(
                eventwriter::SqlWriterWorker::Collaborators{.reporting = log,
                                                            .connectionManager = *connections,
                                                            .configuration = *configuration,
                                                            .statements = *catalogue,
                                                            .data = {*dataServer, *dataTranslations, *dataHistory},
                                                            .cacheStats = ownStats,
                                                            .time = utils::defaultTimeSource(),
                                                            .groupsManager = &groupsManager,
                                                            .node = node,
                                                            .moduleInfoCache = &cache,
                                                            .processCache = &ownProcesses,
                                                            .delayedWriters = &delayedWriters},
                eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::BothPasses});
            for (events::DllLoadEvent& load : loads)
                worker->consume(load);
            worker->flush();
            // Counts the misses for names here, which at this point stem from the first run alone.
            if (run == 0)
                firstRunMisses = ownStats.pathTokenMisses;
        }
    };
    eventwriter::ETWCacheStats firstStats;
    eventwriter::ETWCacheStats secondStats;
    std::int32_t firstRunMisses[2] = {0, 0};
    // The computers 23 and 24 and their pids are used by no other test, so the counts below are
    // not disturbed.
    auto first = std::async(std::launch::async, [&] { writer(23, 6300, firstStats, firstRunMisses[0]); });
    auto second = std::async(std::launch::async, [&] { writer(24, 6400, secondStats, firstRunMisses[1]); });
    first.get();
    second.get();

    // The equal numbers show that no file name was stored twice, although both writers may have
    // tried to insert it.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT mfName) FROM modules_file WHERE mfName LIKE 'both-name-%'"),
              fmt::format("{0}\t{0}\n", kNames));
    // The underscore matches any single character and stands where the path has a backslash, which
    // spares the escaping.
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_directory WHERE mdName LIKE 'c:_names_dir%'"), "4\n");
    // Every path row of both computers' modules names stored rows, and each name its own row.
    std::string hexList;
    for (const auto& identifier : modules)
        hexList += (hexList.empty() ? "UNHEX('" : ", UNHEX('") + writerModulesHex(identifier) + "')";
    // Four counts of the same rows: paths, paths with a file row, paths with a directory row, and
    // different file names. With one path per module they must all be 20; a path with a missing
    // name would lower the second or the third.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(f.mfId), COUNT(d.mdId), COUNT(DISTINCT f.mfName) FROM module_paths p JOIN "
                    "modules m ON m.moduleId = p.moduleId LEFT JOIN modules_file f ON f.mfId = p.mfId LEFT JOIN "
                    "modules_directory d ON d.mdId = p.mdId WHERE m.sha1 IN (" +
                    hexList + ")"),
              fmt::format("{0}\t{0}\t{0}\t{0}\n", kNames));
    // Each computer has sightings of its own, but for the same 20 paths, which they share.
    EXPECT_EQ(query("SELECT s.clientId, COUNT(DISTINCT s.pathId) FROM seen_modules s JOIN module_paths p ON p.pathId = "
                    "s.pathId JOIN modules_file f ON f.mfId = p.mfId WHERE s.clientId IN (23, 24) AND f.mfName LIKE "
                    "'both-name-%' GROUP BY s.clientId ORDER BY s.clientId"),
              fmt::format("23\t{0}\n24\t{0}\n", kNames));
    // In their first runs the writers asked the database for every name between them: whichever looked a
    // name up first, as the other may have found it among the shared rows already. After its first run,
    // neither writer asks the database for a name again.
    EXPECT_GE(firstRunMisses[0] + firstRunMisses[1], kNames);
    // Unchanged since the first run, so the four later runs found their names among the stored
    // ones.
    EXPECT_EQ(firstStats.pathTokenMisses, firstRunMisses[0]);
    EXPECT_EQ(secondStats.pathTokenMisses, firstRunMisses[1]);
}

// Stores a path, makes the server forget it, and then stores it again between two new paths. The
// old row must keep its id and the sightings must match the right paths.
TEST_F(WriterModulesTest, APathStoredByAnotherServerKeepsItsRowWhenABatchStoresItWithNewOnes)
{
    const auto identifier = writerModulesSha1(0xD1);
    // File name and module are the same for each event, so the directory alone makes a path
    // different.
    const auto loadAt = [&](std::u16string_view directory) {
        return events::DllLoadEvent(nullptr, writerModulesAt(1797465600), 3,
                                    writerModulesPath(std::u16string(directory) + u"\\other.dll"), identifier, false);
    };
    const auto store = [&](std::vector<events::DllLoadEvent> loads) {
        auto worker = makeWorker(eventwriter::SqlSyncWriter::BothPasses);
        for (events::DllLoadEvent& load : loads)
            worker->consume(load);
        worker->flush();
    };
    store({loadAt(u"C:\\Other")});
    const std::string id = moduleId(identifier);
    ASSERT_FALSE(id.empty());
    const std::string firstPath = query("SELECT pathId FROM module_paths WHERE moduleId = " + id);
    // Exactly one row, so the text is one id and a newline, which is cut off below.
    ASSERT_EQ(std::count(firstPath.begin(), firstPath.end(), '\n'), 1);

    // This server forgets that it stored the path, as if another server had: the next batch writes it with two
    // new ones, and the stored row stays the one its sightings name.
    delayedWriters.storedModulePaths()->clear();
    // The known path stands between the new ones, so ids assigned by position, as if the three
    // rows had been inserted in a block, would not fit it.
    store({loadAt(u"C:\\Other\\New1"), loadAt(u"C:\\Other"), loadAt(u"C:\\Other\\New2")});
    // Three rows with three directories: the old path was not stored a second time and neither new
    // one was lost.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT mdId) FROM module_paths WHERE moduleId = " + id), "3\t3\n");
    // Looks for the old id together with its old directory, so the row was neither replaced nor
    // given another path.
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_paths p JOIN modules_directory d ON d.mdId = p.mdId WHERE "
                    "d.mdName = 'c:\\\\other\\\\' AND p.pathId = " +
                    firstPath.substr(0, firstPath.size() - 1)),
              "1\n");
    // The distinct count shows that the three sightings name three different paths; two that
    // shared an id would lower it.
    EXPECT_EQ(
        query("SELECT COUNT(*), COUNT(DISTINCT pathId) FROM seen_modules WHERE clientId = 7 AND moduleId = " + id),
        "3\t3\n");
}
