// The detection statistics export as the server runs it: the database's counts read from MariaDB, sent
// through the cloud console connector to a fake cloud console over mutual TLS.
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Microservices/TovraApi/zuvi_api.pb.h"
#include "app/statistics/DatabaseDetectionStatistics.h"
#include "app/statistics/TalisoSyncDetectionStatisticsTask.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "console/connector/KorvanOrvelConnectorGrpc.h"
#include "support/FakeCloudConsole.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "tests/support/RealTime.h"
#include "web/auth/TokenGenerator.h"

namespace
{

namespace tovra = Taliso::Common::Microservices::TovraApi;

// The fake console and the connector settings are given the same two identifiers, so both sides
// agree on who is calling.
constexpr const char* kStatisticsVqUuid = "6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192";
constexpr const char* kStatisticsServerUuid = "0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5";
// Stored with the computer's row in the database and expected back as source_uuid in this same
// lower-case, dashed form.
constexpr const char* kComputerUuid = "c0000000-0000-4000-8000-000000000101";

// Returns a fixed token whatever it is asked for, so the connector can log on without any real
// token being made.
class StatisticsTokenGenerator : public web::TokenGenerator
{
public:
    std::string token(std::string_view, std::string_view) override { return "server-token"; }
};

// The fake console and the database are created once for the suite and shared by its tests. Each
// test therefore resets the console's behaviour and the rows it uses in SetUp, and builds its own
// connector.
class DetectionStatisticsExport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_console = std::make_unique<vqtest::FakeCloudConsole>(VQ_PROTOC, kStatisticsVqUuid, kStatisticsServerUuid);
        s_data = std::make_unique<vqtest::ShippedDataAccess>("detection_statistics_export");
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of their creation.
        s_data.reset();
        s_console.reset();
    }

    void SetUp() override
    {
        // Clears the failure that an earlier test may have told the shared console to answer with.
        s_console->behave("{}");
        // Rules of the three bands; today two unresolved and one resolved error and an unresolved warning,
        // yesterday a resolved information.
        s_data->query("DELETE FROM alarms; DELETE FROM rules; DELETE FROM clients_groups WHERE id <> 1;"
                      "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
                      " (101, 1, 'pc1', UNHEX(REPLACE('" +
                      std::string(kComputerUuid) +
                      "', '-', '')), 0);"
                      "INSERT INTO rules (id, family_id, xml, severity_score) VALUES (1, 1, '<r/>', 80),"
                      " (2, 2, '<r/>', 50), (3, 3, '<r/>', 10);"
                      "INSERT INTO alarms (created, client_id, rule_id, resolved, alarm_time) VALUES"
                      " (NOW(3), 101, 1, 0, UTC_DATE() + INTERVAL 1 HOUR),"
                      " (NOW(3), 101, 1, 0, UTC_DATE() + INTERVAL 2 HOUR),"
                      " (NOW(3), 101, 1, 1, UTC_DATE() + INTERVAL 3 HOUR),"
                      " (NOW(3), 101, 2, 0, UTC_DATE() + INTERVAL 4 HOUR),"
                      " (NOW(3), 101, 3, 1, UTC_DATE() - INTERVAL 1 DAY + INTERVAL 5 HOUR)");
        // The day number counts from 1970-01-01, so 1970-01-02 would be 1. It comes from the same
        // database clock as the rows, so the test's own time zone has no influence on it.
        m_today = std::stoll(s_data->query("SELECT DATEDIFF(UTC_DATE(), '1970-01-01')"));
    }

    // Builds a connector to the fake console on the local machine, at the port that the console
    // reports. The certificate authority, key and certificate come from the console as well, and
    // passing a key and certificate makes the client identify itself, as mutual TLS requires.
    std::unique_ptr<console::KorvanOrvelConnectorGrpc> connect()
    {
        console::KorvanOrvelGrpcSettings settings;
        settings.username = "server";
        settings.password = "secret";
        settings.requestTimeout = std::chrono::seconds(20);
        settings.vqServerUuid = utils::parseUuid(kStatisticsVqUuid);
        settings.serverUuid = utils::parseUuid(kStatisticsServerUuid);
        settings.channel.targetUri = "127.0.0.1:" + std::to_string(s_console->port());
        console::GrpcChannelCredentials tls;
        tls.rootCertificates = vqtest::readFile(s_console->tls().ca());
        tls.privateKey = vqtest::readFile(s_console->tls().key());
        tls.certificateChain = vqtest::readFile(s_console->tls().certificate());
        settings.channel.credentials = tls;
        return std::make_unique<console::KorvanOrvelConnectorGrpc>(
            m_log, std::move(settings), std::make_shared<StatisticsTokenGenerator>(), vqtest::realTime());
    }

    // Parses the newest recorded request of the named call back into its message type. The console
    // holds requests as protobuf text, hence TextFormat. Problems are recorded as non-fatal
    // failures, because the ASSERT macros cannot be used in a function that returns a value. The
    // caller then gets a default message and has to check the size before it indexes.
    template <typename Message>
    static Message lastOf(const std::string& name)
    {
        Message message;
        const auto calls = s_console->callsOf(name);
        if (calls.empty())
            ADD_FAILURE() << "no " << name;
        else
            EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(calls.back().request, &message));
        return message;
    }

    // Static because SetUpTestSuite and TearDownTestSuite run outside any test object.
    static inline std::unique_ptr<vqtest::FakeCloudConsole> s_console;
    static inline std::unique_ptr<vqtest::ShippedDataAccess> s_data;
    vqtest::RecordingReporter m_log{0};
    std::int64_t m_today = 0;
};

