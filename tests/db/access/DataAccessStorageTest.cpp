#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

#include "db/Connection.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "support/SqlRequests.h"
#include "tests/db/access/DataAccessFixture.h"
#include "tests/support/RealTime.h"

namespace
{

using datest::DataAccessTest;

bool hasLine(const vqtest::RecordingReporter& log, const std::string& text)
{
    return log.contains(text);
}

TEST_F(DataAccessTest, StorageDaysAreStoredPerCategoryWithinTheirBounds)
{
    auto data = make();
    EXPECT_FALSE(data.area<da::IPurgeData>()->getStorageDays()) << "a new database has none";
    query("INSERT INTO config (name, value) VALUES ('extraPartitions', '20')");

    struct Case
    {
        const char* what;
        std::int32_t days[2];
        bool result;
        const char* stored;  // both periods afterwards
        const char* logged;  // a line the change must log, empty for none
    };
    const Case cases[] = {
        {"defaults",
         {31, 365},
         true,
         "31\t365\n",
         "Storage days (Alarams and Modules) has been successfully changed to 365!"},
        {"largest with 20 extra partitions",
         {32747, 365},
         true,
         "32747\t365\n",
         "Detected that user changed number of storage days (Event and Processes) - now updating the database ..."},
        {"one more than the largest", {32748, 365}, false, "32747\t365\n", "Given amount of days is invalid"},
        {"zero does not stop the other category",
         {0, 100},
         false,
         "32747\t100\n",
         "Cannot check if the amount of days is valid"},
        {"negative", {-1, 100}, false, "32747\t100\n", "Cannot check if the amount of days is valid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        EXPECT_EQ(data.area<da::IPurgeData>()->updateStorageDays(c.days), c.result);
        EXPECT_EQ(query("SELECT fnGetSettings_StorageDays(1), fnGetSettings_StorageDays(0)"), c.stored);
        EXPECT_TRUE(hasLine(log, c.logged));
    }
    const auto days = data.area<da::IPurgeData>()->getStorageDays();
    ASSERT_TRUE(days);
    EXPECT_EQ(*days, (std::pair<std::int32_t, std::int32_t>{32747, 100}));

    // Unchanged periods touch nothing.
    log.clear();
    query("UPDATE config SET value = '100 ' WHERE name = 'alarmsAndModulesStorageDays'");
    const std::int32_t same[2] = {32747, 100};
    // The stored text is no day count, so 100 is a change, and writing it is a success.
    EXPECT_TRUE(data.area<da::IPurgeData>()->updateStorageDays(same));
    EXPECT_EQ(query("SELECT CONCAT('[', value, ']') FROM config WHERE name = 'alarmsAndModulesStorageDays'"),
              "[100]\n");
    log.clear();
    EXPECT_TRUE(data.area<da::IPurgeData>()->updateStorageDays(same));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DataAccessTest, StoredEventStatisticsOverTheStoragePeriodOrTheFilledPartitions)
{
    auto data = make();
    EXPECT_FALSE(data.area<da::IPurgeData>()->getEventsStoredStats(false)) << "no storage period";
    query("INSERT INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '7')");
    EXPECT_FALSE(data.area<da::IPurgeData>()->getEventsStoredStats(false)) << "no events";
    query("INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES "
          "(1, UTC_DATE(), 50, 10), (2, UTC_DATE(), 60, 30), "
          "(1, UTC_DATE() - INTERVAL 1 DAY, 0, 50), (2, UTC_DATE() - INTERVAL 1 DAY, 0, 70), "
          "(3, UTC_DATE() - INTERVAL 20 DAY, 0, 1000)");
    // Two days of two endpoints: 40 and 120 events, 20 and 60 per endpoint.
    const auto stats = data.area<da::IPurgeData>()->getEventsStoredStats(false);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->avgPerEndpoint, 40);
    EXPECT_EQ(stats->avgEndpoints, 2);
    EXPECT_EQ(stats->maxEndpoints, 2);
    EXPECT_EQ(stats->dailyEvents, 80);
    EXPECT_EQ(stats->storageDays, 7);

    // No registered event table holds data: a count of 0 days, so no statistics.
    EXPECT_FALSE(data.area<da::IPurgeData>()->getEventsStoredStats(true));
    query("CREATE TABLE IF NOT EXISTS ev_stats (id BIGINT NOT NULL, t DATETIME NOT NULL, PRIMARY KEY (id, t));"
          "DELETE FROM ev_stats; INSERT INTO partitioned_tables VALUES ('ev_stats', 't', 0, 1)");
    ASSERT_TRUE(data.area<da::IPurgeData>()->fixPartitions());
    query("INSERT INTO ev_stats VALUES (1, UTC_TIMESTAMP()); ANALYZE TABLE ev_stats");
    const auto filled = data.area<da::IPurgeData>()->getEventsStoredStats(true);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->storageDays, 1);
    EXPECT_EQ(filled->dailyEvents, 40);
}

