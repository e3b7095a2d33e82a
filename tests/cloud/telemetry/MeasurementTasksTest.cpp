#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "TelemetryTestConfig.h"
#include "cloud/telemetry/CPUAndMemoryUsageMeasurmentTask.h"
#include "cloud/telemetry/MemoryAllocationsReportTask.h"
#include "cloud/telemetry/NetworkLoadMeasurmentTask.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "common/memory/AllocationCounter.h"
#include "db/access/DataAreaSupplier.h"
#include "db/mysql/MySQLException.h"
#include "platform/sysinfo/ISystemInfoReporter.h"
#include "support/FakeDatabaseServerData.h"
#include "tests/support/RealTime.h"

namespace
{

using telemetry::VQApplication;

// Processes and their figures as the test sets them; the first CPU query of a process only primes it.
struct FakeSystem
{
    std::optional<std::map<std::uint32_t, std::string>> processes;
    std::map<std::uint32_t, double> cpu;
    std::map<std::uint32_t, std::uint64_t> memory;
    std::optional<std::uint32_t> cores = 8;
    int reportersMade = 0;
};

class FakeReporter : public machine_data::ISystemInfoReporter
{
public:
    explicit FakeReporter(FakeSystem& system) : m_system(system) {}
    std::optional<std::map<std::uint32_t, std::string>> getRunningProcesses() override { return m_system.processes; }
    std::optional<double> getProcessCpuUsage(std::uint32_t id) override
    {
        if (!m_primed.insert(id).second && m_system.cpu.count(id))
            return m_system.cpu.at(id);
        return std::nullopt;
    }
    std::optional<std::uint64_t> getProcessMemoryUsage(std::uint32_t id) override
    {
        if (m_system.memory.count(id))
            return m_system.memory.at(id);
        return std::nullopt;
    }
    machine_data::CpuInfo getCpuInfo() override { return {"cpu", m_system.cores}; }
    std::optional<std::uint64_t> getInstalledMemory() override { return 1024; }
    machine_data::SystemError getLastSystemError() override { return {3, "No such process"}; }

private:
    FakeSystem& m_system;
    std::set<std::uint32_t> m_primed;
};

struct Fixture
{
    explicit Fixture(VQApplication kind = VQApplication::Server)
        : client(config.log, *config.configuration, dbc::EDbmsType_MySQL, [kind] {
              return telemetry::TelemetryClientIdentification{kind, "M"};
          })
    {
    }

    std::unique_ptr<telemetry::CPUAndMemoryUsageMeasurmentTask>
    cpuTask(da::DataAreaSupplier<da::IDatabaseServerData> databaseServer, const std::string& dbName)
    {
        return std::make_unique<telemetry::CPUAndMemoryUsageMeasurmentTask>(
            config.log, client, std::move(databaseServer), dbName,
            [this](std::uint64_t v, da::EMeasurmentType t) { stored.emplace_back(v, t); },
            [this] {
                ++system.reportersMade;
                return std::make_unique<FakeReporter>(system);
            },
            [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }, utils::TimePoint{},
            vqtest::realTime());
    }

    std::string payload() const
    {
        std::string all;
        for (const auto& document : const_cast<telemetry::TelemetryClientTellumo&>(client).collectPayload(false))
            all += document;
        return all;
    }