TEST_F(DetectionStatisticsExport, TheDatabasesCountsReachTheConsolePerDayAndInTotal)
{
    auto connector = connect();
    statistics::DatabaseDetectionStatisticsFactory reads(da::supplyDataArea<da::IDetectionStatisticsData>(*s_data));
    // Seven days back covers both days with alarms. The interval of one tick plays no part, since
    // the test calls run itself instead of leaving it to a scheduler.
    statistics::TalisoSyncDetectionStatisticsTask task(m_log, &reads, connector.get(), utils::Ticks(1), 7,
                                                       vqtest::realTime());
    task.run();

    const auto perDay = lastOf<tovra::PublishSentivarOverviewRequest>("PublishSentivarOverview");
    // Fatal on a mismatch, since the next two lines index the entries. One computer with alarms on
    // two days gives two entries, the older day first.
    ASSERT_EQ(perDay.overviews_size(), 2) << perDay.DebugString();
    const auto& yesterday = perDay.overviews(0);
    const auto& today = perDay.overviews(1);
    EXPECT_EQ(yesterday.source_uuid(), kComputerUuid);
    EXPECT_EQ(yesterday.day(), m_today - 1);
    EXPECT_EQ(yesterday.information_resolved(), 1);
    // One alarm yesterday, so the count of all severities is 1.
    EXPECT_EQ(yesterday.severity_count(), 1);
    // The alarm is at 05:00, yet the entry carries the start of its day.
    EXPECT_EQ(yesterday.occurred().hour(), 0) << "the day's midnight";
    EXPECT_EQ(today.source_uuid(), kComputerUuid);
    EXPECT_EQ(today.day(), m_today);
    EXPECT_EQ(today.errors_resolved(), 1);
    EXPECT_EQ(today.errors_unresolved(), 2);
    EXPECT_EQ(today.warnings_resolved(), 0);
    EXPECT_EQ(today.warnings_unresolved(), 1);
    EXPECT_EQ(today.information_resolved(), 0);
    // The sum of today's counters: 1 resolved and 2 unresolved errors plus 1 unresolved warning.
    EXPECT_EQ(today.severity_count(), 4);

    const auto totals = lastOf<tovra::PublishSentivarOverviewTotalsRequest>("PublishSentivarOverviewTotals");
    ASSERT_EQ(totals.overviews_size(), 1);
    // The totals have one entry per computer with no split by day.
    EXPECT_EQ(totals.overviews(0).source_uuid(), kComputerUuid);
    EXPECT_EQ(totals.overviews(0).errors_resolved(), 1);
    EXPECT_EQ(totals.overviews(0).errors_unresolved(), 2);
    EXPECT_EQ(totals.overviews(0).warnings_unresolved(), 1);
    EXPECT_EQ(totals.overviews(0).information_resolved(), 1);
    // Today's 4 alarms and the 1 of yesterday.
    EXPECT_EQ(totals.overviews(0).severity_count(), 5);
    EXPECT_FALSE(m_log.contains("Failed to export"));
}

TEST_F(DetectionStatisticsExport, AConsoleThatIsAwayGetsNoTotalsAndOnlyADebugLine)
{
    auto connector = connect();
    statistics::DatabaseDetectionStatisticsFactory reads(da::supplyDataArea<da::IDetectionStatisticsData>(*s_data));
    statistics::TalisoSyncDetectionStatisticsTask task(m_log, &reads, connector.get(), utils::Ticks(1), 7,
                                                       vqtest::realTime());
    // Code 14 is UNAVAILABLE in gRPC, and the log line checked below spells that name out.
    s_console->behave(R"({"PublishSentivarOverview": {"code": 14, "message": "console restarting"}})");
    // The console is shared by the suite and may already hold totals from another test, so the
    // number before the run is compared with the number after it.
    const std::size_t totalsBefore = s_console->callsOf("PublishSentivarOverviewTotals").size();
    task.run();

    // The per-day export goes first, and its failure ends the run before the totals are sent.
    EXPECT_EQ(s_console->callsOf("PublishSentivarOverviewTotals").size(), totalsBefore);
    // The connector writes to the same log as the task, so only the lines about the failed export
    // are counted.
    std::vector<std::pair<int, std::string>> failures;
    for (const auto& line : m_log.lines())
        if (line.second.find("Failed to export detection statistics") != std::string::npos)
            failures.push_back(line);
    ASSERT_EQ(failures.size(), 1u);
    // An unavailable console is a failure the connector tolerates, so the task logs it at Debug
    // and not at Error.
    EXPECT_EQ(failures[0].first, Debug);
    // A result of 0 means that the line starts with this text. What follows the status name is
    // left open.
    EXPECT_EQ(failures[0].second.rfind("TalisoSyncDetectionStatisticsTask: Failed to export detection statistics to "
                                       "OV. console restarting: UNAVAILABLE, ",
                                       0),
              0u)
        << failures[0].second;
}

}  // namespace
