/*
 * Checks the task that reads per-computer and total detection counts from the database and passes
 * them to the console connector. FakeDataAccess supplies the lists and records the number of days
 * asked for, while FakeConnector records what is exported and answers with futures that are
 * already complete or failed. Most tests call run directly; others let the task run on its own
 * thread or under a scheduler with a fake clock. The task reads both lists before it exports
 * anything, and sends the totals only after the per-computer export has succeeded.
 */
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/statistics/IDetectionStatisticsDataAccess.h"
#include "app/statistics/TalisoSyncDetectionStatisticsTask.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "db/mysql/MySQLException.h"
#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"

namespace
{

// Builds entries that differ from each other, so that a mixed-up or shortened list fails the
// comparison. device(5, 2) has a uuid ending in 5, the value 50, and days 0 and 1 counted from the
// epoch, whose first counters are 0 and 1.
taliso::DeviceDetectionStatistics device(std::uint8_t id, int days)
{
    taliso::DeviceDetectionStatistics statistics;
    statistics.deviceUuid[15] = id;
    statistics.value = id * 10;
    for (int day = 0; day < days; ++day)
        statistics.days.push_back({utils::TimePoint(utils::Ticks(day * utils::kTicksPerDay)), {day, 1, 2, 3, 4, 5}});
    return statistics;
}

// The id appears in both the uuid and the first counter, so two totals cannot be exchanged
// unnoticed.
taliso::DeviceDetectionStatisticsTotal total(std::uint8_t id)
{
    taliso::DeviceDetectionStatisticsTotal statistics;
    statistics.deviceUuid[15] = id;
    statistics.counters = {id, 0, 0, 0, 0, 1};
    return statistics;
}

// Serves as both the factory and the data access, so a test has one object to fill and to inspect.
// Nothing is copied at creation: changes to the lists apply to the next run.
class FakeDataAccess : public statistics::IDetectionStatisticsDataAccess,
                       public statistics::IDetectionStatisticsDataAccessFactory
{
public:
    std::vector<taliso::DeviceDetectionStatistics> perDevice;
    std::vector<taliso::DeviceDetectionStatisticsTotal> totals;
    bool failTotals = false;
    std::vector<int> daysAsked;

    // The caller owns and destroys what it gets here, so the fake cannot hand out itself. The
    // small forwarding object can go after the run while the recorded calls stay in the owner,
    // which has to outlive it.
    std::unique_ptr<statistics::IDetectionStatisticsDataAccess> createDataAccess() override
    {
        struct Forward : statistics::IDetectionStatisticsDataAccess
        {
            explicit Forward(FakeDataAccess& owner) : owner(owner) {}
            std::vector<taliso::DeviceDetectionStatistics> getDetectionStatisticsForEachDevice(int days) override
            {
                return owner.getDetectionStatisticsForEachDevice(days);
            }
            std::vector<taliso::DeviceDetectionStatisticsTotal> getDetectionStatisticsTotal() override
            {
                return owner.getDetectionStatisticsTotal();
            }
            FakeDataAccess& owner;
        };
        return std::make_unique<Forward>(*this);
    }
    std::vector<taliso::DeviceDetectionStatistics> getDetectionStatisticsForEachDevice(int days) override
    {
        // Keeps every request, in order, so a test can tell how many runs took place and which
        // setting each one used.
        daysAsked.push_back(days);
        return perDevice;
    }
    std::vector<taliso::DeviceDetectionStatisticsTotal> getDetectionStatisticsTotal() override
    {
        // Only the totals can fail. The per-computer list has already been read by then, which
        // lets a test check that it was not exported on its own.
        if (failTotals)
            throw dbc::my_sql::MySQLException("Table 'alarms' doesn't exist", "42S02", 1146, "SELECT totals");
        return totals;
    }
};

class FakeConnector : public console::IKorvanOrvelConnector
{
public:
    // An empty value means that the console has not said whether it supports the export, as
    // distinct from false.
    std::optional<bool> supported = true;
    bool failPerDevice = false;
    bool failTotals = false;
    // The answer that isToleratedTransientFailure gives for whatever error it is shown, which sets
    // the level the task logs at.
    bool tolerated = false;
    std::vector<std::vector<taliso::DeviceDetectionStatistics>> perDeviceCalls;
    std::vector<std::vector<taliso::DeviceDetectionStatisticsTotal>> totalCalls;

