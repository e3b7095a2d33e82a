/*
 * Checks the estimate of the disk space the database will need and the task that compares it with
 * the present size and the free space of the data volume. The first tests run on a real test
 * database, where rows in config and daily_events supply the statistics and settings() supplies
 * the factors. Later tests replace the data areas with scripted fakes, which gives them SQL Server
 * behaviour and byte-exact sizes. The task takes its volume reading as a function, so the tests
 * decide how much room it sees and record which directory it asks for. Results are read from the
 * log and from the recorded notifications.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "db/EDbmsType.h"
#include "db/access/DataAreas.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "tasks/database/DBCheckRequiredDiskSizeTask.h"
#include "tasks/database/DiskSizeEstimate.h"
#include "tasks/database/IDbNotifications.h"
#include "tests/support/FakeDatabaseServerData.h"
#include "tests/support/FakePurgeData.h"
#include "tests/tasks/database/AreaTaskFixture.h"
#include "tests/tasks/database/RecordingNotifications.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using taskstest::RecordingNotifications;

class DiskSize : public taskstest::TaskTest
{
protected:
    // Two endpoints with 43,200,000 stored events each, today: 86,400,000 daily events.
    void storedEvents(std::int64_t perEndpoint, int days)
    {
        // This only inserts, so a test that calls it again has to delete the earlier rows first,
        // as the run test does in its loop.
        query("INSERT INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '" + std::to_string(days) +
              "'); INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES (1, UTC_DATE(), 0, " +
              std::to_string(perEndpoint) + "), (2, UTC_DATE(), 0, " + std::to_string(perEndpoint) + ")");
    }

    // What the estimate adds to the tables: temporary data, redo log and binary logs, as the server has them.
    double logsAndTemporaryGiB(tasks::DiskSizeEstimate& estimate, const da::DataAreas& data)
    {
        // Subtracting this from the full estimate leaves the tables' part alone, which the tests
        // can state as a fixed number. An unknown temporary size counts as 0.
        return tasks::bytesToGiB(data.area<da::IDatabaseServerData>()->getDbTempDataSize().value_or(0)) +
               tasks::bytesToGiB(data.area<da::IDatabaseServerData>()->getRedoLogSize()) +
               estimate.binLogsEstimateGiB();
    }

    // A figure the task logged, in GiB: the number that follows the start of its line.
    double loggedGiB(const std::string& start)
    {
        // The first matching line wins, so the log must be cleared between runs whose figures are
        // compared. std::stod stops at the first character that is not part of the number, which
        // leaves out the unit. If nothing matches, the test is marked failed and NaN is returned,
        // so later less-than and greater-than checks fail too.
        for (const auto& [level, text] : log.lines())
            if (text.rfind(start, 0) == 0)
                return std::stod(text.substr(start.size()));
        ADD_FAILURE() << "no line starts with \"" << start << "\"";
        return std::nan("");
    }

    RecordingNotifications notifications;
};

// 86,400,000 events a day are 1,000 a second, and at a factor of 0.035 that makes 35 GiB a day, so
// 30 days give 1,050 GiB. The filter setting then scales this figure.
TEST_F(DiskSize, TablesPartFollowsStoragePeriodDailyEventsAndFilters)
{
    storedEvents(43'200'000, 30);
    struct Case
    {
        const char* filters;
        double tablesGiB;
    };
    // Against the unfiltered 1,050 GiB, the shares are 0.2 for filter 3, 0.6 for 1, 0.4 for 2 and
    // 0.2 for -1.
    const Case cases[] = {{"0", 1050.0}, {"3", 210.0}, {"1", 630.0}, {"2", 420.0}, {"-1", 210.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filters);
        settings(std::string("[Server]\nfilterOutDatabaseEvents=") + c.filters + "\n");
        auto data = factory.create();
        const auto [server, storage] = data.areas<da::IDatabaseServerData, da::IPurgeData>();
        const auto stats = storage->getEventsStoredStats(false);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->dailyEvents, 86'400'000);
        EXPECT_EQ(stats->storageDays, 30);
        // The boolean selects the default factor: false gives 0.035 here, while true gives 0.039
        // in the next test.
        tasks::DiskSizeEstimate estimate(*server, *storage, *configuration, false,
                                         tasks::DiskSizeEstimate::readEventFilters(*configuration));
        EXPECT_DOUBLE_EQ(estimate.xFactor(), 0.035);
        EXPECT_NEAR(estimate.requiredSizeGiB(*stats) - logsAndTemporaryGiB(estimate, data), c.tablesGiB, 1e-6);
    }
}

TEST_F(DiskSize, FactorsComeFromTheSettingsAndBadFilterValuesAreRefused)
{
    storedEvents(43'200'000, 30);
    // The factor 0.07 doubles the unfiltered tables to 2,100 GiB. AllEventsFilter replaces the
    // share that filter 3 has by default, so 0.5 applies instead of 0.2 and 1,050 GiB remain.
    settings("[DiskSizeEstimate]\nXFactor=0.07\nAllEventsFilter=0.5\n[Server]\nfilterOutDatabaseEvents=3\n");
    auto data = factory.create();
    const auto [server, storage] = data.areas<da::IDatabaseServerData, da::IPurgeData>();
    tasks::DiskSizeEstimate estimate(*server, *storage, *configuration, false,
                                     tasks::DiskSizeEstimate::readEventFilters(*configuration));
    const auto stats = data.area<da::IPurgeData>()->getEventsStoredStats(false);
    ASSERT_TRUE(stats);
    EXPECT_NEAR(estimate.requiredSizeGiB(*stats) - logsAndTemporaryGiB(estimate, data), 2100.0 * 0.5, 1e-6);
    // A configured XFactor wins over the default that the boolean would select.
    EXPECT_DOUBLE_EQ(tasks::DiskSizeEstimate(*data.area<da::IDatabaseServerData>(), *data.area<da::IPurgeData>(),
                                             *configuration, true, 0)
                         .xFactor(),
                     0.07);
    // Emptying the settings removes the configured factor, so the same construction now falls back
    // to its default.
    settings("");
    EXPECT_DOUBLE_EQ(tasks::DiskSizeEstimate(*data.area<da::IDatabaseServerData>(), *data.area<da::IPurgeData>(),
                                             *configuration, true, 0)
                         .xFactor(),
                     0.039)
        << "SQL Server's default";

    // The value -1 is accepted in the test above, so -2 lies just below the accepted values.
    for (const char* bad : {"32768", "-2"})
    {
        settings(std::string("[Server]\nfilterOutDatabaseEvents=") + bad + "\n");
        EXPECT_THROW(tasks::DiskSizeEstimate::readEventFilters(*configuration), std::runtime_error) << bad;
        tasks::DBCheckRequiredDiskSizeTask task(log,
                                                da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory),
                                                *configuration, &notifications, clock);
        // The bad setting does not stop the task from being constructed; the error appears when it
        // runs and passes through task() to the caller. An unreadable volume, tested further down,
        // is logged instead.
        EXPECT_THROW(task.task(), std::runtime_error) << "the run ends with the error";
    }
}

TEST_F(DiskSize, RunWithoutStatisticsSaysSoAndStops)
{
    // Neither a storage period nor any daily events have been inserted, so the statistics are
    // missing altogether. The next test sets the periods and gets a different message.
    tasks::DBCheckRequiredDiskSizeTask task(log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory),
                                            *configuration, &notifications, clock);
    EXPECT_EQ(task.interval(), utils::Ticks(utils::kTicksPerHour));
    // The first run is due at once, not after a full interval.
    EXPECT_EQ(task.firstRun(), clock.now());
    task.task();
    EXPECT_TRUE(log.contains("Cannot get crucial data to estimate required DB size"));
    EXPECT_FALSE(log.contains("Estimate of required complete DB size"));
    EXPECT_TRUE(notifications.tooLarge.empty());
}

// A new installation: its storage periods are set, and no agent has sent events yet. That is said once per run,
// below the error level, and nothing is estimated.
TEST_F(DiskSize, ANewInstallationWithoutEventsIsNoError)
{
    query("INSERT INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '30'), "
          "('alarmsAndModulesStorageDays', '90')");
    tasks::DBCheckRequiredDiskSizeTask task(log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory),
                                            *configuration, &notifications, clock);
    task.task();
    const auto lines = log.lines();
    // The exact count matters: a second line, such as an additional error, would fail the test.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Info);
    EXPECT_EQ(lines[0].second,
              "No events are stored yet: the required DB size is estimated once agents have sent some");
    EXPECT_TRUE(notifications.tooLarge.empty());
}

TEST_F(DiskSize, RunLogsBothSizesAndNotifiesOnlyWhenTheVolumeLacksTheGrowth)
{
    // This overrides the interval of one hour that the task has without the setting.
    settings("[Server]\nDBCheckRequiredDiskSizeInterval=2h\n");
    const std::optional<da::DbDirectoryPaths> local =
        factory.create().area<da::IDatabaseServerData>()->getLocalDbTempDirPath();
    ASSERT_TRUE(local) << "the test database runs on this machine";
    const da::DbDirectoryPaths& paths = *local;
    // Each entry stands in for the free-space reading: the real one, none at all, and the largest
    // possible value. The last two fix the outcome for a large estimate whatever disk the test
    // runs on.
    const std::pair<const char*, tasks::DBCheckRequiredDiskSizeTask::VolumeSpace> volumes[] = {
        {"the volume's own reading",
         [](const std::filesystem::path& directory) { return std::filesystem::space(directory).available; }},
        {"a full volume", [](const std::filesystem::path&) { return std::uintmax_t{0}; }},
        {"a volume with room for anything",
         [](const std::filesystem::path&) { return std::numeric_limits<std::uintmax_t>::max(); }},
    };
    // 30 days of 86.4 million events need about a terabyte; 2 events a day need next to nothing.
    for (const std::int64_t perEndpoint : {std::int64_t{43'200'000}, std::int64_t{1}})
    {
        // Without this the second round would add its rows to those of the first.
        query("DELETE FROM daily_events; DELETE FROM config WHERE name = 'eventsAndProcessesStorageDays'");
        storedEvents(perEndpoint, 30);
        for (const auto& [volume, readVolume] : volumes)
        {
            SCOPED_TRACE(std::to_string(perEndpoint) + " events, " + volume);
            // Both records are emptied for each volume, because loggedGiB returns the first
            // matching line and the notification count must belong to this run alone.
            notifications.tooLarge.clear();
            log.clear();
            std::vector<std::pair<std::filesystem::path, std::uintmax_t>> readings;
            // The wrapper keeps the very value handed to the task. Free space can change at any
            // moment, so a second reading by the test might differ from the one the task compared.
            tasks::DBCheckRequiredDiskSizeTask task(
                log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory), *configuration,
                &notifications, clock, [&](const std::filesystem::path& directory) {
                    readings.emplace_back(directory, readVolume(directory));
                    return readings.back().second;
                });
            EXPECT_EQ(task.interval(), utils::Ticks(2 * utils::kTicksPerHour));
            task.task();
            EXPECT_TRUE(
                log.contains("(avg endpoints: 2, max endpoints: 2, daily events: " + std::to_string(2 * perEndpoint) +
                             ", avg per endpoint: " + std::to_string(perEndpoint) +
                             ") storage days: 30, X factor: 0.035, bing_logs: "));
            // The present size is that of the whole database server, which other tests change meanwhile: only
            // the task's own readings, as it logs them, tell what it compared.
            const double required = loggedGiB("Estimate of required complete DB size: ");
            const double present = loggedGiB("Current complete local DB size: ");
            // With two events a day the estimate stays below the present size, so there is no
            // growth to make room for and the remaining checks do not apply.
            if (perEndpoint == 1)
            {
                EXPECT_LT(required, present) << "an estimate below the present size";
                EXPECT_TRUE(readings.empty()) << "nothing grows: the volume is not read";
                EXPECT_TRUE(notifications.tooLarge.empty());
                continue;
            }
            ASSERT_GT(required, present);
            ASSERT_EQ(readings.size(), 1u);
            EXPECT_EQ(readings[0].first, paths.datadir);
            // Each logged figure is rounded to a hundredth of a GiB.
            const double missing = (required - present) * tasks::kBytesPerGiB;
            const double rounding = 0.01 * tasks::kBytesPerGiB;
            const auto available = static_cast<double>(readings[0].second);
            // The growth is known only to within the rounding of the log. If the free space were
            // that close to it, the logged figures could not tell whether a notification was due.
            ASSERT_GT(std::abs(missing - available), rounding) << "the volume's free space is the growth itself";
            // The full volume reads 0, which is less than any growth, so exactly one notification
            // is expected; the largest value leads to none.
            ASSERT_EQ(notifications.tooLarge.size(), missing > available ? 1u : 0u);
            if (missing > available)
            {
                EXPECT_EQ(notifications.tooLarge[0].first, paths.datadir);
                EXPECT_NEAR(static_cast<double>(notifications.tooLarge[0].second), missing, rounding);
            }
        }
    }
}

// A filesystem_error from the volume reading is caught inside the run: task() returns normally,
// and without a reading no shortage is reported.
TEST_F(DiskSize, AVolumeThatCannotBeReadIsLoggedAndRaisesNothing)
{
    storedEvents(43'200'000, 30);
    tasks::DBCheckRequiredDiskSizeTask task(
        log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory), *configuration, &notifications,
        clock, [](const std::filesystem::path& directory) -> std::uintmax_t {
            throw std::filesystem::filesystem_error("cannot read", directory,
                                                    std::make_error_code(std::errc::io_error));
        });
    task.task();
    EXPECT_TRUE(log.contains("Cannot obtain database size"));
    EXPECT_TRUE(notifications.tooLarge.empty());
}

// A database server that grows its files in steps and keeps its transaction log for days: SQL Server's
// shape, which the test database cannot take.
class SteppedServer : public vqtest::FakeDatabaseServerData
{
public:
    // The base method is called for the script, whose count of getGrowthStep the test compares at
    // the end; its result is dropped in favour of the field. Any table other than events fails the
    // test.
    std::optional<std::uint32_t> getGrowthStep(std::string_view table) override
    {
        EXPECT_EQ(table, "events");
        FakeDatabaseServerData::getGrowthStep(table);
        return growthStepMiB;
    }
    da::TransactionLogSettings getTransactionLogSettings() override
    {
        FakeDatabaseServerData::getTransactionLogSettings();
        return {logKept, retentionDays};
    }

    // Both an empty value and 0 mean that the tables' size is not rounded.
    std::optional<std::uint32_t> growthStepMiB;
    // When this is empty, the estimate falls back to the present size of the logs.
    std::optional<std::int32_t> retentionDays;
    // While this is false the retention is ignored, even if it is set.
    bool logKept = false;
};

// Takes the estimate through combinations of growth step and log retention. One estimate object
// serves all of them, so it must ask the server again on each call and not keep earlier answers.
TEST(DiskSizeEstimateShapes, TablesRiseToTheNextGrowthUnitAndKeptTransactionLogsCountByTheirRetention)
{
    vqtest::TempDir folder{"vq-disk-size"};
    vqtest::RecordingReporter reporting;
    std::ofstream(folder.path() / "VqServer.ini") << "";
    const utils::ConfigurationManager configuration(reporting, folder.path() / "VqServer.ini",
                                                    utils::ConfigurationManager::Role::Server);
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    da::StoredEventsStats stats;
    stats.dailyEvents = 86'400'000;
    stats.storageDays = 30;

    SteppedServer server;
    // The growth step is consulted for this server kind; the end of the test switches to MySQL to
    // show the difference.
    server.script.answer("getDbmsType", dbc::EDbmsType_MicrosoftSQL);
    server.script.answer("getDbTempDataSize", std::optional<std::int64_t>(static_cast<std::int64_t>(2 * kGiB)));
    server.script.answer("getRedoLogSize", static_cast<std::int64_t>(1 * kGiB));
    server.script.answer("getBinLogsSize", static_cast<std::int64_t>(3 * kGiB));
    vqtest::FakePurgeData storage;
    storage.script.answer("getEventsStoredStats", std::optional<da::StoredEventsStats>(stats));
    tasks::DiskSizeEstimate estimate(server, storage, configuration, true, 0);
    ASSERT_DOUBLE_EQ(estimate.xFactor(), 0.039);

    // Tables: 30 days of 86,400,000 events at 0.039 give 1,170 GiB; the unit is 30 days of 1 GiB.
    struct Case
    {
        std::optional<std::uint32_t> growthStepMiB;
        std::optional<std::int32_t> retentionDays;
        bool logKept;
        double tablesGiB;
        double binLogsGiB;
    };
    // The tables take 39 GiB a day, and each retained day of log counts as half of that: 19.5 GiB
    // for one day and 136.5 GiB for seven. With a step of 1,024 MiB the unit is 30 GiB, so 1,170
    // is exactly 39 units and still rises to 40.
    const Case cases[] = {
        {1024, 7, true, 1200.0, 136.5},  // a whole unit above, even from a unit's edge; 7 days of log
        {2048, 7, true, 1200.0, 136.5},  // units of 60 GiB: 1,170 rises to 1,200
        {std::nullopt, 7, true, 1170.0, 136.5},
        {0, std::nullopt, true, 1170.0, 3.0},  // no unit to round to; retention unknown: the present logs
        {1024, 1, true, 1200.0, 19.5},
        {1024, 1, false, 1200.0, 3.0},  // no log kept
    };
    for (const Case& c : cases)
    {
        // The 99 and -1 only mark absent values in the trace text; the server gets the empty
        // optionals.
        SCOPED_TRACE(testing::Message() << c.growthStepMiB.value_or(99) << " MiB, " << c.retentionDays.value_or(-1)
                                        << " days");
        server.growthStepMiB = c.growthStepMiB;
        server.retentionDays = c.retentionDays;
        server.logKept = c.logKept;
        EXPECT_NEAR(estimate.binLogsEstimateGiB(), c.binLogsGiB, 1e-6);
        // The total is temporary data, tables, redo log and binary logs. For the first case that
        // is 2 + 1,200 + 1 + 136.5 = 1,339.5 GiB.
        EXPECT_NEAR(estimate.requiredSizeGiB(stats), 2.0 + c.tablesGiB + 1.0 + c.binLogsGiB, 1e-6);
    }
    // Another server kind never asks for a growth step.
    server.script.answer("getDbmsType", dbc::EDbmsType_MySQL);
    // The cases above have already asked for the step, so the count is taken here and must not
    // have moved after the next estimate.
    const auto asked = server.script.count("getGrowthStep");
    server.growthStepMiB = 1024;
    // The tables stay at 1,170 GiB although a step is set. The logs count as 3 GiB because the
    // last case left logKept false.
    EXPECT_NEAR(estimate.requiredSizeGiB(stats), 2.0 + 1170.0 + 1.0 + 3.0, 1e-6);
    EXPECT_EQ(server.script.count("getGrowthStep"), asked);
}

// The task over the server and purge areas' fakes: 30 days of 86,400,000 daily events need 1,050 GiB of
// tables on a database server that has no logs and no temporary data, whose present size the test sets.
class DiskSizeOverAreas : public taskstest::AreaTaskTest
{
protected:
    static constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

    // Sets up a local server with 50 GiB in use. Against an estimate of 1,050 GiB that leaves a
    // growth of exactly 1,000 GiB, and tests override single answers after this has run.
    void SetUp() override
    {
        AreaTaskTest::SetUp();
        da::StoredEventsStats stats;
        stats.dailyEvents = 86'400'000;
        stats.storageDays = 30;
        storage->script.answer("getEventsStoredStats", std::optional<da::StoredEventsStats>(stats));
        server->script.answer("getDatabaseTotalSize", std::int64_t{50 * kGiB});
        server->script.answer("isDbServerLocal", true);
        server->script.answer("getLocalDbTempDirPath",
                              std::optional<da::DbDirectoryPaths>(da::DbDirectoryPaths{"/db/tmp", "/db/data"}));
    }

    // Builds a task that gets the same two fakes whenever it asks for its areas, so answers
    // changed later still reach it. Both functions capture this, so the task must not outlive the
    // fixture. Each volume reading is noted in readings before the given function is called.
    tasks::DBCheckRequiredDiskSizeTask makeTask(tasks::DBCheckRequiredDiskSizeTask::VolumeSpace volume)
    {
        return tasks::DBCheckRequiredDiskSizeTask(
            log,
            [this] {
                return std::tuple<std::shared_ptr<da::IDatabaseServerData>, std::shared_ptr<da::IPurgeData>>{server,
                                                                                                             storage};
            },
            *configuration, &notifications, clock,
            [this, volume](const std::filesystem::path& directory) {
                readings.push_back(directory);
                return volume(directory);
            });
    }

    // Ownership is shared because the task's supplier hands out shared pointers to the fakes.
    std::shared_ptr<vqtest::FakeDatabaseServerData> server = std::make_shared<vqtest::FakeDatabaseServerData>();
    std::shared_ptr<vqtest::FakePurgeData> storage = std::make_shared<vqtest::FakePurgeData>();
    RecordingNotifications notifications;
    // This grows with each reading of any task the fixture makes, so a test that runs several
    // tasks clears it in between.
    std::vector<std::filesystem::path> readings;
};

// The growth is the estimate less the present size, to the byte, and it is raised only when the data
// directory's volume has less room than that.
TEST_F(DiskSizeOverAreas, TheMissingBytesAreTheEstimateLessThePresentSize)
{
    constexpr std::uint64_t missing = 1000 * kGiB;
    // Room equal to the growth is enough: only the volume that is one byte short raises a
    // notification.
    const std::pair<std::uintmax_t, bool> volumes[] = {{missing - 1, true}, {missing, false}, {missing + 1, false}};
    for (const auto& [room, raised] : volumes)
    {
        SCOPED_TRACE(room);
        notifications.tooLarge.clear();
        readings.clear();
        tasks::DBCheckRequiredDiskSizeTask task =
            makeTask([room = room](const std::filesystem::path&) { return room; });
        task.task();
        // The whole list is compared, so one run reads the volume exactly once, and for the data
        // directory, not the temporary one.
        EXPECT_EQ(readings, std::vector<std::filesystem::path>{"/db/data"});
        if (raised)
        {
            ASSERT_EQ(notifications.tooLarge.size(), 1u);
            EXPECT_EQ(notifications.tooLarge[0].first, "/db/data");
            EXPECT_EQ(notifications.tooLarge[0].second, missing);
        }
        else
            EXPECT_TRUE(notifications.tooLarge.empty());
    }
    // The log is not cleared between the three runs, so these lines may come from any of them.
    EXPECT_TRUE(log.contains("Estimate of required complete DB size: 1050.00 GiB"));
    EXPECT_TRUE(log.contains("Current complete local DB size: 50.00 GiB"));
}

// A database server on another machine has no volume here to read: only the sizes are logged.
TEST_F(DiskSizeOverAreas, ARemoteServersVolumeIsNeverRead)
{
    // A remote server is described by two answers, and both have to change: there are no local
    // paths, and the server is not local.
    server->script.answer("getLocalDbTempDirPath", std::optional<da::DbDirectoryPaths>());
    server->script.answer("isDbServerLocal", false);
    // The volume would report no room at all, so if it were consulted the 1,000 GiB of growth
    // would raise a notification.
    tasks::DBCheckRequiredDiskSizeTask task = makeTask([](const std::filesystem::path&) { return std::uintmax_t{0}; });
    task.task();
    EXPECT_TRUE(readings.empty());
    EXPECT_TRUE(notifications.tooLarge.empty());
    EXPECT_TRUE(log.contains("Current complete remote DB size: 50.00 GiB"));
}

}  // namespace
