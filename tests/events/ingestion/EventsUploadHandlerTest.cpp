#include "events/ingestion/EventsUploadHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "IngestionTestSupport.h"
#include "common/threads/ThreadWorker.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAreaSupplier.h"
#include "db/groups/IGroupsManager.h"
#include "db/mysql/MySQLException.h"
#include "events/ingestion/AdmissionBacklog.h"
#include "events/ingestion/IAutomaticEventFilters.h"
#include "events/ingestion/IBatchWriter.h"
#include "events/ingestion/IBundleStorageManager.h"
#include "events/ingestion/ICycleLedger.h"
#include "events/ingestion/ICycleRuleEvaluation.h"
#include "events/ingestion/IRuleEvaluationSource.h"
#include "events/ingestion/IStatefulComponentBase.h"
#include "events/ingestion/MachineBundlesPool.h"
#include "events/ingestion/StoreRefusedError.h"
#include "events/model/BaseEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/reporters/IAlarmReporter.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeGroupsData.h"
#include "support/FakeGroupsManager.h"
#include "support/FakePerformanceStatsData.h"
#include "support/FakePeriodicScheduler.h"
#include "support/FakePurgeData.h"
#include "support/FakeRulesVersionsData.h"
#include "support/FakeStoredRulesData.h"
#include "support/FakeTimeSource.h"
#include "support/FakeTreeNode.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace fs = std::filesystem;
using events::EventsUploadHandler;
using events::UploadOutcome;
using events::UploadRoute;

namespace upload_handler_test
{

constexpr std::int64_t kBundleTime = 1'700'000'000;
constexpr std::int64_t kSecond = 10'000'000;

const boost::uuids::uuid kPcUuid = utils::parseUuid(std::string_view("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
const boost::uuids::uuid kBundleA = utils::parseUuid(std::string_view("aaaaaaaa-0000-4000-8000-000000000001"));
const boost::uuids::uuid kBundleB = utils::parseUuid(std::string_view("aaaaaaaa-0000-4000-8000-000000000002"));

// A bundle as an agent writes it: one process started and ended, at kBundleTime.
std::string processBundle(std::uint32_t pid = 100, std::string_view databaseId = {})
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t system32 = bundle.addPath(1, "\\Windows\\System32");
    const std::uint32_t cmd = bundle.addPath(system32, "\\cmd.exe");
    if (!databaseId.empty())
        bundle.databaseId(databaseId);
    bundle.timestamp(kBundleTime).process(pid, cmd, kBundleTime - 5).pid(pid).record([](pbEvents::Event& e) {
        e.mutable_startprocessrecord()->set_opcode(1);
    });
    return bundle.bytes();
}

std::size_t filesBelow(const fs::path& directory)
{
    std::size_t count = 0;
    if (fs::exists(directory))
        for (const auto& entry : fs::recursive_directory_iterator(directory))
            count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// What the writers of every cycle saw.
struct WriterRecord
{
    std::mutex mutex;
    std::vector<std::string> processEvents;  // "pass:pid"
    int cycles = 0;
    // Thrown by the next consume, once.
    std::function<void()> failNext;
    // Run by every flush; may throw.
    std::function<void()> onFlush;
    // Run by every flush with the pass it ends, after onFlush.
    std::function<void(events::IBatchWriter::Pass)> onPassFlush;
    int flushes = 0;
};

// Holds every writer in the event pass until released; released at the latest when it goes, before the
// fixture's pool stops, so that no writer stays held whatever failed. The writers' hook shares the gate's
// state: a writer that flushes after the test's end finds it open.
class HeldWriters
{
public:
    explicit HeldWriters(WriterRecord& record)
    {
        record.onPassFlush = [state = m_state](events::IBatchWriter::Pass pass) {
            if (pass != events::IBatchWriter::Pass::All)
                return;
            ++state->held;
            std::unique_lock lock(state->mutex);
            state->opened.wait(lock, [&] { return state->open; });
        };
    }
    ~HeldWriters() { release(); }
    HeldWriters(const HeldWriters&) = delete;
    HeldWriters& operator=(const HeldWriters&) = delete;

    void release()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        m_state->opened.notify_all();
    }
    int held() const { return m_state->held.load(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> held{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class RecordingWriter : public events::IBatchWriter
{
public:
    explicit RecordingWriter(WriterRecord& record) : m_record(record) {}

    bool consume(events::BaseEvent& event) override
    {
        std::function<void()> fail;
        {
            std::lock_guard lock(m_record.mutex);
            std::swap(fail, m_record.failNext);
        }
        if (fail)
            fail();
        if (const auto* process = dynamic_cast<const events::ProcessEvent*>(&event); process && process->process)
        {
            std::lock_guard lock(m_record.mutex);
            m_record.processEvents.push_back(std::to_string(static_cast<int>(m_pass)) + ":" +
                                             std::to_string(process->process->pid));
        }
        return true;
    }
    void flush() override
    {
        std::function<void()> onFlush;
        std::function<void(Pass)> onPassFlush;
        {
            std::lock_guard lock(m_record.mutex);
            ++m_record.flushes;
            onFlush = m_record.onFlush;
            onPassFlush = m_record.onPassFlush;
        }
        if (onFlush)
            onFlush();
        if (onPassFlush)
            onPassFlush(m_pass);
    }
    void setPass(Pass pass) override { m_pass = pass; }
    events::IStatefulComponentBase* stateful() override { return nullptr; }

private:
    WriterRecord& m_record;
    Pass m_pass = Pass::Modules;
};

class RecordingWriterFactory : public events::IBatchWriterFactory
{
public:
    std::unique_ptr<events::IBatchWriter> createWriter(const std::shared_ptr<groups::INode>&,
                                                       events::IAlarmReporter&) override
    {
        std::lock_guard lock(record.mutex);
        ++record.cycles;
        return std::make_unique<RecordingWriter>(record);
    }
    WriterRecord record;
};

class NullAlarmReporter : public events::IAlarmReporter
{
public:
    void report(const da::AlarmReportingInfo&) override {}
};

// Computers by UUID, created on first upload; the ids are those the groups area is asked about.
class TestGroups : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, node] : nodes)
            if (node->getKey().uuid == uuid)
                return node;
        return nullptr;
    }
    groups::INodePtr getOrCreateMachine(const da::NodeInfo& key, da::EClientConnectionInfo) override
    {
        if (groups::INodePtr known = findByUuid(key.uuid))
            return known;
        std::lock_guard lock(m_mutex);
        const int id = nextId++;
        auto node = std::make_shared<vqtest::FakeTreeNode>(id, key);
        nodes[id] = node;
        return node;
    }
    int nextId = 1000;

private:
    std::mutex m_mutex;
};

// The purges by id, as their statistics rows hold them; records the ids asked for.
class PurgesById : public vqtest::FakePurgeData
{
public:
    std::optional<da::PurgeStats> getPurgeStatsById(std::int32_t purgeId) override
    {
        script.call<std::optional<da::PurgeStats>>("getPurgeStatsById");
        std::lock_guard lock(m_mutex);
        asked.push_back(purgeId);
        const auto found = stats.find(purgeId);
        return found == stats.end() ? std::nullopt : std::optional(found->second);
    }
    void add(std::int32_t purgeId, std::int32_t status, const std::tm& statusTime)
    {
        std::lock_guard lock(m_mutex);
        da::PurgeStats& purge = stats[purgeId];
        purge.purgeId = purgeId;
        purge.status = status;
        purge.statusTime = statusTime;
    }
    std::vector<std::int32_t> askedIds()
    {
        std::lock_guard lock(m_mutex);
        return asked;
    }

private:
    std::mutex m_mutex;
    std::map<std::int32_t, da::PurgeStats> stats;
    std::vector<std::int32_t> asked;
};

// Records which computer was checked for removal.
class RemovalChecks : public vqtest::FakeGroupsData
{
public:
    std::optional<bool> isGroupRemoved(std::int32_t groupId) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(groupId);
        }
        return vqtest::FakeGroupsData::isGroupRemoved(groupId);
    }
    std::vector<std::int32_t> asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    std::vector<std::int32_t> m_asked;
};

