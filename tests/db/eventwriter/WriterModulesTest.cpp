/*
 * Feeds one DLL load to SqlWriterWorker instances and checks, by SQL, the rows they leave in a
 * database with the shipped schema. Each run consumes the load in module pass, flushes, switches
 * the mode and consumes it again in event pass; a second run with a new worker shows what is
 * stored once and what adds up. The fixture's member initialisers read the shared database, so the
 * suite set-up must come first. Fakes supply the groups and the module cache, and a recording
 * writer keeps what is passed on per group.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "db/access/ModuleMetadata.h"
#include "db/eventwriter/ETWCacheStats.h"
#include "db/eventwriter/ModuleMetadataMerge.h"
#include "db/eventwriter/SqlWriterWorker.h"
#include "db/eventwriter/delayed/GlobalSqlModulesStatisticsWriter.h"
#include "db/eventwriter/delayed/IModuleStatistics.h"
#include "db/eventwriter/delayed/SqlDelayedWriters.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/MetadataEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RepunetEvent.h"
#include "support/FakeGroupNode.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace
{

using utils::UniqueModuleIdentifier;

// Fills the whole digest with one byte, so 0x11 gives a SHA-1 whose hex form is forty ones. The
// second hash is left out, which makes the SHA-1 the sole key of the module.
UniqueModuleIdentifier writerModulesSha1(std::uint8_t fill)
{
    UniqueModuleIdentifier::Sha1Digest digest{};
    digest.fill(fill);
    return UniqueModuleIdentifier(digest, std::nullopt);
}

// The identifier must hold a SHA-1, because it is dereferenced without a check. Each byte takes
// two digits, so 0x0A becomes "0A"; without the padding UNHEX would pair the digits wrongly.
std::string writerModulesHex(const UniqueModuleIdentifier& identifier)
{
    std::string hex;
    for (std::uint8_t byte : *identifier.sha1)
        hex += fmt::format("{:02X}", byte);
    return hex;
}

// Counts from the Unix epoch in ticks of 100 nanoseconds, 10,000,000 to the second: 1797465600
// comes back from the database as 2026-12-17 00:00:00.
utils::TimePoint writerModulesAt(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * 10'000'000));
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
    // Runs the edit on a working copy, which starts from the known metadata or, for a new module,
    // from the bare identifier. The result is null even after a change, so a test reads the
    // outcome from edits or metadata.
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const UniqueModuleIdentifier& identifier,
                                                        const MetadataEdit& edit) override
    {
        da::ModuleMetadata working(identifier);
        if (auto known = getModuleMetadata(identifier))
            working = *known;
        cloudutils::SynchronizedModuleMetadataEditor editor{&working, false};
        edit(editor);
        // Recorded before the changed flag is looked at, so edits also holds merges that altered
        // nothing.
        edits.push_back(working);
        if (editor.changed)
            metadata[identifier.sha1.value_or(UniqueModuleIdentifier::Sha1Digest{})] =
                da::makeSharedModuleMetadata(working);
        return nullptr;
    }
    // Records the answer whether or not an entry is to be created, and ignores both time
    // arguments. The caller gets a copy of the data when create is set and null otherwise.
    cloudutils::CloudDataPtr updateModuleRepunet(const UniqueModuleIdentifier& identifier,
                                                 const cloudutils::CloudData& data, utils::TimePoint, SteadyTime,
                                                 bool create) override
    {
        reputations.push_back({identifier, data, create});
        return create ? std::make_shared<const cloudutils::CloudData>(data) : nullptr;
    }

    struct Reputation
    {
        UniqueModuleIdentifier identifier;
        cloudutils::CloudData answer;
        bool create;
    };
    std::vector<da::ModuleMetadata> edits;
    std::vector<Reputation> reputations;
};

// The per-group writer of a test: what it was given, by group.
class WriterModulesTestGlobalWriter : public da::GlobalSqlModulesStatisticsWriter
{
public:
    void complete() override {}
    // Copies plain values out of the statistics, so the records can still be checked once the
    // worker that wrote them is gone. Counter 5 is the one that a single DLL load raises to 1.
    void add(std::int32_t groupId, const da::IModuleStatistics& statistics) override
    {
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
    std::vector<Added> added;
};

// Computer 7 in company group 3 under the root 1.
class WriterModulesTestGroups : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr getRoot() override { return root; }
    std::shared_ptr<vqtest::FakeGroupNode> root = std::make_shared<vqtest::FakeGroupNode>(1, NodeInfo(u"All", {}));
};

}  // namespace

// A worker for computer 7 over a database with the shipped schema.
class WriterModulesTest : public ::testing::Test
{
protected:
    // Runs before the first fixture is constructed, which matters because the connections and
    // dataAccess initialisers dereference this pointer.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_modules"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    WriterModulesTest()
    {
        const auto ini = dir.path() / "server.ini";
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the configuration manager gets its path.
        std::ofstream(ini) << "[Server]\n";
        configuration = std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        computer->company = std::make_shared<vqtest::FakeGroupNode>(3, NodeInfo(u"Company", {}));
        auto global = std::make_unique<WriterModulesTestGlobalWriter>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. From then
        // on delayedWriters owns the writer, and globalWriter may be used as long as
        // delayedWriters keeps it.
        globalWriter = global.get();
        delayedWriters.set(da::SqlDelayedWriters::ModulesStatistics, std::move(global));
    }

    // Gives the new worker pointers to the fixture's own members, so workers made by one test
    // share the module cache, the statistics and the delayed writers. The tick span passed is one
    // day, 86,400 times 10,000,000, and the retry callback returns at once, so a retry does not
    // wait.
    std::unique_ptr<SqlWriterWorker> makeWorker(SqlSyncWriter::Mode mode)
    {
        return std::make_unique<SqlWriterWorker>(
            log, connections.get(), &groupsManager, computer, &cache, configuration.get(), mode, catalogue.get(),
            nullptr, nullptr, nullptr, dataAccess.get(), nullptr, &stats, nullptr, nullptr, &delayedWriters,
            std::nullopt, nullptr, nullptr, utils::Ticks(864'000'000'000),
            dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
    }

    std::string query(const std::string& sql) { return shipped->query(sql); }
    // Strips the newline that ends the query's text, turning "42\n" into "42", so the id can be
    // pasted into further SQL and compared with a number's text. An unknown module gives an empty
    // string, which is why the length is checked before back().
    std::string moduleId(const UniqueModuleIdentifier& identifier)
    {
        std::string id = query("SELECT moduleId FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(identifier) + "')");
        if (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }

    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    // Declared ahead of the configuration and the connections, which are built with it and must be
    // destroyed before it.
    vqtest::RecordingReporter log{0};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false);
    std::shared_ptr<da::IDataAccess> dataAccess = shipped->create(3);
    da::ETWCacheStats stats;
    WriterModulesTestCache cache;
    WriterModulesTestGroups groupsManager;
    std::shared_ptr<vqtest::FakeGroupNode> computer =
        std::make_shared<vqtest::FakeGroupNode>(7, NodeInfo(u"pc-7", {}));
    da::SqlDelayedWriters delayedWriters;
    WriterModulesTestGlobalWriter* globalWriter = nullptr;
};

vqtest::ShippedDataAccess* WriterModulesTest::shipped = nullptr;

TEST_F(WriterModulesTest, ADllLoadedInBothPassesOfTwoRunsStoresItsModulePathAndSightingOnce)
{
    const auto identifier = writerModulesSha1(0x11);
    const auto time = writerModulesAt(1797465600);
    // The path is in mixed case on purpose: the stored directory and file names are expected in
    // lower case, split after the last backslash.
    events::DllLoadEvent load(std::make_shared<events::ProcessInfo>(), time, 3,
                              writerModulesPath(u"C:\\Windows\\System32\\Kernel32.DLL"), identifier, false);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // A new worker in each run carries over nothing of its own, so avoiding duplicates in the
        // second run depends on the database and the shared fixture members.
        auto worker = makeWorker(SqlSyncWriter::ModulePass);
        worker->consume(load);
        // Finishes the module pass before the mode changes, so the event pass starts with the
        // module's rows already written.
        worker->flush();
        worker->setMode(SqlSyncWriter::EventPass);
        worker->consume(load);
        worker->flush();
    }

    const std::string id = moduleId(identifier);
    // Stops here if the module is missing, because an empty id would make the queries below
    // invalid SQL.
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules WHERE sha1 = UNHEX('" + writerModulesHex(identifier) + "')"), "1\n");
    // The path, by its module tokens, is the module's main file.
    EXPECT_EQ(query("SELECT d.mdName, f.mfName, m.mfId = p.mfId FROM module_paths p JOIN modules_file f ON f.mfId = "
                    "p.mfId JOIN modules_directory d ON d.mdId = p.mdId JOIN modules m ON m.moduleId = p.moduleId "
                    "WHERE p.moduleId = " +
                    id),
              "c:\\\\windows\\\\system32\\\\\tkernel32.dll\t1\n");
    // Client 7 is the computer's own node id. The inner SELECT must give a single row, so a
    // duplicate path for the module would make this query fail as well.
    EXPECT_EQ(query("SELECT clientId, pathId = (SELECT pathId FROM module_paths WHERE moduleId = " + id +
                    ") FROM seen_modules WHERE moduleId = " + id),
              "7\t1\n");
    // The loading process was never stored: it has no loaded-module row.
    EXPECT_EQ(query("SELECT COUNT(*) FROM loaded_modules WHERE moduleId = " + id), "0\n");
    // One load per event pass; the first write saw the module and its start.
    EXPECT_EQ(query("SELECT starts_and_loads, seen_count, executed_count, first_seen, last_seen, first_process_id, "
                    "latest_event, first_registered FROM modules_statistics WHERE group_id = 7 AND module_id = " +
                    id),
              "2\t1\t1\t2026-12-17 00:00:00\t2026-12-17 00:00:00\tNULL\t2026-12-17 00:00:00\t2026-12-17 00:00:00\n");
    // Each write handed its records to the root and to the company group.
    ASSERT_EQ(globalWriter->added.size(), 4u);
    // Two runs times two groups give the four records: 0 and 1 are the first run's for root and
    // company, 2 and 3 the second run's.
    EXPECT_EQ(globalWriter->added[0].groupId, 1);
    EXPECT_EQ(globalWriter->added[1].groupId, 3);
    EXPECT_EQ(std::to_string(globalWriter->added[0].moduleId), id);
    EXPECT_EQ(globalWriter->added[0].seenCount, 1);
    EXPECT_EQ(globalWriter->added[0].executedCount, 1);
    EXPECT_EQ(globalWriter->added[0].startsAndLoads, 1);
    // The root's record from the second run: the module had been counted already, so it adds 0 to
    // the seen and executed counts, which stay at 1 while starts_and_loads reaches 2.
    EXPECT_EQ(globalWriter->added[2].seenCount, 0);
    EXPECT_EQ(globalWriter->added[2].executedCount, 0);
}