class Partitions : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query(
            "DROP TABLE IF EXISTS ev_a, ev_b, ev_other;"
            "CREATE TABLE ev_a (id BIGINT NOT NULL, t DATETIME NOT NULL, PRIMARY KEY (id, t));"
            "CREATE TABLE ev_b (id BIGINT NOT NULL, t DATE NOT NULL, PRIMARY KEY (id, t));"
            "CREATE TABLE ev_other (id BIGINT NOT NULL, t DATETIME NOT NULL, PRIMARY KEY (id, t));"
            "INSERT INTO partitioned_tables VALUES ('ev_a', 't', 0, 1), ('ev_b', 't', 0, 0), ('ev_other', 't', 1, 1)");
    }

    static std::string partitions(const std::string& table)
    {
        return query("SELECT GROUP_CONCAT(PARTITION_NAME ORDER BY PARTITION_ORDINAL_POSITION) FROM "
                     "information_schema.PARTITIONS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
                     table + "'");
    }

    // "p" and the UTC day `offset` days from today, as the server counts days.
    static std::string day(int offset)
    {
        return "p" + query("SELECT DATE_FORMAT(UTC_DATE() + INTERVAL " + std::to_string(offset) + " DAY, '%Y%m%d')")
                         .substr(0, 8);
    }
};

TEST_F(Partitions, StartCheckGivesEventTablesTheirDaysAhead)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getPartitionedEventTables(),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"ev_a", 0}, {"ev_b", 0}, {"ev_other", 1}}));

    EXPECT_TRUE(data.area<da::IPurgeData>()->fixPartitions());
    const std::string expected = day(-1) + "," + day(0) + "," + day(1) + "," + day(2) + "\n";
    EXPECT_EQ(partitions("ev_a"), expected);
    EXPECT_EQ(partitions("ev_b"), expected);
    EXPECT_EQ(partitions("ev_other"), "NULL\n") << "only event tables are repaired at start";

    // A second check finds nothing to add.
    EXPECT_TRUE(data.area<da::IPurgeData>()->fixPartitions());
    EXPECT_EQ(partitions("ev_a"), expected);

    // More days ahead are added after the last partition.
    query("INSERT INTO config (name, value) VALUES ('extraPartitions', '3')");
    EXPECT_TRUE(data.area<da::IPurgeData>()->fixPartitions());
    EXPECT_EQ(partitions("ev_a"), day(-1) + "," + day(0) + "," + day(1) + "," + day(2) + "," + day(3) + "\n");

    std::vector<std::string> seen;
    data.area<da::IDatabaseServerData>()->getPartitions([&](const da::Partition& p) {
        if (p.tableName == "ev_b")
            seen.push_back(std::to_string(p.partitionNumber) + ":" + p.boundary);
    });
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1], "2:" + query("SELECT TO_DAYS(UTC_DATE()) + 1").substr(0, 6));
}