// Records the revision the changed rules were asked since.
class ChangedRulesSince : public vqtest::FakeRulesVersionsData
{
public:
    da::ChangedRuleEngineData<da::ChangedRule> getRulesListChangedSinceVersion(int sinceVersion) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(sinceVersion);
        }
        return vqtest::FakeRulesVersionsData::getRulesListChangedSinceVersion(sinceVersion);
    }
    std::vector<int> asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_asked;
};

// Records the families whose rules were asked for.
class RulesOfFamilies : public vqtest::FakeStoredRulesData
{
public:
    std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>& familyIds) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked.emplace_back(familyIds.begin(), familyIds.end());
        }
        return vqtest::FakeStoredRulesData::getAllRulesIdsFromFamilyIds(familyIds);
    }
    std::vector<std::set<int>> asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    std::vector<std::set<int>> m_asked;
};

// The area of a supplier over a database that cannot be reached at all.
template <class Area>
std::shared_ptr<Area> unreachableArea()
{
    throw dbc::my_sql::MySQLException("Can't connect to MySQL server", "HY000", 2003, "");
}

class EventsUploadHandlerTest : public ::testing::Test
{
protected:
    ~EventsUploadHandlerTest() override
    {
        pool.stop();
        handler.reset();
    }

    void configure(const std::string& serverSettings)
    {
        configuration = std::make_unique<ingestiontest::TestConfiguration>(
            dir.path() / "config",
            "[Server]\nAppDataDir=" + appData.string() + "\nIsBackingUpUsed=1\n" + serverSettings, reporter);
    }

    // The upload road's areas, as the application wires them: the fakes, or suppliers that cannot reach the
    // database at all.
    events::IngestionDataAreas ingestionData(bool unreachable)
    {
        if (unreachable)
            return {
                &unreachableArea<da::IDatabaseServerData>, &unreachableArea<da::IPurgeData>,
                &unreachableArea<da::IGroupsData>,
                [] {
                    return std::tuple<std::shared_ptr<da::IRulesVersionsData>, std::shared_ptr<da::IStoredRulesData>>{
                        unreachableArea<da::IRulesVersionsData>(), nullptr};
                },
                &unreachableArea<da::IPerformanceStatsData>};
        return {[this] { return serverData; }, [this] { return purgeData; }, [this] { return groupsData; },
                [this] {
                    return std::tuple<std::shared_ptr<da::IRulesVersionsData>, std::shared_ptr<da::IStoredRulesData>>{
                        rulesVersions, storedRules};
                },
                [this] { return performanceData; }};
    }

    void build(bool startPool = true, bool databaseUnreachable = false, EventsUploadHandler::Options options = {})
    {
        if (!configuration)
            configure("");
        EventsUploadHandler::Collaborators c{reporter, *configuration->manager,
                                             groups,   ingestionData(databaseUnreachable),
                                             pool,     scheduler,
                                             time,     storageTime,
                                             writers,  alarms};
        options.storageDays = [] { return events::StorageDays{30, 30}; };
        options.storageOptions.physicalMemoryMb = [] { return std::uint64_t{4096}; };
        handler = std::make_shared<EventsUploadHandler>(c, std::move(options));
        if (startPool)
            pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 2);
    }

    void failOneCycle(bool failFlush);

    // Registers the computer as the status route does before any upload.
    void registerComputer() { groups.getOrCreateMachine(pc, da::EClientConnectionInfo::StatusCheck); }

    bool processedCount(std::size_t events)
    {
        return vqtest::eventually([&] {
            std::lock_guard lock(writers.record.mutex);
            return writers.record.processEvents.size() >= events;
        });
    }

    std::size_t stored(const char* tag) const { return filesBelow(appData / tag); }

    // The handler's log, for a failure's message.
    std::string logText() const
    {
        std::string text;
        for (const auto& [level, line] : reporter.lines())
            text += line + "\n";
        return text;
    }

    static constexpr const char* kOwnDatabaseId = "6c0dd0f5-0b3a-4a3e-9d55-0d7e7fb1a001";
    std::shared_ptr<vqtest::FakeDatabaseServerData> serverData = [] {
        auto data = std::make_shared<vqtest::FakeDatabaseServerData>();
        data->script.answer("getDatabaseId", std::optional<std::string>(kOwnDatabaseId));
        return data;
    }();
    std::shared_ptr<PurgesById> purgeData = std::make_shared<PurgesById>();
    std::shared_ptr<RemovalChecks> groupsData = std::make_shared<RemovalChecks>();
    std::shared_ptr<ChangedRulesSince> rulesVersions = std::make_shared<ChangedRulesSince>();
    std::shared_ptr<RulesOfFamilies> storedRules = std::make_shared<RulesOfFamilies>();
    std::shared_ptr<vqtest::FakePerformanceStatsData> performanceData =
        std::make_shared<vqtest::FakePerformanceStatsData>();
    vqtest::TempDir dir{"vq-upload"};
    fs::path appData = dir.path() / "appdata";
    vqtest::RecordingReporter reporter;
    std::unique_ptr<ingestiontest::TestConfiguration> configuration;
    TestGroups groups;
    vqtest::FakePeriodicScheduler scheduler;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks((kBundleTime + 60) * kSecond))};
    utils::SystemTimeSource storageTime;
    RecordingWriterFactory writers;
    NullAlarmReporter alarms;
    unsigned int queueLimit = 16;
    events::UploadServerPool pool{"Server Pool", vqtest::realTime(), [this] { return queueLimit; },
                                  events::UploadServerPool::defaultConcurrentTasksLimitPerTagCbk(), 0};
    std::shared_ptr<EventsUploadHandler> handler;
    const utils::MachineKey pc{u"pc1", kPcUuid};
};

TEST_F(EventsUploadHandlerTest, AnAdmittedBundleIsStoredProcessedInBothPassesAndBackedUp)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    build();
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(100)), UploadOutcome::Stored);

    ASSERT_TRUE(processedCount(2));
    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
    EXPECT_EQ(stored("CorruptedPackages"), 0u);
    std::lock_guard lock(writers.record.mutex);
    // The module pass sees the process too; the event pass stores it.
    EXPECT_EQ(writers.record.processEvents, (std::vector<std::string>{"1:100", "2:100"}));
}

TEST_F(EventsUploadHandlerTest, AdmissionAnswers)
{
    configure("ExcludeRemovedMachinesObjects=1\nFlushEventsFrom=^lab-\n");
    build(false);
    const std::string bundle = processBundle();
    const utils::MachineKey stranger{u"stranger",
                                     utils::parseUuid(std::string_view("12345678-1234-4234-8234-123456789012"))};

    // The old format is refused whatever the computer.
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, "KORVADRV and the rest"), UploadOutcome::OldFormat);
    EXPECT_TRUE(reporter.contains("uses a deprecated data format"));
    // A body shorter than the magic is not the old format: the unknown computer decides it.
    EXPECT_EQ(handler->upload(UploadRoute::V2, stranger, {}, "KORV"), UploadOutcome::UnmanagedComputer);
    EXPECT_TRUE(reporter.contains("Rejecting upload of events from unknown machine"));
    for (UploadRoute route : {UploadRoute::V2, UploadRoute::WithUuid, UploadRoute::Synchronous,
                              UploadRoute::WithUuidSynchronous, UploadRoute::Plain})
        EXPECT_EQ(handler->upload(route, stranger, kBundleA, bundle), UploadOutcome::UnmanagedComputer)
            << static_cast<int>(route);

    registerComputer();
    // A computer that the groups area does not list (it answers nothing) is refused as well.
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::UnmanagedComputer);
    EXPECT_TRUE(reporter.contains("Rejecting upload of events from unmanaged machine - pc1"));
    EXPECT_EQ(groupsData->asked(), std::vector<std::int32_t>{groups.findByUuid(kPcUuid)->getId()});
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
}