    vqtest::TelemetryTestConfig config;
    telemetry::TelemetryClientTellumo client;
    FakeSystem system;
    std::vector<std::pair<std::uint64_t, da::EMeasurmentType>> stored;
    std::vector<std::chrono::milliseconds> pauses;
};

using Stored = std::vector<std::pair<std::uint64_t, da::EMeasurmentType>>;

TEST(CpuAndMemoryTask, RemoteDatabaseMeasuresTheServerOnly)
{
    Fixture f;
    f.system.processes = {{{7, "mysqld"}, {10, "vqserver"}, {12, "other"}}};
    f.system.cpu = {{7, 50.0}, {10, 200.0}};
    f.system.memory = {{7, 1000}, {10, 123456789}};
    auto task = f.cpuTask({}, "mysqld");
    EXPECT_FALSE(task->isDbLocal());
    EXPECT_EQ(task->interval().count(), 600'000'000);
    task->body()();
    ASSERT_EQ(task->measuredProcesses().size(), 1u);
    EXPECT_EQ(task->measuredProcesses()[0].processId, 10u);
    // Two full processors of eight physical cores.
    EXPECT_EQ(f.stored, (Stored{{25, 0}, {123456789, 2}}));
    EXPECT_EQ(f.pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
    const std::string payload = f.payload();
    EXPECT_NE(
        payload.find(
            "\"Server/Cpu_Usage\": {\r\n\"id\": \"VqServer\",\r\n\"value\": {\r\n\"max\": 25,\r\n\"avg\": 25\r\n}"),
        std::string::npos)
        << payload;
    EXPECT_NE(payload.find("\"Server/Memory_Load\": {\r\n\"id\": \"VqServer\",\r\n\"value\": {\r\n\"max\": 123456789,"),
              std::string::npos);

    // The list holds while the process runs; every run uses a reporter of its own.
    task->body()();
    EXPECT_EQ(f.system.reportersMade, 2);
    EXPECT_EQ(f.stored.size(), 4u);
}

// A local database server whose process has the given id, as its area tells it; counts the objects made.
struct LocalDatabaseServer
{
    explicit LocalDatabaseServer(std::optional<std::uint32_t> processId)
    {
        area->script.answer("isDbServerLocal", true);
        area->script.answer("getSqlProcessId", processId);
    }

    da::DataAreaSupplier<da::IDatabaseServerData> supplier()
    {
        return [this] {
            ++created;
            return area;
        };
    }

    std::shared_ptr<vqtest::FakeDatabaseServerData> area = std::make_shared<vqtest::FakeDatabaseServerData>();
    int created = 0;
};

TEST(CpuAndMemoryTask, LocalDatabaseMeasuresTheProcessServingIt)
{
    const std::uint32_t serverPid = 4321;
    LocalDatabaseServer database(serverPid);
    Fixture f;
    f.system.processes = {{{5, "VqServer"}, {serverPid, "mariadbd"}, {serverPid + 100000, "mariadbd"}}};
    f.system.processes->erase(serverPid + 100000);
    f.system.processes->emplace(1, "MariaDBd");  // another server of the same name, listed first
    f.system.cpu = {{5, 80.0}, {serverPid, 16.0}, {1, 8.0}};
    f.system.memory = {{5, 10}, {serverPid, 20}, {1, 30}};
    auto task = f.cpuTask(database.supplier(), "mariadbd");
    ASSERT_TRUE(task->isDbLocal());
    task->body()();
    ASSERT_EQ(task->measuredProcesses().size(), 2u);
    EXPECT_EQ(task->measuredProcesses()[0].processId, 5u);
    EXPECT_EQ(task->measuredProcesses()[1].processId, serverPid);
    EXPECT_EQ(f.stored, (Stored{{10, 0}, {10, 2}, {2, 1}, {20, 3}}));
}

TEST(CpuAndMemoryTask, MissingDatabaseProcessKeepsRebuildingTheList)
{
    LocalDatabaseServer database(4321);
    Fixture f;
    f.system.processes = {{{5, "VqServer"}}};
    f.system.cpu = {{5, 8.0}};
    f.system.memory = {{5, 10}};
    auto task = f.cpuTask(database.supplier(), "mariadbd");
    const int before = database.created;
    task->body()();
    task->body()();
    // Each run asks the database for its process again, as the list stays incomplete.
    EXPECT_EQ(database.created - before, 2);
    EXPECT_EQ(database.area->script.count("getSqlProcessId"), 2u);
    EXPECT_EQ(f.stored, (Stored{{1, 0}, {10, 2}, {1, 0}, {10, 2}}));
}

TEST(CpuAndMemoryTask, AgentKindAndReporterFailures)
{
    Fixture agent(VQApplication::Agent);
    agent.system.processes = {{{3, "VqAgent"}}};
    agent.system.cpu = {{3, 16.0}};
    auto task = agent.cpuTask({}, "mysqld");
    task->body()();
    EXPECT_EQ(agent.stored, (Stored{{2, -1}}));
    EXPECT_NE(agent.payload().find("\"Agent/Cpu_Usage\""), std::string::npos);

    Fixture noList;
    auto failing = noList.cpuTask({}, "mysqld");
    failing->body()();
    EXPECT_TRUE(noList.config.log.contains("System info reporter error 3. No such process"));

    Fixture noCores;
    noCores.system.processes = {{{10, "VqServer"}}};
    noCores.system.cores.reset();
    noCores.cpuTask({}, "mysqld")->body()();
    EXPECT_TRUE(noCores.stored.empty());
    EXPECT_TRUE(noCores.config.log.contains("System info reporter error"));
}

TEST(CpuAndMemoryTask, DatabaseErrorOfTheCallbackEndsTheRun)
{
    Fixture f;
    f.system.processes = {{{10, "VqServer"}}};
    f.system.cpu = {{10, 8.0}};
    f.system.memory = {{10, 4096}};
    int calls = 0;
    telemetry::CPUAndMemoryUsageMeasurmentTask task(
        f.config.log, f.client, {}, "mysqld",
        [&](std::uint64_t, da::EMeasurmentType) {
            ++calls;
            throw dbc::my_sql::MySQLException("connection lost", "08S01", 2013, "INSERT");
        },
        [&] { return std::make_unique<FakeReporter>(f.system); }, [](std::chrono::milliseconds) {}, utils::TimePoint{},
        vqtest::realTime());
    task.body()();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(f.config.log.contains("connection lost"));
    EXPECT_EQ(f.payload().find("Memory_Load"), std::string::npos);
}

TEST(NetworkLoadTask, BytesPerSecondOfTheLastMinute)
{
    Fixture f;
    std::atomic<std::uint64_t> received{6'000'000};
    std::atomic<std::uint64_t> sent{59};
    telemetry::NetworkLoadMeasurmentTask task(
        f.config.log, f.client, {}, "mysqld",
        [&](std::uint64_t v, da::EMeasurmentType t) { f.stored.emplace_back(v, t); }, received, sent,
        utils::TimePoint{}, vqtest::realTime());
    task.body()();
    EXPECT_EQ(f.stored, (Stored{{100'000, 4}, {0, 5}}));
    EXPECT_EQ(received.load(), 0u);
    EXPECT_EQ(sent.load(), 0u);
    const std::string payload = f.payload();
    EXPECT_NE(payload.find("\"Server/Network_Load\": {\r\n\"id\": \"Inbound\",\r\n\"value\": {\r\n\"max\": 100000,"),
              std::string::npos);
    EXPECT_NE(payload.find("\"id\": \"Outbound\",\r\n\"value\": {\r\n\"max\": 0,"), std::string::npos);

    // A failing run has taken its bytes all the same.
    received = 600;
    telemetry::NetworkLoadMeasurmentTask failing(
        f.config.log, f.client, {}, "mysqld",
        [](std::uint64_t, da::EMeasurmentType) { throw dbc::my_sql::MySQLException("gone", "08S01", 2013, "INSERT"); },
        received, sent, utils::TimePoint{}, vqtest::realTime());
    failing.body()();
    EXPECT_EQ(received.load(), 0u);
    // Without a callback the values still reach the telemetry.
    telemetry::NetworkLoadMeasurmentTask quiet(f.config.log, f.client, {}, "mysqld", {}, received, sent,
                                               utils::TimePoint{}, vqtest::realTime());
    quiet.body()();
}

TEST(NetworkLoadTask, FirstRunOneMinuteAfterCreation)
{
    Fixture f;
    std::atomic<std::uint64_t> counter{0};
    const utils::TimePoint now = utils::nowTicks();
    telemetry::NetworkLoadMeasurmentTask task(f.config.log, f.client, {}, "", {}, counter, counter, now,
                                              vqtest::realTime());
    ASSERT_TRUE(task.firstRun());
    EXPECT_EQ(*task.firstRun(), now + utils::Ticks(600'000'000));
    EXPECT_STREQ(task.getName(), "NetworkLoadMeasurmentTask");
}

TEST(MemoryAllocationsReport, TextLargestFirstWithTotal)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::int64_t>> counters;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"Process", 12'288}, {"Event", 5'242'880}}, " Event: 5120 KB; Process: 12 KB; Total: 5132 KB;"},
        {{{"Small", 1023}}, " Small: 0 KB; Total: 0 KB;"},
        {{{"A", 1536}, {"B", 1536}}, " A: 1 KB; B: 1 KB; Total: 3 KB;"},
        {{{"Negative", -4096}, {"C", 2048}}, " C: 2 KB; Negative: 0 KB; Total: 2 KB;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(telemetry::MemoryAllocationsReportTask::formatReport(c.counters), c.expected);
}

struct TrackedForReport
{
};

TEST(MemoryAllocationsReport, LogsTheRegistryAtInfo)
{
    vqalloc::track::AllocationCounter::of<TrackedForReport>().add(3 * 1024);
    vqtest::TelemetryTestConfig config("MemoryAllocationsReportInterval=5m\n");
    telemetry::MemoryAllocationsReportTask task(config.log, *config.configuration, utils::TimePoint{},
                                                vqtest::realTime());
    EXPECT_EQ(task.interval().count(), 5LL * 60 * 10'000'000);
    EXPECT_STREQ(task.getName(), "MemoryAllocationsReportTask");

    config.log.setLevel(Error);
    task.task();
    EXPECT_FALSE(config.log.contains("Allocations:"));
    config.log.setLevel(Info);
    task.task();
    EXPECT_TRUE(config.log.contains("TrackedForReport: 3 KB;"));
    EXPECT_TRUE(config.log.contains("Allocations: "));
}

}  // namespace
