// The usage collector over fakes of the areas it reads: how it reports the figures it is given, and its
// answers to figures it cannot read (what it then reports, and that it says why). What the figures are made
// of is checked against the database under tests/db; the detection details, read through the stored events,
// in CollectorsTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "TelemetryTestConfig.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "cloud/telemetry/TelemetryVQCollector.h"
#include "db/access/VQMetrics.h"
#include "db/statements/ESqlStatement.h"
#include "events/stored/IStoredEventsSource.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeProcessesData.h"
#include "support/FakeTelemetryData.h"
#include "support/RecordingTelemetry.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace vq_collector_areas_test
{

// A source of stored events that cannot be read.
class UnreadableStoredEvents : public events::IStoredEventsSource
{
public:
    bool read(const std::function<bool(da::StoredEventsAccess& events)>&) override
    {
        ++reads;
        return false;
    }

    int reads = 0;
};

class VqCollectorAreas : public ::testing::Test
{
protected:
    telemetry::TelemetryVQCollector collector(events::IStoredEventsSource* events)
    {
        return telemetry::TelemetryVQCollector(
            config.log, [this] { return std::make_tuple(figures, filters, processes); }, *config.configuration, events);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& [name, value] : client.metrics)
            found.push_back(name);
        return found;
    }

    vqtest::TelemetryTestConfig config;
    std::shared_ptr<vqtest::FakeTelemetryData> figures = std::make_shared<vqtest::FakeTelemetryData>();
    std::shared_ptr<vqtest::FakeConfigurationData> filters = std::make_shared<vqtest::FakeConfigurationData>();
    std::shared_ptr<vqtest::FakeProcessesData> processes = std::make_shared<vqtest::FakeProcessesData>();
    UnreadableStoredEvents events;
    vqtest::RecordingTelemetry client;
};

TEST_F(VqCollectorAreas, FiguresThatCannotBeReadAddNothingAndReadNoEvents)
{
    figures->script.answer("getVqTelemetryStatistics", std::optional<telemetry::VQMetrics>{});
    collector(&events).collect(client);
    EXPECT_TRUE(client.metrics.empty());
    EXPECT_EQ(events.reads, 0);
    EXPECT_TRUE(config.log.contains("TelemetryVQCollector: the database figures could not be read"));
}

TEST_F(VqCollectorAreas, DetailsThatCannotBeReadLeaveOutOnlyTheDetails)
{
    telemetry::VQMetrics metrics;
    metrics.clients = 4;
    figures->script.answer("getVqTelemetryStatistics", std::optional<telemetry::VQMetrics>{metrics});
    collector(&events).collect(client);
    const std::vector<std::string> reported = names();
    EXPECT_EQ(events.reads, 1);
    EXPECT_EQ(std::find(reported.begin(), reported.end(), "VQ/Detections_Details"), reported.end());
    // The figures before the details and the one after them are all there.
    EXPECT_NE(std::find(reported.begin(), reported.end(), "VQ/Clients"), reported.end());
    EXPECT_NE(std::find(reported.begin(), reported.end(), "VQ/Notifications"), reported.end());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), "VQ/Automatic_Incidents_Per_Client_Per_24h");
    EXPECT_TRUE(config.log.contains("TelemetryVQCollector: the detection details could not be read"));
}

TEST_F(VqCollectorAreas, DescribesHowTheProductIsUsed)
{
    telemetry::TelemetryClientTellumo tellumo(config.log, *config.configuration, dbc::EDbmsType_MySQL, [] {
        return telemetry::TelemetryClientIdentification{telemetry::VQApplication::Server, "M"};
    });
    const auto payload = [&tellumo] {
        std::string all;
        for (const auto& document : tellumo.collectPayload(false))
            all += document + "\n";
        return all;
    };
    // One client with two blocked executables of threat severity today, one of them resolved; a purge
    // failure accepted and a deprecated database version resolved automatically.
    telemetry::VQMetrics metrics;
    metrics.clients = 1;
    metrics.detections = 2;
    metrics.resolvedDetections = 1;
    metrics.detectionsPerClientPerDay = 2;
    metrics.eventsAndProcessesStorageDays = 14;
    metrics.detectionsByType[2] = 2;
    metrics.detectionsBySeverity[3] = 2;
    metrics.notifications[3][1] = 1;
    metrics.notifications[13][6] = 1;
    figures->script.answer("getVqTelemetryStatistics", std::optional<telemetry::VQMetrics>{metrics});
    auto usage = collector(nullptr);
    EXPECT_STREQ(usage.name(), "TelemetryVQCollector");
    usage.collect(tellumo);
    const std::string reported = payload();
    for (const char* expected :
         {"\"VQ/Clients\": 1", "\"VQ/Detections\": 2", "\"VQ/Resolved_Detections\": 0.5",
          "\"VQ/Detections_Per_Client_24h\": 2", "\"VQ/Events_And_Processes_Storage_Days\": 14",
          "\"VQ/Filter_Processes_Without_Events\": 0", "\"VQ/Notifications\": 2",
          "\"VQ/Automatic_Incidents_Per_Client_Per_24h\": ", "\"VQ/Detections_By_Type\"", "\"BlockedExe\"",
          "\"VQ/Detections_By_Severity\"", "\"Threat\"", "\"VQ/Notifications_By_Status_PurgeFailed\"", "\"Accepted\"",
          "\"VQ/Notifications_By_Status_DeprecatedDatabaseVersion\"", "\"AutoResolved\""})
        EXPECT_NE(reported.find(expected), std::string::npos) << expected << "\n" << reported;
    EXPECT_EQ(figures->script.count("getVqTelemetryStatistics"), 1u);

    // Figures the area could not read (one the record has no place for among them): nothing is reported
    // rather than a wrong picture.
    figures->script.answer("getVqTelemetryStatistics", std::optional<telemetry::VQMetrics>{});
    tellumo.clearMetrics();
    usage.collect(tellumo);
    EXPECT_EQ(payload().find("VQ/"), std::string::npos);
}

}  // namespace vq_collector_areas_test