TEST_F(Partitions, StartCheckFailureIsAnswerNotException)
{
    // Its key lacks the partition column, so the server refuses the partitioning.
    query("DROP TABLE ev_a; CREATE TABLE ev_a (id BIGINT NOT NULL, t DATETIME NOT NULL, PRIMARY KEY (id))");
    auto data = make();
    EXPECT_FALSE(data.area<da::IPurgeData>()->fixPartitions());
    EXPECT_NE(query("SELECT COUNT(*) FROM debug_table WHERE message LIKE 'Partition check failed: error 1503%'"),
              "0\n");
    // The lock is free again for the next maintenance.
    EXPECT_EQ(query("SELECT IS_FREE_LOCK(fn_partitions_lock_name())"), "1\n");
}

TEST_F(Partitions, RotationDropsTheDaysBeyondEachCategorysPeriod)
{
    query("INSERT INTO ev_a VALUES (1, UTC_DATE() - INTERVAL 10 DAY), (2, UTC_DATE() - INTERVAL 1 DAY), "
          "(3, UTC_TIMESTAMP()); INSERT INTO ev_b VALUES (1, UTC_DATE() - INTERVAL 10 DAY)");
    auto data = make();
    ASSERT_TRUE(data.area<da::IPurgeData>()->fixPartitions());
    query("INSERT INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '1')");
    // The alarms category has no period yet: its tables keep everything.

    const std::optional<std::int32_t> purgeId = data.area<da::IPurgeData>()->insertNewPurge();
    ASSERT_TRUE(purgeId);
    EXPECT_GT(*purgeId, 0);
    const da::PartitionRotation rotation = data.area<da::IPurgeData>()->rotateEventPartitions(true, *purgeId);
    EXPECT_EQ(rotation.status, 0u);
    EXPECT_GE(rotation.singlePartitionDuration, 0);
    EXPECT_EQ(partitions("ev_a"), day(0) + "," + day(1) + "," + day(2) + "\n");
    EXPECT_EQ(query("SELECT id FROM ev_a"), "3\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM ev_b"), "1\n");
    EXPECT_EQ(partitions("ev_other"), day(0) + "," + day(1) + "," + day(2) + "\n")
        << "every registered table is rotated";

    const std::optional<da::PurgeStats> found = data.area<da::IPurgeData>()->getPurgeStatsById(*purgeId);
    ASSERT_TRUE(found);
    const da::PurgeStats& stats = *found;
    EXPECT_EQ(stats.status, 0);
    EXPECT_EQ(stats.statusText, "Dropped 2 partitions");
    EXPECT_NE(stats.endTime.tm_year, 0);
    // The boundary is the first day the events keep: with one day, today (UTC).
    char boundary[32];
    std::strftime(boundary, sizeof boundary, "%Y-%m-%d %H:%M:%S", &stats.boundaryTime);
    EXPECT_EQ(std::string(boundary) + "\n", query("SELECT CAST(UTC_DATE() AS DATETIME)"));
}

TEST_F(Partitions, RotationWhileAnotherHoldsThePartitionsIsSkipped)
{
    dbc::my_sql::DriverImpl driver;
    auto other = driver.createConnection(database->settings(), log, vqtest::realTime());
    auto held = other->createStatement()->executeQuery(vqtest::misc("SELECT GET_LOCK(fn_partitions_lock_name(), 0)"));
    ASSERT_TRUE(held->next());
    ASSERT_EQ(held->getInt32(0), 1);
    held.reset();

    auto data = make();
    const std::optional<std::int32_t> purgeId = data.area<da::IPurgeData>()->insertNewPurge();
    ASSERT_TRUE(purgeId);
    const da::PartitionRotation rotation = data.area<da::IPurgeData>()->rotateEventPartitions(false, *purgeId);
    EXPECT_EQ(rotation.status, 2u);
    EXPECT_EQ(rotation.singlePartitionDuration, 0);
    const std::optional<da::PurgeStats> stats = data.area<da::IPurgeData>()->getPurgeStatsById(*purgeId);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->status, 2);
    // A run marked running while the partitions are held is not taken for an interrupted one.
    const std::optional<std::int32_t> running = data.area<da::IPurgeData>()->insertNewPurge();
    ASSERT_TRUE(running);
    std::vector<da::PurgeStats> all = data.area<da::IPurgeData>()->getPurgeStats();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].status, 1);

    // Released by its holder: a session's end frees it too, but only once the server has seen it end.
    other->createStatement()->executeQuery(vqtest::misc("SELECT RELEASE_LOCK(fn_partitions_lock_name())"));
    all = data.area<da::IPurgeData>()->getPurgeStats();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].purgeId, *running);
    EXPECT_EQ(all[1].status, 4) << "its server stopped";
    EXPECT_EQ(all[1].statusText, "Interrupted");
}

