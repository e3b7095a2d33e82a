/*
 * Runs the connectivity task by hand against scripted answers and checks what each run leaves
 * behind: log lines, a console notification, a figure in the server statistics and a telemetry
 * metric. A result of 0 from the check is recorded as 1000 and a failure as 0. The log and the
 * notification follow changes of state, while figure and metric are written on each run. The
 * figure is stored before the metric, so an error in the first suppresses the second.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloud/reputation/RepunetMock.h"
#include "cloud/reputation/UnconfiguredCloudUtils.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "support/FakePerformanceStatsData.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingTelemetry.h"
#include "tasks/reputation/RepunetConnectivityTask.h"
#include "tests/tasks/database/AreaTaskFixture.h"

namespace
{

// Answers the connection checks from a list of codes.
class ScriptedCloud : public cloudutils::ICloudUtils
{
public:
    // Each run of the task uses up one code, so the list needs at least as many codes as the test
    // makes runs; front() on an empty deque is undefined.
    explicit ScriptedCloud(std::deque<int> codes) : m_codes(std::move(codes)) {}
    int getCloudData(std::span<const utils::UniqueModuleIdentifier>, cloudutils::CloudDataMap&) override { return 0; }
    int checkConnection() override
    {
        const int code = m_codes.front();
        m_codes.pop_front();
        return code;
    }

private:
    std::deque<int> m_codes;
};

using vqtest::RecordingTelemetry;

// Counts the reputation notifications; every other kind is of no interest here.
class CountingNotifications : public vqtest::NullNotificationHandler
{
public:
    int repunetProblems = 0;

    void onRepunetConnectivityProblem() override { ++repunetProblems; }
};

// The server statistics' figures as they are stored; refuses them as a database that is away would.
class StoredFigures : public vqtest::FakePerformanceStatsData
{
public:
    void addStat(std::uint64_t value, da::EMeasurmentType type) override
    {
        // Thrown before anything is stored, so a refused figure leaves no trace in the list.
        if (refused)
            throw dbc::DatabaseUnavailableException("the server statistics refused by the test");
        figures.emplace_back(value, type);
    }

    std::vector<std::pair<std::uint64_t, da::EMeasurmentType>> figures;
    bool refused = false;
};

class RepunetConnectivityTaskTest : public taskstest::AreaTaskTest
{
protected:
    using Figures = std::vector<std::pair<std::uint64_t, da::EMeasurmentType>>;

    // The measurement as the application stores it: a figure of the server statistics.
    tasks::RepunetConnectivityTask::MeasurementCallback storeMeasurement()
    {
        // The lambda holds its own shared pointer to the same object, so setting refused on the
        // fixture's pointer also affects a task that was built earlier.
        return [stats = stats](std::uint64_t value, std::int32_t type) { stats->addStat(value, type); };
    }

    std::vector<std::string> infoLines() const
    {
        std::vector<std::string> lines;
        // Leaves out everything below Info, so a test can demand silence without forbidding debug
        // lines.
        for (const auto& [level, text] : log.lines())
            if (level >= Info)
                lines.push_back(text);
        return lines;
    }

    std::shared_ptr<StoredFigures> stats = std::make_shared<StoredFigures>();
    RecordingTelemetry telemetry;
    CountingNotifications notifications;
};

TEST_F(RepunetConnectivityTaskTest, AnOutageIsReportedOnceAndItsEndLogged)
{
    // Connected, two failures, connected again: the second 7 must add neither a log line nor a
    // notification, and the final 0 must log the recovery.
    ScriptedCloud cloud({0, 7, 7, 0});
    tasks::RepunetConnectivityTask task(log, cloud, &telemetry, &notifications, storeMeasurement(), clock);
    EXPECT_STREQ(task.getName(), "RepunetConnectivityTask");
    EXPECT_EQ(task.interval(), utils::Ticks(600'000'000));
    // The first run is due at once and not after a full interval.
    EXPECT_EQ(task.firstRun(), clock.now());

    task.task();
    EXPECT_TRUE(infoLines().empty());
    task.task();
    EXPECT_EQ(infoLines(), std::vector<std::string>{"Can't connect to Repunet server. Vexorn error 7"});
    EXPECT_EQ(notifications.repunetProblems, 1);
    task.task();
    EXPECT_EQ(infoLines().size(), 1u);
    EXPECT_EQ(notifications.repunetProblems, 1);
    task.task();
    EXPECT_EQ(infoLines(), (std::vector<std::string>{"Can't connect to Repunet server. Vexorn error 7",
                                                     "Repunet connection restored"}));

    // One figure for each of the four runs, the repeated failure included, so the statistics show
    // how long an outage lasted.
    EXPECT_EQ(stats->figures, (Figures{{1000, 8}, {0, 8}, {0, 8}, {1000, 8}}));
    const std::vector<std::pair<std::string, long long>> expected = {{"Server/RepunetConnected", 1000},
                                                                     {"Server/RepunetConnected", 0},
                                                                     {"Server/RepunetConnected", 0},
                                                                     {"Server/RepunetConnected", 1000}};
    EXPECT_EQ(telemetry.metrics, expected);
}

TEST_F(RepunetConnectivityTaskTest, TestDoubleAlwaysAnswersAndOnlyTheMetricWithoutACallback)
{
    cloudutils::RepunetMock cloud(*configuration);
    // An empty callback is allowed: no figure is stored, but the metric is still sent on both
    // runs.
    tasks::RepunetConnectivityTask task(log, cloud, &telemetry, &notifications, {}, clock);
    task.task();
    task.task();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(stats->figures.empty());
    ASSERT_EQ(telemetry.metrics.size(), 2u);
    EXPECT_EQ(telemetry.metrics[1].second, 1000);

    // Neither telemetry nor notifications are needed to run.
    ScriptedCloud down({7});
    tasks::RepunetConnectivityTask bare(log, down, nullptr, nullptr, storeMeasurement(), clock);
    bare.task();
    // The outage counts as reported even though there was no handler to tell, so the state doesn't
    // depend on the notification.
    EXPECT_TRUE(bare.problemReported());
    EXPECT_EQ(stats->figures, (Figures{{0, 8}}));
}

// With no service named, the check says nothing and tells the console nothing (the client said once that the
// service is not configured), and the measurement still shows no connection.
TEST_F(RepunetConnectivityTaskTest, AServiceNobodyNamedIsNoConnectionProblem)
{
    cloudutils::UnconfiguredCloudUtils cloud;
    tasks::RepunetConnectivityTask task(log, cloud, &telemetry, &notifications, storeMeasurement(), clock);
    task.task();
    task.task();
    EXPECT_TRUE(infoLines().empty());
    EXPECT_FALSE(task.problemReported());
    EXPECT_EQ(notifications.repunetProblems, 0);
    // The figure is 0 as in an outage, so the statistics alone don't tell an unconfigured service
    // from one that can't be reached.
    EXPECT_EQ(stats->figures, (Figures{{0, 8}, {0, 8}}));
}

TEST_F(RepunetConnectivityTaskTest, DatabaseErrorOfTheMeasurementIsLoggedAndTheMetricSkipped)
{
    ScriptedCloud cloud({0, 0});
    tasks::RepunetConnectivityTask task(log, cloud, &telemetry, &notifications, storeMeasurement(), clock);
    stats->refused = true;
    // The callback throws out of addStat(), and the task has to catch that itself, or the
    // exception would reach its caller.
    EXPECT_NO_THROW(task.task());
    stats->refused = false;
    bool errorLogged = false;
    for (const auto& [level, text] : log.lines())
        errorLogged = errorLogged ||
                      (level == Error && text.find("the server statistics refused by the test") != std::string::npos);
    EXPECT_TRUE(errorLogged);
    EXPECT_TRUE(telemetry.metrics.empty());
    // The next run works normally, so one failed write doesn't stop the measurement. Only this run
    // appears in the figures, as the refused one isn't made up for.
    task.task();
    EXPECT_EQ(telemetry.metrics.size(), 1u);
    EXPECT_EQ(stats->figures, (Figures{{1000, 8}}));
}

}  // namespace