    // The start-up operations are not what the export task uses.
    void startPing(int, int) override { ADD_FAILURE() << "unexpected ping"; }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override
    {
        ADD_FAILURE() << "unexpected access rights request";
        // A default future has no shared state and cannot be waited on, but the test has already
        // been marked as failed.
        return {};
    }
    std::optional<bool> supportsExtendedUserAccessRights() override { return std::nullopt; }
    std::future<void> setGlobalPolicy(std::string) override
    {
        ADD_FAILURE() << "unexpected global policy";
        return {};
    }

    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics) override
    {
        // Recorded before the answer is made, so a failing export counts as a call too.
        perDeviceCalls.push_back(std::move(statistics));
        return answer(failPerDevice);
    }
    std::future<void>
    exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal> statistics) override
    {
        totalCalls.push_back(std::move(statistics));
        return answer(failTotals);
    }
    std::optional<bool> supportsDetectionStatistics() const override { return supported; }
    bool isToleratedTransientFailure(const console::KorvanOrvelConnectorError&) override { return tolerated; }

private:
    // Gives a future that is ready on return. The failure is stored in it and reaches the task
    // when it calls get, as an error from the network would, and not from the export call itself.
    // The shared state stays alive after the local promise is gone.
    static std::future<void> answer(bool fail)
    {
        std::promise<void> promise;
        if (fail)
            promise.set_exception(std::make_exception_ptr(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out), "deadline exceeded")));
        else
            promise.set_value();
        return promise.get_future();
    }
};

// Only the interface's own transient-failure answer.
class PlainConnector : public FakeConnector
{
public:
    bool isToleratedTransientFailure(const console::KorvanOrvelConnectorError& e) override
    {
        // The qualified name bypasses the override in FakeConnector and reaches the interface's
        // own implementation.
        return console::IKorvanOrvelConnector::isToleratedTransientFailure(e);
    }
};

class TalisoSyncDetectionStatisticsTaskTest : public ::testing::Test
{
protected:
    // Seven days is the number the tests expect in daysAsked. The interval has no effect here,
    // because run is called directly.
    TalisoSyncDetectionStatisticsTaskTest() : task(sink, &data, &connector, utils::Ticks(1), 7, vqtest::realTime())
    {
        data.perDevice = {device(5, 2), device(9, 1)};
        data.totals = {total(5), total(9)};
    }

    // The task holds on to the reporter, the data and the connector by reference or pointer, so it
    // is declared last and destroyed first.
    vqtest::RecordingReporter sink;
    FakeDataAccess data;
    FakeConnector connector;
    statistics::TalisoSyncDetectionStatisticsTask task;
};

TEST_F(TalisoSyncDetectionStatisticsTaskTest, ExportsBothListsAsRead)
{
    task.run();
    // One entry shows that the database was asked once and with the configured number of days.
    EXPECT_EQ(data.daysAsked, std::vector<int>{7});
    ASSERT_EQ(connector.perDeviceCalls.size(), 1u);
    EXPECT_EQ(connector.perDeviceCalls[0], data.perDevice);
    ASSERT_EQ(connector.totalCalls.size(), 1u);
    EXPECT_EQ(connector.totalCalls[0], data.totals);
    EXPECT_STREQ(task.getName(), "TalisoSyncDetectionStatisticsTask");

    // Nothing to report still tells the console so.
    data.perDevice.clear();
    data.totals.clear();
    // The second run of the same task has two empty lists to send. Both calls are still made, so
    // the sizes below go from 1 to 2.
    task.run();
    ASSERT_EQ(connector.perDeviceCalls.size(), 2u);
    EXPECT_TRUE(connector.perDeviceCalls[1].empty());
    EXPECT_EQ(connector.totalCalls.size(), 2u);
}

