#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "db/decorators/StatementsStatisticsCollector.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FileText.h"
#include "tasks/database/StatementsStatisticsReportTask.h"
#include "tests/tasks/database/AreaTaskFixture.h"

namespace
{

using vqtest::readFile;

// The file name part of a period start: local time, as the operating system gives it.
std::string localStamp(utils::TimePoint time)
{
    const std::time_t seconds = time.time_since_epoch().count() / utils::kTicksPerSecond;
    std::tm fields{};
    ::localtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H%M%S", &fields);
    return text;
}

dbc::StatementsStatisticsReport sampleReport()
{
    dbc::StatementsStatisticsReport report;
    report.totalCalls = 16;
    report.totalTime = 8 * utils::kTicksPerSecond;
    report.totalErrors = 1;
    dbc::StatementStatistics row;
    row.calls = 4;
    row.totalTime = 2 * utils::kTicksPerSecond;
    row.errors = 1;
    row.statementId = static_cast<std::int32_t>(dbc::sqlStatement<"GET_CONFIG_VALUE">());
    report.rows.push_back(row);
    return report;
}

TEST(StatementsReport, RowsInBothFormsWithTheirShares)
{
    struct Case
    {
        bool formatted;
        bool total;
        dbc::StatementsStatisticsReport report;
        std::string body;  // after the "last modified" line and the header
    };
    const Case cases[] = {
        {true, false, sampleReport(),
         "\nGET_CONFIG_VALUE                                                 2.000             500.000               "
         "25.00                   4               25.00                   1"},
        {false, false, sampleReport(), "\nGET_CONFIG_VALUE\t2\t500\t25\t4\t25\t1"},
        {false, true, sampleReport(), "\nGET_CONFIG_VALUE\t2\t500\t25\t4\t25\t1\nTOTAL\t8\t500\t1e+02\t16\t1e+02\t1"},
        // No calls at all: zeros, never a division by zero.
        {false, true, dbc::StatementsStatisticsReport{}, "\nTOTAL\t0\t0\t0\t0\t0\t0"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream out;
        tasks::StatementsStatisticsReportTask::writeReport(out, c.report, c.formatted, c.total, utils::nowTicks());
        const std::string text = out.str();
        ASSERT_EQ(text.rfind("last modified: ", 0), 0u);
        const auto header = text.find('\n') + 1;
        const std::string expectedHeader =
            c.formatted ? "statement                                         total time [s]      avg time [ms]       "
                          "time percentage     calls               calls percentage    errors              "
                        : "statement\ttotal time [s]\tavg time [ms]\ttime percentage\tcalls\tcalls percentage\terrors";
        EXPECT_EQ(text.substr(header, expectedHeader.size()), expectedHeader);
        EXPECT_EQ(text.substr(header + expectedHeader.size()), c.body);
    }
}

// Remembers the files it was asked to dump the running queries into, and writes each.
class RunningQueriesDump : public vqtest::FakeDatabaseServerData
{
public:
    bool dumpRunningQueries(const std::filesystem::path& file) override
    {
        const bool written = script.call<bool>("dumpRunningQueries");
        files.push_back(file);
        std::ofstream(file) << "queries\n";
        return written;
    }

    std::vector<std::filesystem::path> files;
};

class StatementsReportTask : public taskstest::AreaTaskTest
{
protected:
    void SetUp() override
    {
        AreaTaskTest::SetUp();
        appData = dir.path() / "appdata";
        std::filesystem::create_directories(appData);
        settings("[Server]\nAppDataDir=" + appData.string() +
                 "\n[StatementsStatistics]\nReportEnabled=true\nTimeIntervalPerFile=1h\nOldFilesPurge=1d\n"
                 // One statement is all the time: without this it would be cut into the "MISC" row.
                 "ReportTimePercentageLimit=100\n");
        collector = statistics.getCollector(1);
    }

    void calls(int count)
    {
        for (int i = 0; i < count; ++i)
            collector->addExecution(static_cast<std::int32_t>(dbc::sqlStatement<"GET_CONFIG_VALUE">()),
                                    utils::kTicksPerSecond);
    }

    std::int64_t countedCalls() { return statistics.getTotalStatistics().totalCalls; }

    tasks::StatementsStatisticsReportTask makeTask()
    {
        return tasks::StatementsStatisticsReportTask(log, *configuration, statistics,
                                                     supply<da::IDatabaseServerData>(server), clock);
    }

    std::filesystem::path appData;
    std::shared_ptr<RunningQueriesDump> server = std::make_shared<RunningQueriesDump>();
    dbc::StatementsStatisticsManager statistics{utils::defaultTimeSource()};
    std::shared_ptr<dbc::StatementsStatisticsCollector> collector;
};

TEST_F(StatementsReportTask, DisabledReportsWriteNothingAndClearTheStatistics)
{
    settings("[Server]\nAppDataDir=" + appData.string() + "\n");
    tasks::StatementsStatisticsReportTask task = makeTask();
    EXPECT_EQ(task.interval(), utils::Ticks(30 * utils::kTicksPerSecond));
    calls(3);
    task.task();
    EXPECT_EQ(countedCalls(), 0);
    EXPECT_FALSE(std::filesystem::exists(task.reportFolder()));
}

TEST_F(StatementsReportTask, OneFilePerPeriodRewrittenUntilThePeriodEnds)
{
    tasks::StatementsStatisticsReportTask task = makeTask();
    const auto folder = appData / "StatementsStatistics";
    const auto first = folder / ("statements_statistics_" + localStamp(clock.now()) + ".csv");
    calls(2);
    task.task();
    EXPECT_NE(readFile(first).find("\nGET_CONFIG_VALUE\t2\t"), std::string::npos) << readFile(first);
    const auto firstQueries = folder / ("running_queries_" + localStamp(clock.now()) + ".txt");
    EXPECT_EQ(server->files, std::vector<std::filesystem::path>{firstQueries});

    clock.advance(utils::Ticks(30 * utils::kTicksPerMinute));
    calls(1);
    task.task();
    EXPECT_NE(readFile(first).find("\nGET_CONFIG_VALUE\t3\t"), std::string::npos) << "the same file, rewritten";
    EXPECT_EQ(countedCalls(), 3);

    clock.advance(utils::Ticks(30 * utils::kTicksPerMinute));
    task.task();
    EXPECT_EQ(countedCalls(), 0) << "the period has ended";
    EXPECT_EQ(task.periodStart(), clock.now()) << "advanced by one whole interval";

    calls(5);
    clock.advance(utils::Ticks(10 * utils::kTicksPerSecond));
    task.task();
    const auto second = folder / ("statements_statistics_" + localStamp(task.periodStart()) + ".csv");
    EXPECT_NE(second, first);
    EXPECT_NE(readFile(second).find("\nGET_CONFIG_VALUE\t5\t"), std::string::npos);
    // The queries of a run go with the period the run wrote, each run on an object of its own.
    ASSERT_EQ(server->files.size(), 4u);
    EXPECT_EQ(server->files[1], firstQueries);
    EXPECT_EQ(server->files[2], firstQueries) << "named before the period moved on";
    EXPECT_EQ(server->files[3], folder / ("running_queries_" + localStamp(task.periodStart()) + ".txt"));
}

TEST_F(StatementsReportTask, QueriesThatCannotBeDumpedLeaveTheReportAndThePeriod)
{
    server->script.refuse("dumpRunningQueries");
    tasks::StatementsStatisticsReportTask task = makeTask();
    const auto report =
        appData / "StatementsStatistics" / ("statements_statistics_" + localStamp(clock.now()) + ".csv");
    calls(2);
    EXPECT_NO_THROW(task.task());
    EXPECT_NE(readFile(report).find("\nGET_CONFIG_VALUE\t2\t"), std::string::npos);
    EXPECT_TRUE(log.contains("dumpRunningQueries refused by the test"));

    clock.advance(utils::Ticks(utils::kTicksPerHour));
    EXPECT_NO_THROW(task.task());
    EXPECT_EQ(countedCalls(), 0) << "the period still ends after a refused dump";
    EXPECT_EQ(task.periodStart(), clock.now());
}

TEST_F(StatementsReportTask, OldFilesOfTheFolderAreDeleted)
{
    const auto folder = appData / "StatementsStatistics";
    std::filesystem::create_directories(folder);
    const auto setAge = [&](const std::filesystem::path& file, utils::Ticks age) {
        std::ofstream(file) << "x";
        const auto when = std::chrono::time_point_cast<std::chrono::system_clock::duration>(clock.now() - age);
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when));
    };
    setAge(folder / "running_queries_old.txt", utils::Ticks(2 * utils::kTicksPerDay));
    setAge(folder / "recent.csv", utils::Ticks(12 * utils::kTicksPerHour));
    tasks::StatementsStatisticsReportTask task = makeTask();
    task.task();
    EXPECT_FALSE(std::filesystem::exists(folder / "running_queries_old.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "recent.csv"));
}

TEST_F(StatementsReportTask, AFileThatCannotBeWrittenKeepsTheStatistics)
{
    std::ofstream(dir.path() / "plainfile") << "not a folder";
    settings("[Server]\nAppDataDir=" + (dir.path() / "plainfile").string() +
             "\n[StatementsStatistics]\nReportEnabled=true\nTimeIntervalPerFile=1s\n");
    tasks::StatementsStatisticsReportTask task = makeTask();
    calls(2);
    clock.advance(utils::Ticks(utils::kTicksPerHour));
    task.task();
    EXPECT_TRUE(log.contains("Statements statistics report not generated. File \""));
    EXPECT_EQ(countedCalls(), 2);
}

TEST_F(StatementsReportTask, CloudLinesThenANewPeriod)
{
    tasks::StatementsStatisticsReportCloudTask task(log, *configuration, statistics, clock);
    EXPECT_EQ(task.interval(), utils::Ticks(600 * utils::kTicksPerSecond));
    collector->addExecution(static_cast<std::int32_t>(dbc::sqlStatement<"GET_CONFIG_VALUE">()), 25'000'000);
    collector->addExecution(static_cast<std::int32_t>(dbc::sqlStatement<"GET_CONFIG_VALUE">()), 25'000'000);
    task.task();
    EXPECT_TRUE(log.contains("stmt_stats:GET_CONFIG_VALUE:5:2:0"));
    EXPECT_TRUE(log.contains("stmt_stats:TOTAL:5:2:0"));
    EXPECT_EQ(countedCalls(), 0);
    EXPECT_FALSE(std::filesystem::exists(appData / "StatementsStatistics"));
}

}  // namespace
