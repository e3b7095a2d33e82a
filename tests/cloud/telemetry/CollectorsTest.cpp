#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TelemetryTestConfig.h"
#include "cloud/reputation/ICloudUtils.h"
#include "cloud/telemetry/MetricTypes.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "cloud/telemetry/TelemetryCloudCollector.h"
#include "cloud/telemetry/TelemetryDBCollector.h"
#include "cloud/telemetry/TelemetryHWCollector.h"
#include "cloud/telemetry/TelemetryStatementsStatisticsCollector.h"
#include "cloud/telemetry/TelemetryVQCollector.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreaSupplier.h"
#include "db/decorators/StatementsStatisticsCollector.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/mysql/MySQLException.h"
#include "db/statements/ESqlStatement.h"
#include "events/stored/IStoredEventsSource.h"
#include "platform/sysinfo/ISystemInfoReporter.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeProcessesData.h"
#include "support/FakePurgeData.h"
#include "support/FakeTelemetryData.h"
#include "support/RecordingTelemetry.h"

namespace telemetry
{
namespace
{

// The areas the server's usage collector reads, as fakes.
struct VqAreas
{
    TelemetryVQCollector::Data supplier()
    {
        return [this] {
            return std::tuple<std::shared_ptr<da::ITelemetryData>, std::shared_ptr<da::IConfigurationData>,
                              std::shared_ptr<da::IProcessesData>>{telemetry, configuration, processes};
        };
    }
    std::shared_ptr<vqtest::FakeTelemetryData> telemetry = std::make_shared<vqtest::FakeTelemetryData>();
    std::shared_ptr<vqtest::FakeConfigurationData> configuration = std::make_shared<vqtest::FakeConfigurationData>();
    std::shared_ptr<vqtest::FakeProcessesData> processes = std::make_shared<vqtest::FakeProcessesData>();
};

struct Fixture
{
    Fixture()
        : client(config.log, *config.configuration, dbc::EDbmsType_MySQL, [] {
              return TelemetryClientIdentification{VQApplication::Server, "M"};
          })
    {
    }
    std::string payload()
    {
        std::string all;
        for (const auto& document : client.collectPayload(false))
            all += document + "\n";
        return all;
    }
    vqtest::TelemetryTestConfig config;
    TelemetryClientTellumo client;
};

TEST(HwCollector, VersionAndMachineOrACountedError)
{
    Fixture f;
    bool known = false;
    TelemetryHWCollector collector(f.config.log, "3.2.6164.0",
                                   [&]() -> std::optional<machine_data::OperatingSystemDescription> {
                                       if (!known)
                                           return std::nullopt;
                                       return machine_data::OperatingSystemDescription{
                                           "Debian GNU/Linux 12 (bookworm)", "GenuineIntelXeon", 0x100000400ull};
                                   });
    EXPECT_STREQ(collector.name(), "TelemetryHWCollector");
    collector.collect(f.client);
    collector.collect(f.client);
    std::string payload = f.payload();
    EXPECT_NE(payload.find("\"Server/VQ_Version\": \"3.2.6164.0\""), std::string::npos);
    EXPECT_NE(payload.find("\"Server/Errors\": {\r\n\"id\": \"Error during hw telemetry collection\",\r\n\"value\": 2"),
              std::string::npos)
        << payload;

    known = true;
    f.client.clearMetrics();
    collector.collect(f.client);
    payload = f.payload();
    EXPECT_NE(payload.find("\"Server/System_Os\": \"Debian GNU/Linux 12 (bookworm)\""), std::string::npos);
    EXPECT_NE(payload.find("\"Server/System_Hw\": \"GenuineIntelXeon\""), std::string::npos);
    // The low 32 bits of the memory in MiB.
    EXPECT_NE(payload.find("\"Server/System_Memory\": 1024"), std::string::npos);
    EXPECT_EQ(payload.find("Errors"), std::string::npos);
}

class FixedReporter : public machine_data::ISystemInfoReporter
{
public:
    std::optional<std::map<std::uint32_t, std::string>> getRunningProcesses() override { return std::nullopt; }
    std::optional<double> getProcessCpuUsage(std::uint32_t) override { return std::nullopt; }
    std::optional<std::uint64_t> getProcessMemoryUsage(std::uint32_t) override { return std::nullopt; }
    machine_data::CpuInfo getCpuInfo() override { return {"VendorModel", 4}; }
    std::optional<std::uint64_t> getInstalledMemory() override { return 2048; }
    machine_data::SystemError getLastSystemError() override { return {}; }
};

TEST(HwCollector, OperatingSystemDescriptionFromOsRelease)
{
    vqtest::TempDir dir;
    std::ofstream(dir / "os-release")
        << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
    FixedReporter reporter;
    const auto description = machine_data::describeOperatingSystem(reporter, dir / "os-release");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->caption, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(description->processor, "VendorModel");
    EXPECT_EQ(description->memoryMiB, 2048u);
    EXPECT_FALSE(machine_data::describeOperatingSystem(reporter, dir / "missing"));
    EXPECT_FALSE(machine_data::queryOperatingSystemProperty(u"version", dir / "os-release"));
}

class CountingCloud : public cloudutils::ICloudUtils
{
public:
    int getCloudData(std::span<const utils::UniqueModuleIdentifier>, cloudutils::CloudDataMap&) override { return 0; }
    std::int64_t getQueriedHashesCount() override { return 17; }
};

TEST(CloudCollector, QueriedDigests)
{
    Fixture f;
    CountingCloud cloud;
    TelemetryCloudCollector collector(&cloud);
    collector.collect(f.client);
    EXPECT_NE(f.payload().find("\"Server/Cloud/Requests\": 17"), std::string::npos);
    Fixture none;
    TelemetryCloudCollector(nullptr).collect(none.client);
    EXPECT_EQ(none.client.getMetricsCount(), 0u);
}

TEST(StatementsCollector, SlowestStatementsAndTheRest)
{
    Fixture f;
    dbc::StatementsStatisticsManager statistics(utils::defaultTimeSource());
    auto recorder = statistics.getCollector(1);
    // Statements 1..30, statement n taking n seconds once; statement 30 also fails twice with one text.
    for (std::int32_t id = 1; id <= 30; ++id)
        recorder->addExecution(id, std::int64_t(id) * 10'000'000);
    recorder->addFailedExecution(30, 0, dbc::my_sql::MySQLException("Deadlock found", "40001", 1213, "UPDATE"));
    recorder->addFailedExecution(30, 0, dbc::my_sql::MySQLException("Deadlock found", "40001", 1213, "UPDATE"));

    TelemetryStatementsStatisticsCollector collector(f.config.configuration.get(), &statistics);
    collector.collect(f.client);
    const std::string payload = f.payload();
    const std::string slowest(dbc::sqlStatementName(30));
    const std::string fastestKept(dbc::sqlStatementName(6));
    const std::string dropped(dbc::sqlStatementName(5));
    EXPECT_NE(payload.find("\"id\": \"" + slowest + "\",\r\n\"value\": 3\r\n"), std::string::npos) << payload;
    EXPECT_NE(payload.find("\"id\": \"" + fastestKept + "\",\r\n\"value\": 6\r\n"), std::string::npos);
    EXPECT_EQ(payload.find("\"id\": \"" + dropped + "\""), std::string::npos);
    // Statements 1 to 5 together: 5 calls and 15 seconds.
    EXPECT_NE(payload.find("\"Database/StatementCalls\": {\r\n\"id\": \"MISC\",\r\n\"value\": 5\r\n"),
              std::string::npos);
    EXPECT_NE(payload.find("\"Database/StatementTimes\": {\r\n\"id\": \"MISC\",\r\n\"value\": 15\r\n"),
              std::string::npos);
    EXPECT_NE(payload.find("\"Database/StatementErrors\": {\r\n\"id\": \"" + slowest + "\",\r\n\"value\": 2\r\n"),
              std::string::npos);
    const auto details = payload.find("\"Database/ErrorsDetails\": {\r\n\"id\": \"");
    ASSERT_NE(details, std::string::npos);
    const std::string detailsEntry = payload.substr(details, payload.find('}', details) - details);
    EXPECT_NE(detailsEntry.find("Deadlock found"), std::string::npos) << detailsEntry;
    EXPECT_NE(detailsEntry.find("\"value\": 2"), std::string::npos) << detailsEntry;

    // The next period starts empty: one MISC entry of zeros.
    f.client.clearMetrics();
    collector.collect(f.client);
    const auto documents = f.client.collectPayload(true);
    ASSERT_EQ(documents.size(), 3u);
    for (const auto& document : documents)
    {
        EXPECT_NE(document.find("\"id\": \"MISC\",\r\n\"value\": 0\r\n"), std::string::npos) << document;
    }
}

// Stored events whose every read succeeds without a detection to describe; counts the reads.
class CountingStoredEvents : public events::IStoredEventsSource
{
public:
    bool read(const std::function<bool(da::StoredEventsAccess& events)>&) override
    {
        ++reads;
        return true;
    }