TEST_F(TalisoSyncDetectionStatisticsTaskTest, DatabaseErrorEndsTheRunBeforeAnyExport)
{
    // The second of the two reads fails. That no per-computer export is seen either shows that
    // both reads come before the first export.
    data.failTotals = true;
    task.run();
    EXPECT_TRUE(connector.perDeviceCalls.empty());
    EXPECT_TRUE(connector.totalCalls.empty());
    // A database error is logged once, at Error. The connector is not asked about it, since it
    // judges only its own errors.
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].first, Error);
    EXPECT_TRUE(sink.contains("Table 'alarms' doesn't exist")) << sink.lines()[0].second;
}

TEST_F(TalisoSyncDetectionStatisticsTaskTest, ExportFailuresAreLoggedAtTheLevelTheConnectorChooses)
{
    struct Case
    {
        bool failPerDevice;
        bool failTotals;
        bool tolerated;
        // The number of totals exports expected: 0 when the per-computer export failed first, 1
        // when the totals export itself failed.
        std::size_t totalCalls;
        int level;
    };
    const Case cases[] = {
        {true, false, false, 0, Error},  // the totals are not sent after a failed per-computer export
        {true, false, true, 0, Debug},
        {false, true, false, 1, Error},
        {false, true, true, 1, Debug},
    };
    for (const auto& c : cases)
    {
        // A connector, log and task of its own for each case, so the counts start from zero. The
        // shared data may be reused because the task only reads it.
        FakeConnector failing;
        failing.failPerDevice = c.failPerDevice;
        failing.failTotals = c.failTotals;
        failing.tolerated = c.tolerated;
        vqtest::RecordingReporter log;
        statistics::TalisoSyncDetectionStatisticsTask failingTask(log, &data, &failing, utils::Ticks(1), 10,
                                                                  vqtest::realTime());
        failingTask.run();
        EXPECT_EQ(failing.perDeviceCalls.size(), 1u);
        EXPECT_EQ(failing.totalCalls.size(), c.totalCalls);
        // One failure gives one line, whichever of the two exports it came from.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].first, c.level);
        // Built from an error with the same code and text as the fake's, because what() can
        // contain the system's wording for timed_out, which differs between platforms.
        const std::string expected =
            "TalisoSyncDetectionStatisticsTask: Failed to export detection statistics to OV. " +
            std::string(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out), "deadline exceeded")
                    .what());
        EXPECT_EQ(log.lines()[0].second, expected);
    }

    // A connector without its own check logs every failure at Error.
    PlainConnector plain;
    // The first case again, now with the interface's default judgement in place of a scripted one.
    plain.failPerDevice = true;
    vqtest::RecordingReporter log;
    statistics::TalisoSyncDetectionStatisticsTask plainTask(log, &data, &plain, utils::Ticks(1), 10,
                                                            vqtest::realTime());
    plainTask.run();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, Error);
}

TEST_F(TalisoSyncDetectionStatisticsTaskTest, RunsOnItsOwnThreadThroughThePeriodicTask)
{
    {
        statistics::TalisoSyncDetectionStatisticsTask threaded(sink, &data, &connector, utils::Ticks(1), 3,
                                                               vqtest::realTime());
        // Starts the run on another thread. The closing brace is the point of synchronisation: the
        // destructor waits for the run, so the vectors can be read afterwards without a lock.
        threaded.startExecution(threaded.body(), true);
    }  // the task waits for its run before it goes
    // Just the 3 of the local task, as the fixture's own task with 7 days is never run here.
    EXPECT_EQ(data.daysAsked, std::vector<int>{3});
    EXPECT_EQ(connector.totalCalls.size(), 1u);
}