TEST_F(Partitions, RotationFailureIsReportedByItsResult)
{
    query("DROP TABLE ev_b");
    auto data = make();
    const std::optional<std::int32_t> purgeId = data.area<da::IPurgeData>()->insertNewPurge();
    ASSERT_TRUE(purgeId);
    EXPECT_EQ(data.area<da::IPurgeData>()->rotateEventPartitions(false, *purgeId).status, 1u);
    const std::optional<da::PurgeStats> stats = data.area<da::IPurgeData>()->getPurgeStatsById(*purgeId);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->status, 3);
    EXPECT_EQ(stats->statusText.rfind("Failed: ", 0), 0u) << stats->statusText;
    EXPECT_EQ(query("SELECT IS_FREE_LOCK(fn_partitions_lock_name())"), "1\n");
}

TEST_F(DataAccessTest, PurgeStatisticsAreKeptPerRun)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IPurgeData>()->getPartitionInterval(), std::optional<std::int64_t>(86400LL * 10'000'000));

    const std::optional<std::int32_t> inserted = data.area<da::IPurgeData>()->insertNewPurge();
    ASSERT_TRUE(inserted);
    const std::int32_t id = *inserted;
    EXPECT_GT(id, 0);
    data.area<da::IPurgeData>()->updatePurgeStats(utils::nowTicks(), "half way", 1, static_cast<std::uint32_t>(id));
    std::optional<da::PurgeStats> stats = data.area<da::IPurgeData>()->getPurgeStatsById(id);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->statusText, "half way");
    EXPECT_EQ(stats->status, 1);
    EXPECT_EQ(stats->boundaryTime.tm_year, 0) << "a purge that has not finished has no boundary";
    EXPECT_FALSE(data.area<da::IPurgeData>()->getPurgeStatsById(id + 1));

    // Runs older than the timeline are not listed.
    query("INSERT INTO purge_stats (start_time, status, status_time) VALUES (UTC_TIMESTAMP() - INTERVAL 40 DAY, 0, "
          "UTC_TIMESTAMP() - INTERVAL 40 DAY)");
    std::vector<da::PurgeStats> all = data.area<da::IPurgeData>()->getPurgeStats();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].purgeId, id);
    query("INSERT INTO config (name, value) VALUES ('purgeTimelineDays', '60')");
    EXPECT_EQ(data.area<da::IPurgeData>()->getPurgeStats().size(), 2u);

    // -1 asks for the latest purge.
    const std::optional<std::int32_t> latest = data.area<da::IPurgeData>()->insertNewPurge();
    ASSERT_TRUE(latest);
    stats = data.area<da::IPurgeData>()->getPurgeStatsById(-1);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->purgeId, *latest);
}