TEST_F(EventsUploadHandlerTest, DuplicatesAndFlushedComputersAreAnsweredWithoutStoring)
{
    configure("ExcludeRemovedMachinesObjects=0\nFlushEventsFrom=^lab-\n");
    build(false);  // nothing is processed: what is stored stays visible
    const std::string bundle = processBundle();

    EXPECT_EQ(handler->upload(UploadRoute::WithUuid, pc, kBundleA, bundle), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::WithUuid, pc, kBundleA, bundle), UploadOutcome::Duplicate);
    EXPECT_TRUE(reporter.contains("The machine pc1 sent duplicated bundle with UUID " +
                                  boost::uuids::to_string(kBundleA) + "."));
    EXPECT_EQ(stored("UnprocessedEvents"), 1u);
    // An upload without UUID in between forgets the last UUID: the repeat is no duplicate then.
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::WithUuid, pc, kBundleA, bundle), UploadOutcome::Stored);
    EXPECT_EQ(stored("UnprocessedEvents"), 3u);

    for (const char16_t* name : {u"LAB-PC1", u"lab-pc1"})
    {
        const utils::MachineKey lab{name, {}};
        EXPECT_EQ(handler->upload(UploadRoute::V2, lab, {}, bundle), UploadOutcome::Flushed);
        EXPECT_FALSE(handler->receivedBundles().hasBundles(lab));
    }
    EXPECT_EQ(stored("UnprocessedEvents"), 3u);
}

TEST_F(EventsUploadHandlerTest, LimitsAnswer503AndGiveTheReservationBack)
{
    // Room for two bundles in all, and a fifth of it per computer: less than one bundle.
    const std::string bundle = processBundle();
    configure("ExcludeRemovedMachinesObjects=0\nunprocessedBundlesMaxSize=" + std::to_string(bundle.size() * 2 + 10) +
              "\nMachineStorageLimitFactor=0.2\n");
    build(false);
    auto& manager = handler->archive().storageManager();

    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
    const std::uint64_t afterOne = manager.release(0);
    // The computer already holds more than its share.
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::ComputerLimit);
    EXPECT_TRUE(reporter.contains("Storage limit for machine reached. Can't accept more data. (pc1)"));
    EXPECT_EQ(manager.release(0), afterOne);

    const utils::MachineKey pc2{u"pc2", {}}, pc3{u"pc3", {}}, pc4{u"pc4", {}};
    EXPECT_EQ(handler->upload(UploadRoute::Plain, pc2, {}, bundle), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc3, {}, bundle),
              UploadOutcome::StorageFull);  // the whole budget is used
    EXPECT_TRUE(reporter.contains("The disk usage or memory limit reached. Can't accept more data."));
    // The plain route reserves like the others.
    EXPECT_EQ(handler->upload(UploadRoute::Plain, pc4, {}, bundle), UploadOutcome::StorageFull);
    EXPECT_EQ(stored("UnprocessedEvents"), 2u);
}

TEST_F(EventsUploadHandlerTest, AFullQueueRefusesIdleComputersOnlyAndNeverBlocks)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    queueLimit = 1;
    build(false);
    const std::string bundle = processBundle();
    // pc1's task fills the queue (the pool is not running).
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
    const utils::MachineKey idle{u"idle", {}};
    for (UploadRoute route : {UploadRoute::V2, UploadRoute::Synchronous, UploadRoute::Plain})
        EXPECT_EQ(handler->upload(route, idle, {}, bundle), UploadOutcome::QueueFull);
    EXPECT_TRUE(reporter.contains("The queue is full. Can't accept more data. (idle)"));
    // A computer with queued bundles is still admitted.
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
    EXPECT_EQ(stored("UnprocessedEvents"), 2u);
}

TEST_F(EventsUploadHandlerTest, AComputerWhoseBundlesWaitPastTheBoundIsAnswered503UntilItsCyclesCatchUp)
{
    configure("ExcludeRemovedMachinesObjects=0\nMaximumBundlesQueuedPerMachine=2\n");
    build(false);  // nothing is processed: the bundles stay waiting
    auto& manager = handler->archive().storageManager();
    const std::string bundle = processBundle();
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::WithUuid, pc, kBundleA, bundle), UploadOutcome::Stored);
    const std::uint64_t reserved = manager.release(0);
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::ComputerBehind);
    EXPECT_EQ(handler->upload(UploadRoute::WithUuid, pc, kBundleB, bundle), UploadOutcome::ComputerBehind);
    EXPECT_TRUE(reporter.contains("Processing of machine pc1 is behind. Can't accept more data now."));
    // Nothing of the refused bundles is kept or reserved.
    EXPECT_EQ(stored("UnprocessedEvents"), 2u);
    EXPECT_EQ(manager.release(0), reserved);
    // The bound is the computer's own, and the plain route is not bounded.
    const utils::MachineKey pc2{u"pc2", {}};
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc2, {}, bundle), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::Plain, pc, {}, bundle), UploadOutcome::Stored);
    // Once a cycle has taken the waiting bundles, the computer is admitted again.
    while (handler->receivedBundles().popFrontBundle(pc).bundle)
        ;
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
}

TEST_F(EventsUploadHandlerTest, TheServerAdmitsNoMoreThanProcessingStoresInTheBacklogSeconds)
{
    // No floor: the bound is only what processing has shown it stores.
    configure("ExcludeRemovedMachinesObjects=0\nUploadBacklogFloorMB=0\nUploadBacklogSeconds=10\n");
    build(false);  // nothing is processed until the test takes the bundles
    auto& manager = handler->archive().storageManager();
    const std::string bundle = processBundle();
    const utils::MachineKey pc2{u"pc2", {}};
    // An empty backlog takes one upload whatever its size; with nothing processed yet, the next waits,
    // whichever computer sends it, and the asynchronous routes answer it as a computer behind (503).
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored);
    const std::uint64_t reserved = manager.release(0);
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc2, {}, bundle), UploadOutcome::ComputerBehind);
    EXPECT_EQ(handler->upload(UploadRoute::WithUuid, pc2, kBundleA, bundle), UploadOutcome::ComputerBehind);
    EXPECT_EQ(events::uploadRefusal(UploadOutcome::ComputerBehind), utils::ErrorCode::Unavailable);
    EXPECT_TRUE(reporter.contains("Processing is behind (0 bytes a second stored). Can't accept more data from pc2"));
    EXPECT_EQ(stored("UnprocessedEvents"), 1u);
    EXPECT_EQ(manager.release(0), reserved);
    // The plain route is not bounded.
    EXPECT_EQ(handler->upload(UploadRoute::Plain, pc2, {}, bundle), UploadOutcome::Stored);

    // Processing takes the admitted bundle within a second: a bundle a second, so ten may wait.
    while (handler->receivedBundles().popFrontBundle(pc).bundle ||
           handler->receivedBundles().popFrontBundle(pc2).bundle)
        ;
    time.advanceSteady(std::chrono::seconds(1));
    int admitted = 0;
    for (int i = 0; i < 40; ++i)
        if (handler->upload(UploadRoute::V2, i % 2 == 0 ? pc : pc2, {}, bundle) == UploadOutcome::Stored)
            ++admitted;
    EXPECT_EQ(admitted, 10);
    // Without processing, what waits is not admitted again however long the agents try.
    time.advanceSteady(std::chrono::seconds(30));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(handler->upload(UploadRoute::V2, pc2, {}, bundle), UploadOutcome::ComputerBehind) << i;
}