// Goes through the reasons for making no task and then checks that interval and days come from the
// settings or their defaults.
TEST(TalisoSyncDetectionStatisticsTaskCreation, OnlyWhenTheConsoleSupportsIt)
{
    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations((dir / "data").string(), (dir / "VqServer").string());
    // The section and keys that the task reads. The interval is written with a unit, so 2m has to
    // arrive as 120 seconds.
    configtest::writeFile(dir / "VqServer.ini", "[AlarmDetectionStats]\nInterval=2m\nDaysBack=4\n");
    utils::ConfigurationManager configured(DummyIReporting::instance(), dir / "VqServer.ini",
                                           utils::ConfigurationManager::Role::Server, nullptr, std::nullopt,
                                           &environment, &locations);
    FakeDataAccess data;
    FakeConnector connector;
    vqtest::RecordingReporter sink;

    // Without a connector there is nobody to send to, so no task is made.
    EXPECT_EQ(statistics::TalisoSyncDetectionStatisticsTask::createIfSupported(sink, configured, &data, nullptr,
                                                                               vqtest::realTime()),
              nullptr);
    // Not knowing is treated like a refusal: only a definite true creates the task.
    connector.supported = std::nullopt;
    EXPECT_EQ(statistics::TalisoSyncDetectionStatisticsTask::createIfSupported(sink, configured, &data, &connector,
                                                                               vqtest::realTime()),
              nullptr);
    connector.supported = false;
    EXPECT_EQ(statistics::TalisoSyncDetectionStatisticsTask::createIfSupported(sink, configured, &data, &connector,
                                                                               vqtest::realTime()),
              nullptr);

    connector.supported = true;
    auto task = statistics::TalisoSyncDetectionStatisticsTask::createIfSupported(sink, configured, &data, &connector,
                                                                                 vqtest::realTime());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->interval(), utils::Ticks(120 * utils::kTicksPerSecond));
    // The number of days has no accessor used here, so a run shows it through what the data access
    // is asked for.
    task->run();
    EXPECT_EQ(data.daysAsked, std::vector<int>{4});

    // With no section at all the defaults apply, which are an interval of 36,000,000,000 ticks and
    // 10 days back.
    configtest::writeFile(dir / "Empty.ini", "");
    utils::ConfigurationManager defaults(DummyIReporting::instance(), dir / "Empty.ini",
                                         utils::ConfigurationManager::Role::Server, nullptr, std::nullopt, &environment,
                                         &locations);
    auto defaulted = statistics::TalisoSyncDetectionStatisticsTask::createIfSupported(sink, defaults, &data, &connector,
                                                                                      vqtest::realTime());
    ASSERT_NE(defaulted, nullptr);
    EXPECT_EQ(defaulted->interval(), utils::Ticks(36'000'000'000));
    defaulted->run();
    // The list still holds the 4 from the first task, hence the last entry.
    EXPECT_EQ(data.daysAsked.back(), 10);
}

// On a scheduler the first run comes at once and the next a whole interval later: a first run set at the epoch
// would be followed by every run due since 1970, back to back.
TEST(TalisoSyncDetectionStatisticsTaskScheduling, TheFirstRunIsDueWhenAddedAndTheNextAfterTheInterval)
{
    // A fixed time far from the epoch, which makes a first run wrongly set at the epoch show up as
    // a long row of overdue runs.
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(std::int64_t{1'797'451'200} * utils::kTicksPerSecond))};
    vqtest::RecordingReporter sink;
    FakeDataAccess data;
    FakeConnector connector;
    // Declared after the data and the connector, so the scheduler and the task it owns are
    // destroyed before the objects the task points to.
    utils::PeriodicScheduler scheduler(sink, clock);
    scheduler.addTask(std::make_unique<statistics::TalisoSyncDetectionStatisticsTask>(
        sink, &data, &connector, utils::Ticks(3600 * utils::kTicksPerSecond), 7, vqtest::realTime()));
    // The scheduler's next wait has to be the full interval: 3600 seconds are 3,600,000
    // milliseconds. Reaching it means that the first run has been dispatched and nothing else is
    // due.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(3'600'000)));
    // The run has a thread of its own and may still be busy when the scheduler is already waiting,
    // so the test gives it time to finish before it counts.
    EXPECT_TRUE(vqtest::eventually([&] {
        utils::PeriodicTask* task = scheduler.findTask(statistics::TalisoSyncDetectionStatisticsTask::kName);
        return task != nullptr && !task->isRunning();
    }));
    // Runs made up since the epoch would each add a call, so exactly one shows that there were
    // none.
    EXPECT_EQ(connector.perDeviceCalls.size(), 1u);
}

}  // namespace