// A run reads back its times as stored (UTC) and its text as written; a run still going has no end.
TEST_F(DataAccessTest, PurgeRunsReadTheirTimesWithAndWithoutAnEnd)
{
    query("INSERT INTO purge_stats (purge_id, start_time, end_time, status, status_time, status_text) "
          "VALUES (1, '2024-01-02 03:04:05', '2024-01-02 03:10:00', 0, '2024-01-02 03:10:00', 'done'), "
          "(2, '2024-01-03 03:04:05', NULL, 1, '2024-01-03 03:04:05', 'running \"now\"')");
    const auto data = make();
    const auto fields = [](const std::tm& at) {
        return std::vector<int>{at.tm_year, at.tm_mon, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec};
    };
    const std::optional<da::PurgeStats> finished = data.area<da::IPurgeData>()->getPurgeStatsById(1);
    const std::optional<da::PurgeStats> running = data.area<da::IPurgeData>()->getPurgeStatsById(2);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(running);
    EXPECT_EQ(finished->purgeId, 1);
    EXPECT_EQ(fields(finished->startTime), (std::vector<int>{124, 0, 2, 3, 4, 5}));
    EXPECT_EQ(fields(finished->endTime), (std::vector<int>{124, 0, 2, 3, 10, 0}));
    EXPECT_EQ(finished->status, 0);
    EXPECT_EQ(finished->statusText, "done");
    EXPECT_EQ(running->purgeId, 2);
    EXPECT_EQ(fields(running->startTime), (std::vector<int>{124, 0, 3, 3, 4, 5}));
    EXPECT_EQ(fields(running->endTime), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(running->status, 1);
    EXPECT_EQ(running->statusText, "running \"now\"");
}

TEST_F(DataAccessTest, ProcessPurgeRemovesAtMostTheBatch)
{
    auto data = make();
    const da::ProcessesPurged none = data.area<da::IPurgeData>()->purgeProcesses(utils::nowTicks(), 1000);
    EXPECT_TRUE(none.finished) << "no process table registered";
    EXPECT_EQ(none.removed, 0);

    query("DROP TABLE IF EXISTS proc_records; CREATE TABLE proc_records (id INT NOT NULL, seen DATETIME NOT NULL);"
          "INSERT INTO proc_records VALUES (1, '2026-01-01'), (2, '2026-01-02'), (3, '2026-01-03'), "
          "(4, '2026-01-04'), (5, '2026-01-05'), (6, UTC_TIMESTAMP() + INTERVAL 1 DAY);"
          "INSERT INTO purged_process_tables VALUES ('proc_records', 'seen')");
    struct Case
    {
        std::int64_t limit;
        bool result;
        std::int64_t removed;
        const char* left;
    };
    const Case cases[] = {
        {3, false, 3, "4,5,6\n"},  // the batch was full: call again
        {3, true, 2, "6\n"},
        {3, true, 0, "6\n"},
        {0, true, 0, "6\n"},  // an empty batch is done at once
    };
    for (const auto& c : cases)
    {
        const da::ProcessesPurged purged = data.area<da::IPurgeData>()->purgeProcesses(utils::nowTicks(), c.limit);
        EXPECT_EQ(purged.finished, c.result);
        EXPECT_EQ(purged.removed, c.removed);
        EXPECT_EQ(query("SELECT GROUP_CONCAT(id ORDER BY id) FROM proc_records"), c.left);
    }
}

TEST_F(DataAccessTest, OptimizationQueueAndRebuild)
{
    query("DROP TABLE IF EXISTS opt_a; CREATE TABLE opt_a (id INT PRIMARY KEY);"
          "INSERT INTO table_optimization VALUES ('opt_a', NULL), ('opt_b', UTC_TIMESTAMP() - INTERVAL 2 DAY)");
    auto data = make();
    EXPECT_EQ(data.area<da::IPurgeData>()->getOptimizeTablesQueue(utils::nowTicks() - std::chrono::hours(24)),
              (std::vector<std::string>{"opt_a", "opt_b"}));

    EXPECT_TRUE(data.area<da::IPurgeData>()->optimizeTable("opt_a"));
    EXPECT_FALSE(data.area<da::IPurgeData>()->optimizeTable("opt_b")) << "not a table of this database";
    EXPECT_FALSE(data.area<da::IPurgeData>()->optimizeTable("opt_a`; DROP TABLE config; --"));

    EXPECT_EQ(data.area<da::IPurgeData>()->getOptimizeTablesQueue(utils::nowTicks() - std::chrono::hours(24)),
              (std::vector<std::string>{"opt_b"}));
    // A time the column cannot hold leaves only the tables never rebuilt, which there are none of now.
    EXPECT_TRUE(data.area<da::IPurgeData>()->getOptimizeTablesQueue(utils::TimePoint(utils::Ticks(-1))).empty());
}

TEST_F(DataAccessTest, DatabaseInformationOfTheRunningServer)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getDbmsVersion(false) + "\n", query("SELECT VERSION()"));
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->doesDatabaseExist(database->name()));
    EXPECT_FALSE(data.area<da::IDatabaseServerData>()->doesDatabaseExist(database->name() + "' OR '1'='1"));

    const std::optional<std::string> value = data.area<da::IDatabaseServerData>()->getDbSetting("wait_timeout");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value + "\n", query("SELECT @@GLOBAL.wait_timeout"));
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getDbSetting("no_such_setting_at_all"), std::nullopt);
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getDbSetting("wait_timeout' OR '1"), std::nullopt);

    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getSqlProcessName(), "mysqld");

    std::map<std::string, std::int64_t> sizes;
    data.area<da::IDatabaseServerData>()->getDbTables([&](const da::DbTable& t) { sizes[t.tableName] = t.tableSize; });
    ASSERT_TRUE(sizes.count("config"));
    EXPECT_GT(sizes["config"], 0);

    log.clear();
    data.area<da::IDatabaseServerData>()->checkDbmsSettings(true);
    EXPECT_TRUE(log.lines().empty()) << "nothing is checked in the cloud";
    EXPECT_NO_THROW(data.area<da::IDatabaseServerData>()->checkDbmsSettings(false));
}

}  // namespace