    int reads = 0;
};

// The details of recent detections are read through the stored events and reported after the notifications;
// a cloud server whose data has been migrated reports none.
TEST(VqCollector, AddsTheDetectionDetailsUnlessTheDataHasMovedToTheCloud)
{
    for (const bool migrated : {false, true})
    {
        vqtest::TelemetryTestConfig config(migrated ? "Cloud=true\nEdrDataMigrated=true\n" : "Cloud=true\n");
        VqAreas areas;
        areas.telemetry->script.answer("getVqTelemetryStatistics", std::optional<VQMetrics>(VQMetrics{}));
        CountingStoredEvents events;
        TelemetryVQCollector collector(config.log, areas.supplier(), *config.configuration, &events);
        vqtest::RecordingTelemetry client;
        collector.collect(client);
        std::vector<std::string> names;
        for (const auto& [name, value] : client.metrics)
            names.push_back(name);
        const auto details = std::find(names.begin(), names.end(), "VQ/Detections_Details");
        EXPECT_EQ(events.reads, migrated ? 0 : 1) << migrated;
        EXPECT_EQ(details != names.end(), !migrated) << migrated;
        if (!migrated)
        {
            EXPECT_EQ(std::next(details),
                      std::find(names.begin(), names.end(), "VQ/Automatic_Incidents_Per_Client_Per_24h"));
            EXPECT_EQ(std::prev(details), std::find(names.begin(), names.end(), "VQ/Notifications"));
        }
    }
}

}  // namespace
}  // namespace telemetry