TEST_F(EventsUploadHandlerTest, TheBacklogHoldsFiveSecondsOfTheRateStoredLatelyWhateverBurstEndedLast)
{
    // Cycles end in bursts: here two bundles are stored at once every two seconds, one a second on average.
    // By default what waits stays within five seconds of that, right after a burst as well as before one.
    configure("ExcludeRemovedMachinesObjects=0\nUploadBacklogFloorMB=0\nMaximumBundlesQueuedPerMachine=0\n");
    build(false);  // the test stores the bundles itself, by taking them off the queue
    const utils::MachineKey pc2{u"pc2", {}};
    std::uint32_t nextPid = 100;
    int waiting = 0;
    const auto admitWhatIsTaken = [&] {
        for (int i = 0; i < 100; ++i)
        {
            if (handler->upload(UploadRoute::V2, i % 2 == 0 ? pc : pc2, {}, processBundle(nextPid)) !=
                UploadOutcome::Stored)
                return;
            ++nextPid;
            ++waiting;
        }
    };
    const auto store = [&](int bundles) {
        for (int i = 0; i < bundles; ++i)
            if (handler->receivedBundles().popFrontBundle(pc).bundle ||
                handler->receivedBundles().popFrontBundle(pc2).bundle)
                --waiting;
    };
    admitWhatIsTaken();
    ASSERT_EQ(waiting, 1);
    // The first sample alone sets a high rate; after 25 s what it let in is stored and the bound is the rate's.
    int fewest = 1000;
    int most = 0;
    for (int step = 0; step < 160; ++step)
    {
        if (step % 8 == 0)
            store(2);
        time.advanceSteady(events::AdmissionBacklog::kSamplePeriod);
        admitWhatIsTaken();
        if (step >= 100)
        {
            fewest = std::min(fewest, waiting);
            most = std::max(most, waiting);
        }
    }
    EXPECT_GE(fewest, 3);
    EXPECT_LE(most, 6);
}

TEST_F(EventsUploadHandlerTest, BundlesACycleHasTakenCountAgainstTheBacklogUntilTheirRowsAreStored)
{
    configure("ExcludeRemovedMachinesObjects=0\nUploadBacklogFloorMB=0\nUploadBacklogSeconds=10\n"
              "MaximumBundlesQueuedPerMachine=0\n");
    // The writers hold the rows of the event pass until the test lets them store.
    HeldWriters gate(writers.record);
    build();
    const utils::MachineKey pc2{u"pc2", {}};
    std::uint32_t nextPid = 100;
    int admitted = 0;
    const auto upload = [&](const utils::MachineKey& computer) {
        const UploadOutcome outcome = handler->upload(UploadRoute::V2, computer, {}, processBundle(nextPid));
        if (outcome == UploadOutcome::Stored)
        {
            ++nextPid;
            ++admitted;
        }
        return outcome;
    };

    // An empty backlog takes the first upload; its cycle takes it off the queue and its writer holds its rows.
    ASSERT_EQ(upload(pc), UploadOutcome::Stored);
    ASSERT_TRUE(vqtest::eventually([&] { return gate.held() == 1; }));
    EXPECT_FALSE(handler->receivedBundles().hasBundles(pc));
    // Nothing is queued, but nothing is stored either: every other upload waits, answered as a computer behind
    // (503), however long the agents try.
    for (int i = 0; i < 3; ++i)
    {
        time.advanceSteady(std::chrono::seconds(1));
        EXPECT_EQ(upload(pc2), UploadOutcome::ComputerBehind) << i;
        EXPECT_EQ(upload(pc), UploadOutcome::ComputerBehind) << i;
    }
    EXPECT_EQ(admitted, 1);
    EXPECT_EQ(stored("UnprocessedEvents"), 1u);

    // Once the writer has stored the rows, what it stored in that time sets the bound: admitted again.
    gate.release();
    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));
    time.advanceSteady(std::chrono::seconds(1));
    EXPECT_EQ(upload(pc2), UploadOutcome::Stored);
    EXPECT_EQ(upload(pc), UploadOutcome::Stored);
    EXPECT_EQ(admitted, 3);

    // Nothing admitted is lost: every admitted bundle is stored by both passes and backed up.
    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == static_cast<std::size_t>(admitted); }))
        << logText();
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
    std::lock_guard lock(writers.record.mutex);
    std::multiset<std::string> seen(writers.record.processEvents.begin(), writers.record.processEvents.end());
    for (std::uint32_t pid = 100; pid < nextPid; ++pid)
        EXPECT_EQ(seen.count("2:" + std::to_string(pid)), 1u) << pid;
}

TEST_F(EventsUploadHandlerTest, PastHalfTheBacklogAComputerHoldingItsShareWaitsWhileOthersAreAdmitted)
{
    // Nothing is stored while the writers are held, so the bound is the floor: 1 MiB, half of it 512 KiB, and
    // with the two threads of the test's pool a computer's share is 512 KiB.
    configure("ExcludeRemovedMachinesObjects=0\nUploadBacklogFloorMB=1\nUploadBacklogSeconds=10\n"
              "MaximumBundlesQueuedPerMachine=0\n");
    HeldWriters gate(writers.record);
    build();
    // Bundles of a little over 100 KiB: one process with many file events.
    std::uint32_t nextPid = 100;
    const auto largeBundle = [&] {
        vqtest::BundleBuilder bundle;
        const std::uint32_t system32 = bundle.addPath(1, "\\Windows\\System32");
        const std::uint32_t cmd = bundle.addPath(system32, "\\cmd.exe");
        const std::uint32_t file = bundle.addPath(system32, "\\written.txt");
        const std::uint32_t pid = nextPid++;
        bundle.timestamp(kBundleTime).process(pid, cmd, kBundleTime - 5).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
        std::string bytes;
        while (bytes.size() < 100u << 10)
        {
            for (int i = 0; i < 500; ++i)
                bundle.record([file](pbEvents::Event& e) {
                    e.mutable_fileiocreate()->set_opcode(64);
                    e.mutable_fileiocreate()->set_pathid(file);
                });
            bytes = bundle.bytes();
        }
        return bytes;
    };
    const utils::MachineKey pc2{u"pc2", {}};
    int admitted = 0;
    const auto upload = [&](const utils::MachineKey& computer) {
        const UploadOutcome outcome = handler->upload(UploadRoute::V2, computer, {}, largeBundle());
        admitted += outcome == UploadOutcome::Stored ? 1 : 0;
        return outcome;
    };

    // The first bundle's cycle holds it; those that follow wait in the computer's queue.
    ASSERT_EQ(upload(pc), UploadOutcome::Stored);
    ASSERT_TRUE(vqtest::eventually([&] { return gate.held() == 1; }));
    int fromPc = 1;
    while (fromPc < 20 && upload(pc) == UploadOutcome::Stored)
        ++fromPc;
    // It was admitted past half the bound, up to its share, then refused although the backlog has room.
    EXPECT_GE(fromPc, 5);
    EXPECT_LE(fromPc, 7);
    EXPECT_TRUE(reporter.contains("already has its share of the backlog waiting"));
    // Another computer is admitted in that room, until the bound itself is reached.
    int fromPc2 = 0;
    while (fromPc2 < 20 && upload(pc2) == UploadOutcome::Stored)
        ++fromPc2;
    EXPECT_GE(fromPc2, 2);
    EXPECT_LE(fromPc + fromPc2, 11);
    EXPECT_EQ(upload(pc), UploadOutcome::ComputerBehind);

    // Nothing admitted is lost: once the writers store, every admitted bundle is stored and backed up.
    gate.release();
    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == static_cast<std::size_t>(admitted); }))
        << logText();
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
}

TEST_F(EventsUploadHandlerTest, WithoutABoundOnWaitingBundlesAComputerIsAdmittedWhateverItsQueue)
{
    configure("ExcludeRemovedMachinesObjects=0\nMaximumBundlesQueuedPerMachine=0\n");
    build(false);
    const std::string bundle = processBundle();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(handler->upload(UploadRoute::V2, pc, {}, bundle), UploadOutcome::Stored) << i;
}