namespace
{

using datest::DataAccessTest;

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST_F(DataAccessTest, DirectoriesSizesAndLogsOfALocalServer)
{
    auto data = make();
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->isDbServerLocal());
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->isLocalOrMsSqlServer());

    const std::optional<da::DbDirectoryPaths> local = data.area<da::IDatabaseServerData>()->getLocalDbTempDirPath();
    ASSERT_TRUE(local);
    const da::DbDirectoryPaths& paths = *local;
    const std::string tmpdir = query("SELECT @@tmpdir");
    const std::string datadir = query("SELECT @@datadir");
    EXPECT_EQ(paths.tmpdir, std::filesystem::canonical(tmpdir.substr(0, tmpdir.size() - 1)));
    EXPECT_EQ(paths.datadir, std::filesystem::canonical(datadir.substr(0, datadir.size() - 1)));

    std::map<std::string, std::uint64_t> files;
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->enumerateDbTempDirFiles(
        [&](const da::DbDataDirContent& f) { files[f.fileName] = f.fileSize; }));
    ASSERT_TRUE(files.count("ibdata1"));
    EXPECT_EQ(files["ibdata1"], std::filesystem::file_size(paths.datadir / "ibdata1"));

    const std::int64_t dataSize = data.area<da::IDatabaseServerData>()->getDbDataSize();
    EXPECT_GE(dataSize, static_cast<std::int64_t>(files["ibdata1"]));

    // MariaDB keeps one redo log file, of innodb_log_file_size.
    const std::string logFileSize = query("SELECT @@innodb_log_file_size");
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getRedoLogSize(), std::stoll(logFileSize));

    // The test servers run without binary logging: no logs, no retry.
    ASSERT_EQ(query("SELECT @@log_bin"), "0\n");
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getBinLogsSize(), 0);
    EXPECT_TRUE(waits.empty());
    const da::TransactionLogSettings logSettings = data.area<da::IDatabaseServerData>()->getTransactionLogSettings();
    EXPECT_FALSE(logSettings.kept);
    EXPECT_EQ(logSettings.retentionDays, std::nullopt) << "no retention set on the server";

    // Other suites create and drop their databases meanwhile, so the data measured above may have shrunk since; the
    // system tablespace never does.
    EXPECT_GE(data.area<da::IDatabaseServerData>()->getDatabaseTotalSize(),
              static_cast<std::int64_t>(files["ibdata1"]) + data.area<da::IDatabaseServerData>()->getRedoLogSize());
}

