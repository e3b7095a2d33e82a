#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "db/access/DataAccessTime.h"
#include "db/access/DataAreas.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FileText.h"
#include "tasks/database/LogDatabaseDebugInfoTask.h"
#include "tests/tasks/database/AreaTaskFixture.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using vqtest::readFile;

class DebugInfo : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        appData = dir.path() / "appdata";
        std::filesystem::create_directories(appData);
        settings("[Server]\nAppDataDir=" + appData.string() +
                 "\nfilterOutDatabaseEvents=5\nFilterProcessesWithoutEvents=true\n");
    }

    std::string logFile(const std::string& name) { return readFile(appData / "Logs" / name); }
    tasks::LogDatabaseDebugInfoTask::Data areas()
    {
        return da::supplyDataAreas<da::IDatabaseServerData, da::IPerformanceStatsData>(factory);
    }

    std::filesystem::path appData;
};

TEST_F(DebugInfo, IntervalInHours)
{
    EXPECT_EQ(tasks::LogDatabaseDebugInfoTask::readInterval(*configuration), utils::Ticks(4 * utils::kTicksPerHour));
    settings("[Server]\nLogDatabaseDebugMessagesPeriodInHours=1\n");
    EXPECT_EQ(tasks::LogDatabaseDebugInfoTask(log, areas(), *configuration, clock).interval(),
              utils::Ticks(utils::kTicksPerHour));
}