TEST_F(EventsUploadHandlerTest, SynchronousRoutesAnswerAfterProcessing)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    build();
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle()), UploadOutcome::Processed);
    // The answer comes when the bundle is processed; archiving follows.
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));
    // A bundle that does not parse: 500, and it is set aside.
    EXPECT_EQ(handler->upload(UploadRoute::WithUuidSynchronous, pc, kBundleB, std::string("\x0a\xff\xff", 3)),
              UploadOutcome::ProcessingFailed);
    EXPECT_EQ(stored("CorruptedPackages"), 1u);
    EXPECT_TRUE(reporter.contains("An error occurred while parsing events data in \"first pass\""));
}

TEST_F(EventsUploadHandlerTest, ASynchronousUploadThatIsNotProcessedInTimeGets503AndStaysQueued)
{
    configure("ExcludeRemovedMachinesObjects=0\nSynchronousUploadWait=1s\n");
    build(false);
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle()), UploadOutcome::NotProcessedInTime);
    EXPECT_TRUE(handler->receivedBundles().hasBundles(pc));
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 1);
    EXPECT_TRUE(processedCount(2));
}

TEST_F(EventsUploadHandlerTest, PastTheMemoryLimitAWaitingBundleWaitsOnDiskAndIsReadBackForProcessing)
{
    // The pool runs nothing until both handlers have queued their bundles; the first handler's tasks find
    // it gone and do nothing.
    for (const bool limited : {false, true})
    {
        SCOPED_TRACE(limited ? "limit 0" : "default limit");
        handler.reset();
        appData = dir.path() / (limited ? "limited" : "default");
        configure(std::string("ExcludeRemovedMachinesObjects=0\n") + (limited ? "UploadBodiesInMemoryMB=0\n" : ""));
        build(false);
        EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(1)), UploadOutcome::Stored);
        EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(2)), UploadOutcome::Stored);
        events::MachineBundlesPool::LockedMachine machine = handler->receivedBundles().lockMachine(pc);
        ASSERT_TRUE(machine);
        ASSERT_EQ(machine->bundles.size(), 2u);
        for (const auto& entry : machine->bundles)
            EXPECT_EQ(entry.bundle->hasBody(), !limited);
    }
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 2);
    ASSERT_TRUE(processedCount(4));
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 2; }));
    std::lock_guard lock(writers.record.mutex);
    EXPECT_EQ(writers.record.processEvents, (std::vector<std::string>{"1:1", "1:2", "2:1", "2:2"}));
}

TEST_F(EventsUploadHandlerTest, BundlesStoredAfterExitAreRestoredAndProcessedByTheNextRun)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    build();
    handler->requestExit();
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(1)), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(2)), UploadOutcome::Stored);
    EXPECT_TRUE(reporter.contains("scheduleEventsUpload: Not scheduling because exit is requested"));
    pool.stop();
    handler.reset();
    EXPECT_EQ(stored("UnprocessedEvents"), 2u);
    {
        std::lock_guard lock(writers.record.mutex);
        EXPECT_TRUE(writers.record.processEvents.empty());
    }

    build();
    handler->allowScheduling();
    handler->restoreStoredBundles();
    ASSERT_TRUE(processedCount(4));
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 2; }));
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
}

TEST_F(EventsUploadHandlerTest, ADatabaseAwayInTheFirstPassKeepsTheBundleQueued)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    build(false);
    {
        std::lock_guard lock(writers.record.mutex);
        writers.record.failNext = [] {
            throw dbc::my_sql::MySQLException("MySQL server has gone away", "HY000", 2006, "");
        };
    }
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(7)), UploadOutcome::Stored);
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 1);
    ASSERT_TRUE(processedCount(2));
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));
    EXPECT_EQ(stored("CorruptedPackages"), 0u);
}

TEST_F(EventsUploadHandlerTest, AnyOtherFailureSetsTheBundleAsideAndProcessingGoesOn)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    build(false);
    {
        std::lock_guard lock(writers.record.mutex);
        writers.record.failNext = [] { throw std::logic_error("writer broke"); };
    }
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(7)), UploadOutcome::Stored);
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(8)), UploadOutcome::Stored);
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 1);
    ASSERT_TRUE(vqtest::eventually([&] { return stored("CorruptedPackages") == 1 && stored("EventsBackup") == 1; }));
    EXPECT_TRUE(reporter.contains("Processing events failed. writer broke"));
    EXPECT_FALSE(handler->receivedBundles().hasBundles(pc));
}

// The calls a cycle makes to the ledger, in order: "begin", "complete:<bundles>", "rollback", "forget:<n>",
// "stored". Like the database's, it keeps the records of the bundles of each end it stores until they are
// forgotten.
class RecordingLedger : public events::ICycleLedger
{
public:
    void beginCycle(std::int32_t) override { note("begin"); }
    void completeCycle(std::int32_t, const std::vector<std::u16string>& bundles) override
    {
        std::function<void()> fail;
        bool lands = false;
        {
            std::lock_guard lock(mutex);
            std::swap(fail, failComplete);
            lands = !fail || completeLandsBeforeFailing;
        }
        if (lands)
        {
            {
                std::lock_guard lock(mutex);
                m_recorded.insert(bundles.begin(), bundles.end());
            }
            note("complete:" + std::to_string(bundles.size()));
        }
        if (fail)
            fail();
    }
    void abandonCycle(std::int32_t) override { note("abandon"); }
    bool rollbackCycle(std::int32_t) override
    {
        std::function<void()> fail;
        {
            std::lock_guard lock(mutex);
            std::swap(fail, failRollback);
        }
        note("rollback");
        if (fail)
            fail();
        return true;
    }
    void forgetBundles(const std::vector<std::u16string>& bundles) override
    {
        {
            std::lock_guard lock(mutex);
            for (const std::u16string& name : bundles)
                m_recorded.erase(name);
        }
        note("forget:" + std::to_string(bundles.size()));
    }
    std::unordered_set<std::u16string> recover() override { return {}; }
    std::unordered_set<std::u16string> storedBundles() override
    {
        note("stored");
        std::lock_guard lock(mutex);
        return m_recorded;
    }

    std::vector<std::string> calls()
    {
        std::lock_guard lock(mutex);
        return m_calls;
    }

    std::mutex mutex;
    // Thrown by the next completeCycle, once; the end is stored first when completeLandsBeforeFailing is set.
    std::function<void()> failComplete;
    bool completeLandsBeforeFailing = false;
    // Thrown by the next rollbackCycle, once.
    std::function<void()> failRollback;

private:
    void note(std::string call)
    {
        std::lock_guard lock(mutex);
        m_calls.push_back(std::move(call));
    }
    std::vector<std::string> m_calls;
    std::unordered_set<std::u16string> m_recorded;
};

// A cycle's last flush fails as when an outage outlasts the retries, or the completion of the cycle cannot be
// recorded: nothing of it is archived, its rows are removed, and the next cycle stores its bundles.
void EventsUploadHandlerTest::failOneCycle(bool failFlush)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    auto ledger = std::make_shared<RecordingLedger>();
    EventsUploadHandler::Options options;
    options.cycleLedger = ledger;
    std::mutex archivedMutex;
    std::vector<std::size_t> archivedAtFlush;
    std::atomic<bool> failed{false};
    {
        std::lock_guard lock(writers.record.mutex);
        writers.record.onFlush = [&] {
            {
                std::lock_guard archivedLock(archivedMutex);
                archivedAtFlush.push_back(stored("EventsBackup"));
            }
            // The second flush is the last one of the cycle, after its event pass.
            if (failFlush && writers.record.flushes == 2 && !failed.exchange(true))
            {
                throw dbc::my_sql::MySQLException("Lost connection to server during query", "HY000", 2013, "");
            }
        };
    }
    if (!failFlush)
        ledger->failComplete = [] {
            throw dbc::my_sql::MySQLException("Lost connection to server during query", "HY000", 2013, "");
        };
    build(false, false, std::move(options));
    ASSERT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(1)), UploadOutcome::Stored);
    ASSERT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(2)), UploadOutcome::Stored);
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 1);

    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 2 && ledger->calls().size() == 5; }))
        << logText();
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
    EXPECT_EQ(ledger->calls(), (std::vector<std::string>{"begin", "rollback", "begin", "complete:2", "forget:2"}));
    pool.stop();
    std::lock_guard lock(writers.record.mutex);
    writers.record.onFlush = nullptr;
    // Both cycles read both bundles in both passes; the failed one archived nothing.
    EXPECT_EQ(writers.record.processEvents,
              (std::vector<std::string>{"1:1", "1:2", "2:1", "2:2", "1:1", "1:2", "2:1", "2:2"}));
    std::lock_guard archivedLock(archivedMutex);
    for (std::size_t archived : archivedAtFlush)
        EXPECT_EQ(archived, 0u);
}

