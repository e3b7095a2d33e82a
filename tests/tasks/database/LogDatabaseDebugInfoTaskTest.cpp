#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/FileText.h"
#include "tasks/database/LogDatabaseDebugInfoTask.h"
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

    std::filesystem::path appData;
};

TEST_F(DebugInfo, IntervalInHours)
{
    EXPECT_EQ(tasks::LogDatabaseDebugInfoTask::readInterval(*configuration), utils::Ticks(4 * utils::kTicksPerHour));
    settings("[Server]\nLogDatabaseDebugMessagesPeriodInHours=1\n");
    EXPECT_EQ(tasks::LogDatabaseDebugInfoTask(log, factory, *configuration, clock).interval(),
              utils::Ticks(utils::kTicksPerHour));
}

TEST_F(DebugInfo, EveryFileOfARunAndOnlyTheLastRunsContent)
{
    query("INSERT INTO config (name, value) VALUES ('probe', 'one'); UPDATE server_performance_info SET total = 7, "
          "other = 9 WHERE id = 1");
    tasks::LogDatabaseDebugInfoTask task(log, factory, *configuration, clock);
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
    const std::optional<da::DbDirectoryPaths> local = data->getLocalDbTempDirPath();
    ASSERT_TRUE(local);
    const da::DbDirectoryPaths& paths = *local;
    EXPECT_EQ(logFile("db_conf_paths.log"),
              "tmpdir, datadir\n\"" + paths.tmpdir.string() + "\", \"" + paths.datadir.string() + "\"\n");
    EXPECT_NE(logFile("data_directory_content.log").find("\nibdata1,"), std::string::npos)
        << "the data folder's files are listed";

    query("DELETE FROM config WHERE name = 'probe'; UPDATE server_performance_info SET total = 0, other = 0");
    // The settings object is replaced, so a task over the new one writes the second run.
    settings("[Server]\nAppDataDir=" + appData.string() + "\n");
    tasks::LogDatabaseDebugInfoTask again(log, factory, *configuration, clock);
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
    tasks::LogDatabaseDebugInfoTask task(log, factory, *configuration, clock);
    task.task();
    EXPECT_TRUE(log.contains("Unable to create directory in LogDatabaseDebugInfoTask"));
}

TEST_F(DebugInfo, CloudTaskLogsPurgeProgressAndWritesNoFile)
{
    // The rows' times are the server's; the task's clock starts an hour before them.
    clock.advance(utils::Ticks(-10 * utils::kTicksPerDay));
    tasks::LogDatabaseDebugInfoCloudTask task(log, factory, utils::Ticks(2 * utils::kTicksPerHour), clock);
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

}  // namespace