TEST_F(DataAccessTest, ServerProcessAndNamedLocks)
{
    auto data = make();
    const std::optional<std::uint32_t> pid = data.area<da::IDatabaseServerData>()->getSqlProcessId();
    ASSERT_TRUE(pid);
    const std::string name = readText("/proc/" + std::to_string(*pid) + "/comm");
    EXPECT_TRUE(name == "mariadbd" || name == "mysqld") << name;

    EXPECT_FALSE(data.area<da::IDatabaseServerData>()->testDbLock(u"da_test_lock"));
    dbc::my_sql::DriverImpl driver;
    auto other = driver.createConnection(database->settings(), log, vqtest::realTime());
    other->createStatement()->executeQuery(vqtest::misc("SELECT GET_LOCK('da_test_lock', 0)"));
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->testDbLock(u"da_test_lock"));
}

TEST_F(DataAccessTest, PurgeLockIsThePartitionMaintenanceLockOfThisDatabase)
{
    auto data = make();
    EXPECT_FALSE(data.area<da::IDatabaseServerData>()->testDbLock(u"purge"));
    dbc::my_sql::DriverImpl driver;
    auto other = driver.createConnection(database->settings(), log, vqtest::realTime());
    other->createStatement()->executeQuery(vqtest::misc("SELECT GET_LOCK(fn_partitions_lock_name(), 0)"));
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->testDbLock(u"purge"));
}

TEST_F(DataAccessTest, PurgeCleanUpsBindTheirCutOffs)
{
    query("DROP TABLE IF EXISTS cleanup_rows; CREATE TABLE cleanup_rows (kind INT, at DATETIME);"
          "INSERT INTO cleanup_rows VALUES (2, '2026-12-01 00:00:00'), (2, '2026-12-20 00:00:00'),"
          "(3, '2026-12-01 00:00:00')");
    auto data = make();
    // No rule match and no sandbox submission is stored: nothing to clean.
    const auto cutOff = utils::TimePoint(utils::Ticks(1'797'415'200LL * utils::kTicksPerSecond));  // 2026-12-16
    data.area<da::IPurgeData>()->cleanUpSequenceAndThresholdHits(cutOff);
    data.area<da::IPurgeData>()->cleanupThresholdRuleEvalStates(cutOff);
    EXPECT_EQ(data.area<da::IPurgeData>()->purgeSandvaultSubmissions(), std::uint64_t{0});
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getGrowthStep("events"), std::nullopt);

    catalogue.replace(dbc::sqlStatement<"CLEANUP_VQR_RULE_EVAL_STATES">(),
                      "DELETE FROM cleanup_rows WHERE kind = ? AND at < ?");
    data.area<da::IPurgeData>()->cleanupThresholdRuleEvalStates(cutOff);
    EXPECT_EQ(query("SELECT kind, at FROM cleanup_rows ORDER BY kind, at"),
              "2\t2026-12-20 00:00:00\n3\t2026-12-01 00:00:00\n");
    catalogue.replace(dbc::sqlStatement<"PURGE_SANDVAULT_SUBMISSIONS">(), "DELETE FROM cleanup_rows WHERE at < ?");
    data.core().setClock([&] { return cutOff + utils::Ticks(10 * utils::kTicksPerDay); });
    EXPECT_EQ(data.area<da::IPurgeData>()->purgeSandvaultSubmissions(), std::uint64_t{2}) << "older than now";
    EXPECT_EQ(query("SELECT COUNT(*) FROM cleanup_rows"), "0\n");
}

}  // namespace