TEST_F(EventsUploadHandlerTest, ACycleWhoseLastFlushFailsArchivesNothingAndItsBundlesAreStoredByTheNextCycle)
{
    failOneCycle(true);
}

TEST_F(EventsUploadHandlerTest, ACycleWhoseEndCannotBeRecordedArchivesNothingAndItsBundlesAreStoredByTheNextCycle)
{
    failOneCycle(false);
}

TEST_F(EventsUploadHandlerTest, ACycleWhoseEndLandedUnheardHasItsBundlesArchivedWithoutStoringThemAgain)
{
    // The end is stored but its answer is lost, and the database cannot be asked at once whether it
    // landed: the cycle's bundles go back to the queue, and the next cycle finds their records.
    configure("ExcludeRemovedMachinesObjects=0\n");
    auto ledger = std::make_shared<RecordingLedger>();
    ledger->completeLandsBeforeFailing = true;
    ledger->failComplete = [] {
        throw dbc::my_sql::MySQLException("Lost connection to server during query", "HY000", 2013, "");
    };
    ledger->failRollback = [] {
        throw dbc::my_sql::MySQLException("Can't connect to server on '127.0.0.1'", "HY000", 2003, "");
    };
    EventsUploadHandler::Options options;
    options.cycleLedger = ledger;
    build(false, false, std::move(options));
    ASSERT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(1)), UploadOutcome::Stored);
    ASSERT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(2)), UploadOutcome::Stored);
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 1);

    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 2 && ledger->calls().size() >= 6; }))
        << logText();
    // The cycle that archived them ends before the pool stops.
    pool.stop();
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
    EXPECT_EQ(ledger->calls(), (std::vector<std::string>{"begin", "complete:2", "rollback", "begin", "stored",
                                                         "forget:2", "complete:0"}));
    EXPECT_TRUE(reporter.contains("its 2 bundles are archived without being stored again")) << logText();
    // Each bundle was read by the first cycle only.
    std::lock_guard lock(writers.record.mutex);
    EXPECT_EQ(writers.record.processEvents, (std::vector<std::string>{"1:1", "1:2", "2:1", "2:2"}));
}

TEST_F(EventsUploadHandlerTest, ASynchronousUploadIsAnswered200OnlyOnceItsCycleIsStored)
{
    configure("ExcludeRemovedMachinesObjects=0\nSynchronousUploadWait=1s\n");
    std::atomic<bool> failing{true};
    {
        std::lock_guard lock(writers.record.mutex);
        writers.record.onFlush = [&] {
            if (failing)
                throw dbc::my_sql::MySQLException("Lost connection to server during query", "HY000", 2013, "");
        };
    }
    build();
    // Every cycle fails: no answer of success, and the bundle is neither archived nor dropped.
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(1)), UploadOutcome::NotProcessedInTime);
    EXPECT_EQ(stored("EventsBackup"), 0u);
    EXPECT_EQ(stored("CorruptedPackages"), 0u);
    EXPECT_EQ(stored("UnprocessedEvents"), 1u);
    failing = false;
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(2)), UploadOutcome::Processed);
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") >= 1; }));
    std::lock_guard lock(writers.record.mutex);
    writers.record.onFlush = nullptr;
}

TEST_F(EventsUploadHandlerTest, RowsTheDatabaseRefusesQuarantineTheCyclesBundlesForAReplay)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    auto ledger = std::make_shared<RecordingLedger>();
    EventsUploadHandler::Options options;
    options.cycleLedger = ledger;
    std::atomic<bool> refusing{true};
    {
        std::lock_guard lock(writers.record.mutex);
        writers.record.onFlush = [&] {
            if (refusing)
                throw events::StoreRefusedError("Sql error 1146. 42S02 Table 'events' doesn't exist");
        };
    }
    build(true, false, std::move(options));
    // The synchronous upload hears that its bundle was not stored.
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(1)), UploadOutcome::ProcessingFailed);
    ASSERT_TRUE(vqtest::eventually([&] { return stored("QuarantinedPackages") == 1; }));
    EXPECT_EQ(stored("EventsBackup"), 0u);
    EXPECT_EQ(stored("UnprocessedEvents"), 0u);
    EXPECT_EQ(handler->archive().quarantinedCount(), 1u);
    EXPECT_EQ(ledger->calls(), (std::vector<std::string>{"begin", "rollback"}));
    EXPECT_TRUE(reporter.contains("The database refused the events of \"pc1")) << logText();
    EXPECT_TRUE(reporter.contains("Table 'events' doesn't exist. The bundle is kept in \"QuarantinedPackages\""));
    // The computer's queue goes on: a refusal is not a failure of the queue.
    refusing = false;
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(2)), UploadOutcome::Processed);
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));

    // The operator's replay: the quarantined file back under "UnprocessedEvents", and a start.
    pool.stop();
    handler.reset();
    for (const auto& entry : fs::recursive_directory_iterator(appData / "QuarantinedPackages"))
    {
        if (!entry.is_regular_file())
            continue;
        const fs::path target =
            appData / "UnprocessedEvents" / fs::relative(entry.path(), appData / "QuarantinedPackages");
        fs::create_directories(target.parent_path());
        fs::rename(entry.path(), target);
    }
    build();
    handler->allowScheduling();
    handler->restoreStoredBundles();
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 2 && stored("UnprocessedEvents") == 0; }));
    std::lock_guard lock(writers.record.mutex);
    writers.record.onFlush = nullptr;
}

// A raw-event export that fails on its first event.
class BrokenExport : public events::IEventsConsumer
{
public:
    explicit BrokenExport(std::atomic<int>& calls) : m_calls(calls) {}
    bool consume(events::BaseEvent&) override
    {
        ++m_calls;
        throw std::runtime_error("export disk gone");
    }

private:
    std::atomic<int>& m_calls;
};

TEST_F(EventsUploadHandlerTest, AFailingRawEventExportNeverBreaksProcessing)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    std::atomic<int> calls{0};
    EventsUploadHandler::Options options;
    options.rawEventsWriter = [&calls](const utils::MachineKey&) { return std::make_unique<BrokenExport>(calls); };
    build(true, false, std::move(options));
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(5)), UploadOutcome::Processed);
    EXPECT_TRUE(processedCount(2));
    EXPECT_EQ(calls.load(), 1);  // tried once, then left alone for the run
    EXPECT_TRUE(reporter.contains("Raw events export failed"));
    EXPECT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));
    EXPECT_EQ(stored("CorruptedPackages"), 0u);
}

// A rule evaluation that records what a cycle asks of it; the first acquisitions can be made to fail.
class RecordingEvaluation : public events::IRuleEvaluationSource
{
public:
    struct Record
    {
        std::mutex mutex;
        std::vector<std::string> calls;
        int failures = 0;
        std::vector<std::int32_t> platforms;
        // The rules a cycle was narrowed to, when it was.
        std::optional<std::set<std::int32_t>> onlyRules;
    };

    explicit RecordingEvaluation(Record& record) : m_record(record) {}