namespace telemetry
{
namespace
{

TEST(DbCollector, DescribesTheDatabase)
{
    const auto server = std::make_shared<vqtest::FakeDatabaseServerData>();
    const auto figures = std::make_shared<vqtest::FakeTelemetryData>();
    const auto purges = std::make_shared<vqtest::FakePurgeData>();
    // A local MariaDB without a kept binary log.
    const std::string version = "10.11.6-MariaDB-0+deb12u1";
    figures->script.answer("getDbTelemetryInfo",
                           da::DbTelemetryInfo{version, {{"clients", 2}, {"daily_events", 3}, {"modules", 0}}});
    server->script.answer("isDbServerLocal", true);
    server->script.answer("isLocalOrMsSqlServer", true);
    server->script.answer("getDbDataSize", std::int64_t{1} << 30);
    server->script.answer("getRedoLogSize", std::int64_t{96} << 20);
    Fixture f;
    TelemetryDBCollector collector(
        f.config.log,
        [=] {
            return std::tuple<std::shared_ptr<da::IDatabaseServerData>, std::shared_ptr<da::ITelemetryData>,
                              std::shared_ptr<da::IPurgeData>>{server, figures, purges};
        },
        *f.config.configuration);
    EXPECT_STREQ(collector.name(), "TelemetryDBCollector");

    // Without yesterday's counters there are no event rates.
    collector.collect(f.client);
    std::string payload = f.payload();
    EXPECT_EQ(payload.find("BackEnd/"), std::string::npos);

    // Yesterday two computers sent 300 and 100 events, of which 150 and 50 were stored.
    figures->script.answer("getSummaryDailyEventsFromYesterday",
                           std::optional<da::DailyEventsSummary>(da::DailyEventsSummary{400, 200, 200}));
    f.client.clearMetrics();
    collector.collect(f.client);
    payload = f.payload();

    EXPECT_NE(payload.find("\"Database/Version\": \"" + version + "\""), std::string::npos) << payload;
    EXPECT_NE(payload.find("\"Database/Tables\": {\r\n\"id\": \"daily_events\","), std::string::npos);
    EXPECT_NE(payload.find("\"Database/Tables\": {\r\n\"id\": \"clients\","), std::string::npos);
    EXPECT_NE(payload.find("\"Database/Localhost\": 1"), std::string::npos);
    EXPECT_NE(payload.find("\"BackEnd/Event_Rate_Per_Server_24h\": 400"), std::string::npos);
    EXPECT_NE(payload.find("\"BackEnd/Event_Rate_Per_Client_24h\": 200"), std::string::npos);
    EXPECT_NE(payload.find("\"BackEnd/Events_Stored_Percentage\": 0.5"), std::string::npos);
    EXPECT_NE(payload.find("\"Database/Bin_Log_Enabled\": "), std::string::npos);
    EXPECT_NE(payload.find("\"Database/Inno_Log_Size\": "), std::string::npos);
    EXPECT_NE(payload.find("\"Database/EventFilters\": 0"), std::string::npos);
    EXPECT_NE(payload.find("\"Database/Tables_Size\": "), std::string::npos);
}

}  // namespace
}  // namespace telemetry