TEST_F(DebugInfo, EveryFileOfARunAndOnlyTheLastRunsContent)
{
    query("INSERT INTO config (name, value) VALUES ('probe', 'one'); UPDATE server_performance_info SET total = 7, "
          "other = 9 WHERE id = 1");
    tasks::LogDatabaseDebugInfoTask task(log, areas(), *configuration, clock);
    task.task();

    EXPECT_NE(logFile("config.log").find("probe,one\n"), std::string::npos);
    EXPECT_EQ(logFile("config.log").rfind("name,value\n", 0), 0u);
    EXPECT_EQ(logFile("daily_events.log").rfind("client_id,day,", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(appData / "Logs" / "debug_table.log"));
    EXPECT_TRUE(log.contains("no table background_task to dump")) << "a table this database lacks is left out";

    EXPECT_EQ(
        logFile("server_performance_info.log"),
        "Total,File,Registry,Tcp,Http,Dns,Process,CodeInjection,Dll,Traffic,Info,Metadata,Repunet,OriginUrl,Alarm,"
        "UserActivity,Wmi,AmsiTrigger,ModuleDrop,OpenProcess,TrafficSize,TrafficInterval,Execution,Subprocess,"
        "Connection,LoadUnloadDriver,SystemApiCall,MultipleFilesChanged,Other\n"
        "7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9");
    EXPECT_EQ(logFile("data_collection_profile.log"),
              "filterOutDatabaseEvents, filterProcessWithoutEvents\n0b101, true\n");
    EXPECT_NE(logFile("tables_list.log").find("\nconfig,"), std::string::npos);
    EXPECT_EQ(logFile("tables_list.log").rfind("Table name,Table size[B]\n", 0), 0u);
    EXPECT_EQ(logFile("partitions_list.log").rfind("Table name,Partition number,Boundary\n", 0), 0u);
    EXPECT_EQ(logFile("data_directory_content.log").rfind("File name,File size[B]\n", 0), 0u);

    auto data = factory.create();
    const std::optional<da::DbDirectoryPaths> local = data.area<da::IDatabaseServerData>()->getLocalDbTempDirPath();
    ASSERT_TRUE(local);
    const da::DbDirectoryPaths& paths = *local;
    EXPECT_EQ(logFile("db_conf_paths.log"),
              "tmpdir, datadir\n\"" + paths.tmpdir.string() + "\", \"" + paths.datadir.string() + "\"\n");
    EXPECT_NE(logFile("data_directory_content.log").find("\nibdata1,"), std::string::npos)
        << "the data folder's files are listed";

    query("DELETE FROM config WHERE name = 'probe'; UPDATE server_performance_info SET total = 0, other = 0");
    // The settings object is replaced, so a task over the new one writes the second run.
    settings("[Server]\nAppDataDir=" + appData.string() + "\n");
    tasks::LogDatabaseDebugInfoTask again(log, areas(), *configuration, clock);
    again.task();
    EXPECT_EQ(logFile("config.log").find("probe"), std::string::npos);
    EXPECT_EQ(logFile("data_collection_profile.log"),
              "filterOutDatabaseEvents, filterProcessWithoutEvents\n0b0, false\n");
    EXPECT_EQ(logFile("server_performance_info.log").substr(logFile("server_performance_info.log").find('\n') + 1),
              "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(DebugInfo, AFolderThatCannotBeMadeEndsTheRunWithOneLine)
{
    std::ofstream(dir.path() / "plainfile") << "not a folder";
    settings("[Server]\nAppDataDir=" + (dir.path() / "plainfile").string() + "\n");
    tasks::LogDatabaseDebugInfoTask task(log, areas(), *configuration, clock);
    task.task();
    EXPECT_TRUE(log.contains("Unable to create directory in LogDatabaseDebugInfoTask"));
}

TEST_F(DebugInfo, CloudTaskLogsPurgeProgressAndWritesNoFile)
{
    // The rows' times are the server's; the task's clock starts an hour before them.
    clock.advance(utils::Ticks(-10 * utils::kTicksPerDay));
    tasks::LogDatabaseDebugInfoCloudTask task(log, da::supplyDataArea<da::IDatabaseServerData>(factory),
                                              utils::Ticks(2 * utils::kTicksPerHour), clock);
    EXPECT_EQ(task.interval(), utils::Ticks(2 * utils::kTicksPerHour));
    query("INSERT INTO debug_table (time, category, message) VALUES (UTC_TIMESTAMP() - INTERVAL 1 DAY, '0', "
          "'purge_log:purge_start:'), (UTC_TIMESTAMP() - INTERVAL 1 DAY + INTERVAL 42 SECOND, '0', "
          "'purge_log:purge_end:0 1'), (UTC_TIMESTAMP(), '3', 'purge_log:purge_start:')");
    task.task();
    EXPECT_TRUE(log.contains("purge_stats:purge_duration:42"));
    const auto after = task.purgeLogger().entryTime();
    log.clear();
    task.task();
    EXPECT_FALSE(log.contains("purge_stats:")) << "rows are logged once";
    EXPECT_EQ(task.purgeLogger().entryTime(), after);
    EXPECT_FALSE(std::filesystem::exists(appData / "Logs"));
}

// The debug table's rows from a time on, as the database hands them out; remembers the bounds it was asked
// from.
class DebugRows : public vqtest::FakeDatabaseServerData
{
public:
    void getDatabaseDebugInfoSince(const time_point& since,
                                   const std::function<void(const da::DebugTableEntry&)>& onEntry,
                                   const std::vector<da::DbLogCategory>& categories) override
    {
        bounds.push_back(since);
        asked.push_back(categories);
        if (refused)
            throw dbc::DatabaseUnavailableException("the debug rows refused by the test");
        for (const auto& [id, time, message] : rows)
            if (time >= since)
                onEntry(da::DebugTableEntry{id, *da::toUtcTm(time), message});
    }

    std::vector<std::tuple<std::int32_t, utils::TimePoint, std::string>> rows;
    std::vector<time_point> bounds;
    std::vector<std::vector<da::DbLogCategory>> asked;
    bool refused = false;
};

using DebugInfoOverAreas = taskstest::AreaTaskTest;

// A read the database refuses is logged and the next run asks from the same time; after rows are taken, the
// next run asks from the last one's time and logs nothing twice.
TEST_F(DebugInfoOverAreas, CloudTaskReadsOnFromTheLastRowItTook)
{
    const auto rows = std::make_shared<DebugRows>();
    const utils::TimePoint start = clock.now();
    rows->rows = {
        {1, start + utils::Ticks(utils::kTicksPerMinute), "purge_log:purge_start:"},
        {2, start + utils::Ticks(utils::kTicksPerMinute + 42 * utils::kTicksPerSecond), "purge_log:purge_end:0 1"}};
    tasks::LogDatabaseDebugInfoCloudTask task(log, supply<da::IDatabaseServerData>(rows),
                                              utils::Ticks(utils::kTicksPerHour), clock);

    rows->refused = true;
    EXPECT_NO_THROW(task.task());
    EXPECT_TRUE(log.contains("the debug rows refused by the test"));
    EXPECT_FALSE(log.contains("purge_stats:"));

    rows->refused = false;
    task.task();
    EXPECT_TRUE(log.contains("purge_stats:purge_duration:42"));
    log.clear();
    task.task();
    EXPECT_FALSE(log.contains("purge_stats:")) << "rows are logged once";

    ASSERT_EQ(rows->bounds.size(), 3u);
    EXPECT_EQ(rows->bounds[0], start);
    EXPECT_EQ(rows->bounds[1], start) << "the refused read is asked again from the same time";
    EXPECT_EQ(rows->bounds[2], std::get<1>(rows->rows[1]));
    EXPECT_EQ(rows->asked[1], std::vector<da::DbLogCategory>{0}) << "only the purge's rows";
}

}  // namespace