    std::unique_ptr<events::ICycleRuleEvaluation> acquire() override
    {
        std::lock_guard lock(m_record.mutex);
        if (m_record.failures > 0)
        {
            --m_record.failures;
            m_record.calls.push_back("refused");
            throw std::runtime_error("RuleEvaluator couldn't be created. Pool objects in use: 1/1");
        }
        return std::make_unique<Cycle>(m_record);
    }

private:
    class Cycle : public events::ICycleRuleEvaluation
    {
    public:
        explicit Cycle(Record& record) : m_record(record) {}
        void begin(const std::shared_ptr<groups::INode>&, std::int32_t platform, events::IEventsConsumer&) override
        {
            note("begin");
            std::lock_guard lock(m_record.mutex);
            m_record.platforms.push_back(platform);
        }
        void evaluateOnly(const std::unordered_set<std::int32_t>& ruleIds) override
        {
            std::lock_guard lock(m_record.mutex);
            m_record.onlyRules.emplace(ruleIds.begin(), ruleIds.end());
        }
        void evaluateAlarms(const std::vector<events::EventPtr>&) override { note("alarms"); }
        void end() override { note("end"); }
        bool consume(events::BaseEvent&) override
        {
            note("event");
            return true;
        }

    private:
        void note(const char* what)
        {
            std::lock_guard lock(m_record.mutex);
            m_record.calls.push_back(what);
        }
        Record& m_record;
    };

    Record& m_record;
};

TEST_F(EventsUploadHandlerTest, TheServersEvaluatorSeesTheEventsAndAMissingOneLeavesTheBundleQueued)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    RecordingEvaluation::Record record;
    record.failures = 1;
    EventsUploadHandler::Options options;
    options.ruleEvaluation = std::make_shared<RecordingEvaluation>(record);
    build(false, false, std::move(options));
    EXPECT_EQ(handler->upload(UploadRoute::V2, pc, {}, processBundle(9)), UploadOutcome::Stored);
    pool.start(utils::ThreadWorkerFactory(&utils::makeThreadWorker), 1);

    ASSERT_TRUE(vqtest::eventually([&] { return stored("EventsBackup") == 1; }));
    EXPECT_EQ(stored("CorruptedPackages"), 0u);
    std::lock_guard lock(record.mutex);
    // The refused cycle read nothing; the next one evaluated the bundle's process start and end.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"refused", "begin", "event", "event", "end"}));
}

// An evaluation whose every evaluated event makes the rule 5 report an incident.
class IncidentReportingEvaluation : public events::IRuleEvaluationSource
{
public:
    std::unique_ptr<events::ICycleRuleEvaluation> acquire() override { return std::make_unique<Cycle>(); }

private:
    class Cycle : public events::ICycleRuleEvaluation
    {
    public:
        void begin(const std::shared_ptr<groups::INode>&, std::int32_t, events::IEventsConsumer& results) override
        {
            m_results = &results;
        }
        void evaluateOnly(const std::unordered_set<std::int32_t>&) override {}
        void evaluateAlarms(const std::vector<events::EventPtr>&) override {}
        void end() override {}
        bool consume(events::BaseEvent& event) override
        {
            events::TriggeredRule rule;
            rule.ruleId = 5;
            events::ReportIncidentEvent report(event.process, event.timestamp, rule);
            return m_results->consume(report);
        }

    private:
        events::IEventsConsumer* m_results = nullptr;
    };
};

// What the rule actions and the incident reactor of the cycles saw.
struct ResultsSeen
{
    std::mutex mutex;
    std::vector<std::string> actions;
    std::vector<int> reactorIncidents;
};

class RecordingResults : public events::IEventsConsumer
{
public:
    RecordingResults(ResultsSeen& seen, std::function<bool(std::int32_t)> actOn, bool reactor)
        : m_seen(seen), m_actOn(std::move(actOn)), m_reactor(reactor)
    {
    }
    ~RecordingResults() override
    {
        if (m_reactor)
        {
            std::lock_guard lock(m_seen.mutex);
            m_seen.reactorIncidents.push_back(m_incidents);
        }
    }
    bool consume(events::BaseEvent& event) override
    {
        auto* report = dynamic_cast<events::ReportIncidentEvent*>(&event);
        if (!report)
            return true;
        ++m_incidents;
        if (!m_reactor)
        {
            std::lock_guard lock(m_seen.mutex);
            m_seen.actions.push_back(
                fmt::format("rule {} {}", report->ruleId, m_actOn(report->ruleId) ? "acted" : "kept"));
        }
        return true;
    }

private:
    ResultsSeen& m_seen;
    std::function<bool(std::int32_t)> m_actOn;
    bool m_reactor;
    int m_incidents = 0;
};

TEST_F(EventsUploadHandlerTest, RuleResultsReachTheRuleActionsAndTheIncidentReactorEndsWithTheCycle)
{
    configure("ExcludeRemovedMachinesObjects=0\n");
    ResultsSeen seen;
    EventsUploadHandler::Options options;
    options.ruleEvaluation = std::make_shared<IncidentReportingEvaluation>();
    options.ruleActions = [&seen](const std::shared_ptr<groups::INode>&, events::IEventsConsumer&,
                                  std::function<bool(std::int32_t)> actOn) {
        return std::make_unique<RecordingResults>(seen, std::move(actOn), false);
    };
    options.incidentReactor = [&seen] { return std::make_unique<RecordingResults>(seen, nullptr, true); };
    build(true, false, std::move(options));
    registerComputer();

    // The agent did not evaluate the bundle: the server evaluates it and acts for every rule.
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(9)), UploadOutcome::Processed);
    {
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.actions, (std::vector<std::string>{"rule 5 acted", "rule 5 acted"}));
        // One reactor per cycle, ended with it, after both reports.
        EXPECT_EQ(seen.reactorIncidents, std::vector<int>{2});
    }

    // A bundle the agent evaluated with the current rules keeps its own results: the server takes no actions.
    vqtest::BundleBuilder bundle;
    const std::uint32_t cmd = bundle.addPath(bundle.addPath(1, "\\Windows"), "\\cmd.exe");
    bundle.evaluatedWith(0, 1, 1, 1);
    bundle.timestamp(kBundleTime).process(7, cmd, kBundleTime - 5).pid(7).record([](pbEvents::Event& e) {
        e.mutable_startprocessrecord()->set_opcode(1);
    });
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, bundle.bytes()), UploadOutcome::Processed);
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.actions.size(), 2u) << "an agent-evaluated bundle is not evaluated again";
    EXPECT_EQ(seen.reactorIncidents, (std::vector<int>{2, 0}));
}

