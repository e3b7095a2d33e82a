/*
 * Runs the purge task against a test database and checks what it reports: log lines, metrics,
 * notifications, listener calls and the row in purge_stats. The listeners and two collaborator
 * callbacks write into one shared list, which makes the order of start, groups, targets and end
 * visible. Statements in the catalogue are replaced to bring about odd partition intervals and SQL
 * errors. Failures, a purge already running and a migration each have their own expected set of
 * reports. The settings are read in a separate test that needs no database.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/mysql/DriverImpl.h"
#include "eventwriter/delayed/IDelayedRowsWriter.h"
#include "tasks/database/DbPurgeTask.h"
#include "tasks/database/IPurgeMetrics.h"
#include "tests/support/RealTime.h"
#include "tests/tasks/database/RecordingNotifications.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

// Keeps the names of durations and texts in one list, so their order across both kinds can be
// checked; texts are also kept as name=value.
struct RecordingMetrics : tasks::IPurgeMetrics
{
    void addDurationMetric(const std::string& name, double seconds) override
    {
        names.push_back(name);
        durations.push_back(seconds);
    }
    void addTextMetric(const std::string& name, const std::string& value) override
    {
        names.push_back(name);
        texts.push_back(name + "=" + value);
    }
    std::vector<std::string> names;
    std::vector<double> durations;
    std::vector<std::string> texts;
};

// Writes its name with each call into a list shared with the other listener, so the order between
// the two shows. The list is held by reference and must outlive the listener.
struct RecordingListener : dbc::DbPurgeListener
{
    explicit RecordingListener(std::vector<std::string>& calls, std::string name) : calls(calls), name(std::move(name))
    {
    }
    void onPurgeStart() override { calls.push_back(name + " start"); }
    void onPurgeComplete(std::int32_t id) override { calls.push_back(name + " end " + std::to_string(id)); }
    std::vector<std::string>& calls;
    std::string name;
};

// Counts the flushes of delayed rows; a successful purge is expected to make one.
struct FlushCounter : eventwriter::IDelayedRowsWriter
{
    void complete() override { ++completions; }
    void setCompletedPeriodically(bool) override {}
    int completions = 0;
};

class Purge : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        query("DROP TABLE IF EXISTS purge_ev; CREATE TABLE purge_ev (id INT, at DATETIME);"
              "INSERT INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '3')");
        collaborators.verifyGroups = [this] { calls.push_back("groups"); };
        // The flag is read when the task calls, not when it is built, so a test can still set it
        // after make().
        collaborators.reloadTargets = [this] {
            calls.push_back("targets");
            return targetsReloaded;
        };
        collaborators.notifications = &notifications;
        collaborators.statusWriter = &statusWriter;
        collaborators.metrics = &metrics;
    }

    // Attaches first before second, and the tests expect them to be called in that order.
    std::unique_ptr<tasks::DbPurgeTask> make()
    {
        // The day is the age at which rule matches expire; the two hours are the local time after
        // midnight at which the task is scheduled.
        auto task = std::make_unique<tasks::DbPurgeTask>(
            log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory), collaborators,
            utils::Ticks(utils::kTicksPerDay), utils::Ticks(2 * utils::kTicksPerHour), clock);
        task->addPurgeListener(first);
        task->addPurgeListener(second);
        return task;
    }

    // The database chooses the id, so tests read it back to build the listener calls they expect.
    std::int32_t latestPurge() { return std::stoi(query("SELECT MAX(purge_id) FROM purge_stats")); }

    // Declared before the listeners that refer to it, so it is built before them and destroyed
    // after them.
    std::vector<std::string> calls;
    bool targetsReloaded = true;
    taskstest::RecordingNotifications notifications;
    FlushCounter statusWriter;
    RecordingMetrics metrics;
    tasks::DbPurgeTask::Collaborators collaborators;
    // The fixture keeps the listeners alive. The task does not own them, so resetting a pointer
    // here makes that listener expire.
    std::shared_ptr<RecordingListener> first = std::make_shared<RecordingListener>(calls, "first");
    std::shared_ptr<RecordingListener> second = std::make_shared<RecordingListener>(calls, "second");
};

TEST_F(Purge, IntervalFromTheDatabaseAndFirstRunAtTheScheduleTime)
{
    auto task = make();
    EXPECT_EQ(task->interval(), utils::Ticks(utils::kTicksPerDay));
    EXPECT_TRUE(log.contains("Partition interval is 24h (total: 86400s)"));
    EXPECT_FALSE(log.contains("not multiply of 24 hours"));

    // Local midnight of the fake day plus two hours, by whole days until it lies ahead.
    const std::time_t nowSeconds = clock.now().time_since_epoch().count() / utils::kTicksPerSecond;
    std::tm fields{};
    ::localtime_r(&nowSeconds, &fields);
    // Two o'clock on the local day of the fake clock, matching the two hours given in make().
    fields.tm_hour = 2;
    fields.tm_min = 0;
    fields.tm_sec = 0;
    // -1 lets mktime find out whether daylight saving time applies on that day.
    fields.tm_isdst = -1;
    std::time_t expected = ::mktime(&fields);
    // With a local time of UTC, 02:00 has passed at 10:00, so one day is added and the first run
    // falls on 2026-12-17 02:00.
    while (expected < nowSeconds)
        expected += 86400;
    EXPECT_EQ(task->firstRun(), utils::TimePoint(utils::Ticks(expected * utils::kTicksPerSecond)));
}

TEST_F(Purge, OddOrMissingPartitionIntervals)
{
    // 129600 seconds are 36 hours: not whole days, yet the task takes the value and only warns.
    catalogue->replace(dbc::sqlStatement<"PARTITION_INTERVAL_QUERY">(), "SELECT 129600");
    EXPECT_EQ(make()->interval(), utils::Ticks(36 * utils::kTicksPerHour));
    EXPECT_TRUE(log.contains("The partition interval is not multiply of 24 hours."));

    // WHERE FALSE gives a result without rows, which stands for a missing setting.
    catalogue->replace(dbc::sqlStatement<"PARTITION_INTERVAL_QUERY">(), "SELECT 86400 FROM DUAL WHERE FALSE");
    try
    {
        make();
        FAIL() << "built without a partition interval";
    }
    catch (const std::runtime_error& e)
    {
        // rfind from position 0 can match only at the very start, so this checks the beginning of
        // the message and leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read partition interval settings from database", 0), 0u);
    }
}

TEST_F(Purge, ASuccessfulPurgeTellsEveryoneInOrder)
{
    auto task = make();
    task->purge(false);
    const auto id = latestPurge();
    // Both listeners hear the start before groups and targets are handled, and the end only
    // afterwards, with the id recorded in purge_stats.
    EXPECT_EQ(calls, (std::vector<std::string>{"first start", "second start", "groups", "targets",
                                               "first end " + std::to_string(id), "second end " + std::to_string(id)}));
    EXPECT_EQ(query("SELECT status FROM purge_stats"), "0\n");
    EXPECT_EQ(statusWriter.completions, 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM debug_table WHERE category = '0' AND message LIKE 'Korvan Sentivar v%'"),
              "1\n");
    EXPECT_TRUE(log.contains("Database cleanup starting..."));
    EXPECT_TRUE(log.contains("Database cleanup executed successfully"));
    EXPECT_EQ(metrics.texts, std::vector<std::string>{"Database/Purge_Status=success"});
    // The duration is reported ahead of the status.
    EXPECT_EQ(metrics.names.front(), "Database/Purge_Duration");
    EXPECT_TRUE(notifications.purges.empty());
}

TEST_F(Purge, SandboxSubmissionsWhoseLockEndedGoWithThePurge)
{
    // The data access stamps the purge with the wall clock, so the locks lie far on either side of it.
    query("DELETE FROM sandvault_submissions;"
          "INSERT INTO sandvault_submissions (hash_key, expires) VALUES (UNHEX(REPEAT('11', 32)), '2020-01-01'),"
          "(UNHEX(REPEAT('22', 32)), '2099-01-01'), (UNHEX(REPEAT('33', 32)), UTC_TIMESTAMP() - INTERVAL 1 SECOND)");
    make()->purge(false);
    // Each key repeats one byte 32 times, so the first byte tells the rows apart. Row 11 expired
    // in 2020 and row 33 a second before it was inserted; row 22 lasts until 2099.
    EXPECT_EQ(query("SELECT HEX(LEFT(hash_key, 1)) FROM sandvault_submissions"), "22\n");
    EXPECT_TRUE(log.contains("Database cleanup executed successfully"));
}

TEST_F(Purge, RuleMatchesAndThresholdStatesOlderThanTheExpiryGoWithThePurge)
{
    // The fake clock stands at 2026-12-16 10:00 UTC and matches expire after a day: the cut-off is
    // 2026-12-15 10:00. Times of matches and ranges are 100 ns ticks since 1970.
    const std::int64_t cutOff = kStart - utils::kTicksPerDay;
    // Builds one row as SQL text from an offset to the cut-off: -1 is a second too old, 0 lies
    // exactly on it.
    const auto match = [&](int id, int kind, std::int64_t secondsAfterCutOff) {
        return fmt::format("({}, {}, 5, 10, {}, 100)", id, kind, cutOff + secondsAfterCutOff * utils::kTicksPerSecond);
    };
    // A state's age is the newest hit it covers: the end of its range.
    const auto state = [&](int id, int kind, std::int64_t endSecondsAfterCutOff) {
        // The range begins two hours before the cut-off in each state, so a cleanup that went by
        // the start would also delete state 2, which ends 60 seconds after the cut-off.
        return fmt::format("({}, {}, 6, 7, UNHEX(REPEAT('00', 20)), 100, 600, {}, {})", id, kind,
                           cutOff - 7200 * utils::kTicksPerSecond,
                           cutOff + endSecondsAfterCutOff * utils::kTicksPerSecond);
    };
    // The result must be the same wherever incidents are kept. The rows are written anew in each
    // round, because the purge of the first has deleted some.
    for (const bool inCloud : {false, true})
    {
        SCOPED_TRACE(inCloud ? "incidents in the cloud" : "incidents here");
        // Set before make(), which hands the collaborators to the task.
        collaborators.incidentsInCloud = [inCloud] { return inCloud; };
        query("DELETE FROM vqr_matches; DELETE FROM vqr_rule_eval_states;"
              "INSERT INTO vqr_matches (id, match_kind, rule_id, alarm_id, match_time, client_id) VALUES " +
              fmt::format("{}, {}, {}, {}", match(1, 1, -1), match(2, 2, -3600), match(3, 1, 0), match(4, 2, 3600)) +
              "; INSERT INTO vqr_rule_eval_states (id, kind, rule_id, incident_id, aggregate_hash, client_id, "
              "time_span, range_start, range_end) VALUES " +
              fmt::format("{}, {}, {}", state(1, 2, -1), state(2, 2, 60), state(3, 1, -60)));
        make()->purge(false);
        EXPECT_TRUE(log.contains("Database cleanup executed successfully"));
        // Matches 1 and 2 are a second and an hour too old, and go whatever their kind. Match 3
        // lies exactly on the cut-off and stays.
        EXPECT_EQ(query("SELECT id FROM vqr_matches ORDER BY id"), "3\n4\n");
        // State 1 ends a second before the cut-off and goes. State 3 ends a minute before it but
        // is of kind 1, so it stays.
        EXPECT_EQ(query("SELECT id FROM vqr_rule_eval_states ORDER BY id"), "2\n3\n")
            << "only threshold states are cleaned";
    }
}

TEST_F(Purge, AnotherPurgeRunningIsNoFailure)
{
    auto task = make();
    EXPECT_FALSE(task->isPurgeRunning());
    dbc::my_sql::DriverImpl driver;
    // A separate connection, because MySQL ties a named lock to the session that took it. It has
    // to stay open until the end of the test, since closing it would release the lock.
    auto other = driver.createConnection(database->settings(), log, vqtest::realTime());
    other->createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT GET_LOCK(fn_partitions_lock_name(), 0)"));
    EXPECT_TRUE(task->isPurgeRunning());

    task->purge(false);
    const auto id = latestPurge();
    EXPECT_TRUE(log.contains("Database cleanup couldn't be started - another cleanup is already running"));
    // The skipped purge still reports its duration, gets a row in purge_stats and tells the
    // listeners its end.
    EXPECT_EQ(metrics.names, std::vector<std::string>{"Database/Purge_Duration"}) << "no status for a skipped purge";
    EXPECT_TRUE(notifications.purges.empty());
    EXPECT_EQ(calls.back(), "second end " + std::to_string(id));
}

TEST_F(Purge, AFailedPurgeReportsTheDatabasesLastErrors)
{
    // A registered table that does not exist makes the rotation fail inside the database, which
    // notes it in debug_table; the task sees a failed status and not an SQL error.
    query("INSERT INTO partitioned_tables (table_name, partition_column) VALUES ('purge_missing', 'at')");
    // Written before the purge, so it has to stand ahead of the rotation's own message in the
    // reported error.
    query("INSERT INTO debug_table (time, category, message) VALUES (UTC_TIMESTAMP(3), 'x', 'older line')");
    auto task = make();
    targetsReloaded = false;
    task->purge(false);
    // Removed before the checks, one of which is fatal, so the bad entry does not stay behind when
    // a check ends the test.
    query("DELETE FROM partitioned_tables");
    const auto id = latestPurge();
    EXPECT_TRUE(log.contains("Database cleanup failed - check database log for more info"));
    EXPECT_TRUE(log.contains("Could not reload targets for rules or exclusions after database cleanup"));
    EXPECT_EQ(notifications.purges, std::vector<std::int32_t>{id});
    // Fatal, since both texts are indexed below.
    ASSERT_EQ(metrics.texts.size(), 2u);
    EXPECT_EQ(metrics.texts[0], "Database/Purge_Status=failure");
    // The three latest debug lines, oldest first.
    const std::string error = metrics.texts[1];
    EXPECT_EQ(error.rfind("Database/Purge_Error=", 0), 0u);
    const auto older = error.find("older line");
    const auto failed = error.find("Partition rotation failed");
    EXPECT_NE(older, std::string::npos) << error;
    EXPECT_NE(failed, std::string::npos) << error;
    EXPECT_LT(older, failed) << error;
    EXPECT_EQ(calls.back(), "second end " + std::to_string(id));
}

TEST_F(Purge, ADatabaseErrorIsAFailureAndTheListenersStillHearTheEnd)
{
    // Calling a procedure that does not exist raises an SQL error in the task itself, unlike a
    // failure the rotation notes on its own.
    catalogue->replace(dbc::sqlStatement<"PROC_ROTATE_EVENT_QUERY">(), "CALL no_such_rotation(?, ?, ?, ?, ?, ?)");
    auto task = make();
    first.reset();  // an expired listener is passed over
    task->purge(true);
    const auto id = latestPurge();
    EXPECT_TRUE(log.contains("Database cleanup failed on the following Sql error"));
    ASSERT_EQ(metrics.texts.size(), 2u);
    EXPECT_EQ(metrics.texts[0], "Database/Purge_Status=failure");
    EXPECT_NE(metrics.texts[1].find("no_such_rotation"), std::string::npos) << metrics.texts[1];
    // The two texts and one duration; asking for purge(true) adds no further figure when the purge
    // fails.
    EXPECT_EQ(metrics.names.size(), 3u) << "no single-partition figure";
    EXPECT_EQ(notifications.purges, std::vector<std::int32_t>{id});
    // Groups and targets are still handled after the error, and the end still carries the id of
    // the recorded purge.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"second start", "groups", "targets", "second end " + std::to_string(id)}));
}

TEST_F(Purge, NothingButTheLogsAndTheDebugTableDuringAMigration)
{
    settings("[Database]\nMigration=true\n");
    auto task = make();
    // The task gets no configuration when it is built, so the migration setting reaches it through
    // this listener, which has to be added before purge() is called.
    configuration->addListener(task->getListener());
    task->purge(false);
    EXPECT_TRUE(log.contains("Task DbPurgeTask is skipped due to database migration process"));
    EXPECT_TRUE(log.contains("Database cleanup skipped due to migration process"));
    EXPECT_EQ(query("SELECT message FROM debug_table WHERE category = '0'"),
              "Skip database cleanup due to migration process\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(metrics.names.empty());
    // No purge is recorded, so there is no id that listeners could be told; latestPurge() cannot
    // be used here.
    EXPECT_EQ(query("SELECT COUNT(*) FROM purge_stats"), "0\n");
}

TEST(PurgeSettings, PurgeOffAndScheduleTimeFallBackToTheOldSection)
{
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    const auto read = [&](const std::string& ini) {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before the manager below is built. Opening it empties the file, so nothing is left
        // from the previous case.
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                  utils::ConfigurationManager::Role::Server);
        return std::pair{tasks::DbPurgeTask::isPurgeOff(configuration),
                         tasks::DbPurgeTask::readScheduleTime(configuration)};
    };
    // With nothing set the purge is on and the schedule time is 24 hours.
    EXPECT_EQ(read(""), std::pair(false, utils::Ticks(24 * utils::kTicksPerHour)));
    EXPECT_EQ(read("[MySql]\nDBPurgeOff=true\nDBScheduleLocalTime=3h\n"),
              std::pair(true, utils::Ticks(3 * utils::kTicksPerHour)));
    // [Database] wins where both sections have the key: an explicit false counts as set and is not
    // passed over for the true in [MySql].
    EXPECT_EQ(read("[MySql]\nDBPurgeOff=true\n[Database]\nDBPurgeOff=false\nDBScheduleLocalTime=1h\n"),
              std::pair(false, utils::Ticks(utils::kTicksPerHour)));
}

}  // namespace