TEST_F(EventsUploadHandlerTest, TheEvaluatorTakesTheComputersPlatformAndOutdatedBundlesOnlyTheChangedRules)
{
    // Rule families 10 (a version changed at revision 7), 20 (changed at 8) and 30 (unchanged since 2): the
    // rules are at revision 8, and since revision 5 rule 11 of family 10 and rule 20 changed; family 10 also
    // holds rule 10.
    da::ChangedRuleEngineData<da::ChangedRule> changedSince5;
    changedSince5.lastVersion = 8;
    changedSince5.changed.resize(2);
    changedSince5.changed[0].id = 11;
    changedSince5.changed[0].familyId = 10;
    changedSince5.changed[1].id = 20;
    changedSince5.changed[1].familyId = 20;
    struct Case
    {
        const char* what;
        std::optional<std::int32_t> rulesVersion;
        std::optional<std::int32_t> osFamily;
        std::int32_t platform;
        std::optional<std::set<std::int32_t>> onlyRules;
        // The revision the changed rules are read since, and the families whose rules are asked for.
        std::vector<int> changedSince;
        std::vector<std::set<int>> families;
    };
    const Case cases[] = {
        {"never evaluated, unknown machine: every rule of any platform",
         std::nullopt,
         std::nullopt,
         3,
         std::nullopt,
         {},
         {}},
        {"outdated, a Linux computer: the changed families' rules",
         5,
         2,
         2,
         std::set<std::int32_t>{10, 11, 20},
         {5},
         {{10, 20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pool.stop();
        handler.reset();
        fs::remove_all(appData);
        rulesVersions = std::make_shared<ChangedRulesSince>();
        rulesVersions->script.answer("getCurrentRulesRevision", std::int32_t{8});
        rulesVersions->script.answer("getRulesListChangedSinceVersion", changedSince5);
        storedRules = std::make_shared<RulesOfFamilies>();
        storedRules->script.answer("getAllRulesIdsFromFamilyIds", std::unordered_set<int>{10, 11, 20});
        configure("ExcludeRemovedMachinesObjects=0\nReevaluateEventsEvaluatedWithOutdatedData=1\n");
        RecordingEvaluation::Record record;
        EventsUploadHandler::Options options;
        options.ruleEvaluation = std::make_shared<RecordingEvaluation>(record);
        build(true, false, std::move(options));
        registerComputer();
        const groups::INodePtr node = groups.findByUuid(pc.uuid);
        ASSERT_TRUE(node);
        groups.machineData.erase(node->getId());
        if (c.osFamily)
        {
            da::GroupMachineInfo machine;
            machine.osFamily = *c.osFamily;
            groups.setMachineData(node->getId(), machine);
        }
        vqtest::BundleBuilder bundle;
        const std::uint32_t cmd = bundle.addPath(bundle.addPath(1, "\\Windows"), "\\cmd.exe");
        if (c.rulesVersion)
            bundle.evaluatedWith(*c.rulesVersion, 1, 1, 1);
        bundle.timestamp(kBundleTime).process(7, cmd, kBundleTime - 5).pid(7).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
        EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, bundle.bytes()), UploadOutcome::Processed);
        std::lock_guard lock(record.mutex);
        EXPECT_EQ(record.platforms, std::vector<std::int32_t>{c.platform});
        EXPECT_EQ(record.onlyRules, c.onlyRules);
        EXPECT_EQ(rulesVersions->asked(), c.changedSince);
        EXPECT_EQ(storedRules->asked(), c.families);
    }
}

TEST_F(EventsUploadHandlerTest, TheNextCycleAfterAPurgeReadsWhenThePurgeHappened)
{
    // Purge 41 ended on 2026-03-01 at 10:00 local time; 42 was skipped on 2026-03-02 at 10:00.
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 10;
    local.tm_isdst = -1;
    purgeData->add(41, 0, local);
    std::tm skipped = local;
    skipped.tm_mday = 2;
    purgeData->add(42, 2, skipped);
    configure("ExcludeRemovedMachinesObjects=0\n");
    build();
    EXPECT_FALSE(handler->lastPurgeTime()) << "no purge announced yet";
    const std::size_t askedAtStart = purgeData->askedIds().size();

    const utils::TimePoint expected =
        std::chrono::time_point_cast<utils::Ticks>(std::chrono::system_clock::from_time_t(std::mktime(&local)));

    handler->onPurgeComplete(41);
    EXPECT_FALSE(handler->lastPurgeTime()) << "read by the next cycle, not by the notification";
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(1)), UploadOutcome::Processed);
    EXPECT_EQ(handler->lastPurgeTime(), std::optional<utils::TimePoint>(expected));

    // A skipped purge did not happen: the time of the last one stays.
    handler->onPurgeComplete(42);
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(2)), UploadOutcome::Processed);
    EXPECT_EQ(handler->lastPurgeTime(), std::optional<utils::TimePoint>(expected));
    const std::vector<std::int32_t> asked = purgeData->askedIds();
    EXPECT_EQ(std::vector<std::int32_t>(asked.begin() + static_cast<std::ptrdiff_t>(askedAtStart), asked.end()),
              (std::vector<std::int32_t>{41, 42}))
        << "each announced purge is read once, by the next cycle";
}

TEST_F(EventsUploadHandlerTest, EachCompletedPurgeRunsTheAutomaticFiltersAndSurvivesTheirFailure)
{
    class CountingFilters : public events::IAutomaticEventFilters
    {
    public:
        void runAfterPurge() override
        {
            ++runs;
            if (fail)
                throw std::runtime_error("not supported value to initialize event filters!");
        }
        int runs = 0;
        bool fail = false;
    };
    configure("ExcludeRemovedMachinesObjects=0\n");
    build();
    handler->onPurgeComplete(7);  // none set: nothing to run
    auto filters = std::make_shared<CountingFilters>();
    handler->setAutomaticEventFilters(filters);
    handler->onPurgeStart();
    EXPECT_EQ(filters->runs, 0);
    handler->onPurgeComplete(8);
    EXPECT_EQ(filters->runs, 1);
    filters->fail = true;
    EXPECT_NO_THROW(handler->onPurgeComplete(9));
    EXPECT_EQ(filters->runs, 2);
}

TEST_F(EventsUploadHandlerTest, ForeignDatabaseBundlesAreDroppedOnlyWhenTheOwnIdIsKnown)
{
    struct Case
    {
        const char* what;
        bool ownIdKnown;
        const char* bundleDatabase;
        bool dropped;
    };
    const std::string ownId = kOwnDatabaseId;
    const Case cases[] = {
        {"foreign id", true, "another-database", true},
        {"own id", true, nullptr, false},
        {"no id in the bundle", true, "", false},
        {"own id unknown", false, "another-database", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pool.stop();
        handler.reset();
        fs::remove_all(appData);
        configure("ExcludeRemovedMachinesObjects=0\nDropEventsNotMatchingDatabaseId=1\n");
        build(true, !c.ownIdKnown);
        EXPECT_EQ(handler->currentDatabaseId().empty(), !c.ownIdKnown);
        const std::string database = c.bundleDatabase ? c.bundleDatabase : ownId;
        EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle(1, database)),
                  c.dropped ? UploadOutcome::ProcessingFailed : UploadOutcome::Processed);
        EXPECT_EQ(stored("CorruptedPackages"), c.dropped ? 1u : 0u);
        pool.stop();
        handler.reset();
    }
}

TEST_F(EventsUploadHandlerTest, TheMeasurementStoresRatesAndAveragesAndLogsThemWhenAsked)
{
    configure("ExcludeRemovedMachinesObjects=0\nReportPerfStats=1\n");
    build();
    const std::size_t addedAtStart = performanceData->added().size();
    EXPECT_EQ(handler->upload(UploadRoute::Synchronous, pc, {}, processBundle()), UploadOutcome::Processed);
    // The cycle reports its figures after the bundle's answer.
    ASSERT_TRUE(
        vqtest::eventually([&] { return reporter.contains("Sender Machine:, pc1, Upload Duration (s):, 0.000"); }));
    time.advance(std::chrono::seconds(10));
    handler->measureNow();

    // types 6, 7, 16, 17, 23, 9, 18 in that order; one processed bundle with two counted events.
    const auto all = performanceData->added();
    const std::vector<std::pair<da::EMeasurmentType, std::uint64_t>> added(
        all.begin() + static_cast<std::ptrdiff_t>(addedAtStart), all.end());
    std::string rows;
    for (const auto& [type, value] : added)
        rows += fmt::format("{}{}={}", rows.empty() ? "" : " ", type, value);
    EXPECT_NE(rows.find("6="), std::string::npos) << rows;
    EXPECT_EQ(rows.substr(0, rows.find(' ')), "6=0") << "events counted below one per second round to 0: " << rows;
    for (const char* type : {" 7=", " 16=0", " 17=0", " 23=", " 9=", " 18="})
        EXPECT_NE(rows.find(type), std::string::npos) << type << " in " << rows;
    EXPECT_TRUE(reporter.contains("perf_stats:db_event_rate_hz 0"));
    EXPECT_TRUE(reporter.contains("perf_stats:db_total_bundles_count 0"));
    EXPECT_TRUE(reporter.contains("perf_stats:loaded_bytes_hz 0"));

    // A second measurement at once: rates 0 and nothing left to average.
    const auto before = reporter.lines().size();
    handler->measureNow();
    EXPECT_GT(reporter.lines().size(), before);
    EXPECT_TRUE(reporter.contains("perf_stats:db_avg_event_delay 0"));
}

}  // namespace upload_handler_test
