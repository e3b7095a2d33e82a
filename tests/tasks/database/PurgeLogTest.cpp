#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/access/DataAccessTime.h"
#include "db/access/IDatabaseServerData.h"
#include "tasks/database/PurgeDurationStats.h"
#include "tasks/database/PurgeLogger.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

// 2026-12-16 10:00:00 UTC.
const utils::TimePoint kTen(utils::Ticks(1'797'415'200LL * utils::kTicksPerSecond));

da::DebugTableEntry row(std::int32_t id, std::int64_t secondsAfterTen, std::string message)
{
    return da::DebugTableEntry{id, *da::toUtcTm(kTen + utils::Ticks(secondsAfterTen * utils::kTicksPerSecond)),
                               std::move(message)};
}

class PurgeLog : public ::testing::Test
{
protected:
    std::vector<std::string> feed(const std::vector<da::DebugTableEntry>& rows)
    {
        for (const auto& entry : rows)
            logger.process(entry);
        std::vector<std::string> lines;
        for (const auto& [level, text] : log.lines())
            lines.push_back((level == Error ? "E " : "I ") + text);
        log.clear();
        return lines;
    }

    vqtest::RecordingReporter log;
    tasks::PurgeLogger logger{log, kTen};
};

TEST_F(PurgeLog, StepsBecomeStatisticsLines)
{
    EXPECT_EQ(feed({row(1, 0, "purge_log:purge_start:"), row(2, 5, "purge_log:proc_start:proc_rotate"),
                    row(3, 10, "purge_log:delete_start:events"), row(4, 40, "purge_log:delete_end:12abc"),
                    row(5, 41, "purge_log:fill_start:stats"), row(6, 43, "purge_log:fill_end:-7"),
                    row(7, 50, "purge_log:drop_partitions_start:3 events"),
                    row(8, 80, "purge_log:drop_partitions_stop:"), row(9, 90, "purge_log:proc_end:proc_rotate"),
                    row(10, 100, "purge_log:purge_phase:1"), row(11, 125, "purge_log:purge_end:0 3")}),
              (std::vector<std::string>{
                  "I purge_stats:purge_start:2026-12-16_10:00:00.0000000",
                  "I purge_stats:records_deleted:events:12:30",
                  "I purge_stats:filled:stats:-7:2",
                  "I purge_stats:partitions_removed:events:3:30",
                  "I purge_stats:proc_duration:proc_rotate:85",
                  "I purge_stats:purge_end:2026-12-16_10:02:05.0000000",
                  "I purge_stats:purge_duration:125",
              }));
    EXPECT_EQ(logger.lastEntryId(), 11);
    EXPECT_EQ(logger.entryTime(), kTen + utils::Ticks(125 * utils::kTicksPerSecond));
}

TEST_F(PurgeLog, BadArgumentsAndFormatsAreReportedAndChangeNothing)
{
    struct Case
    {
        std::vector<da::DebugTableEntry> rows;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{row(1, 0, "purge_log:delete_start:events"), row(2, 1, "purge_log:delete_end:none"),
          row(3, 2, "purge_log:delete_end:5")},
         {"E PurgeLogger: Cannot read number of deleted records from debug info: none"}},
        {{row(4, 3, "purge_log:fill_start:x"), row(5, 4, "purge_log:fill_end:99999999999")},
         {"E PurgeLogger: Cannot read number of filled stuff from debug info: 99999999999"}},
        {{row(6, 5, "purge_log:drop_partitions_start:-1 events"), row(7, 6, "purge_log:drop_partitions_stop:")},
         {"E PurgeLogger: Cannot read number of removed partitions: -1 events"}},
        // A count alone is the count and the table name.
        {{row(8, 7, "purge_log:drop_partitions_start:4"), row(9, 9, "purge_log:drop_partitions_stop:")},
         {"I purge_stats:partitions_removed:4:4:2"}},
        {{row(10, 10, "purge_log:")}, {"E purge log message is not in the correct format: "}},
        {{row(11, 11, "purge_log:purge_start")}, {"E purge log message is not in the correct format: purge_start"}},
        // Ends without their starts give no duration; unknown keys and other messages say nothing.
        {{row(12, 12, "purge_log:purge_end:0 1"), row(13, 13, "purge_log:proc_end:p"),
          row(14, 14, "purge_log:purge_phase:2"), row(15, 15, "Partition check at ...")},
         {"I purge_stats:purge_end:2026-12-16_10:00:12.0000000"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(feed(c.rows), c.lines) << c.rows.front().message;
}

TEST_F(PurgeLog, RowsAlreadySeenOrOlderThanTheLastAreIgnored)
{
    feed({row(5, 10, "other")});
    EXPECT_EQ(feed({row(5, 20, "purge_log:purge_start:"), row(4, 30, "purge_log:purge_start:"),
                    row(6, 9, "purge_log:purge_start:")}),
              std::vector<std::string>{});
    EXPECT_EQ(logger.lastEntryId(), 5);
    // Rows written before the logger was made are not logged either.
    tasks::PurgeLogger late(log, kTen + utils::Ticks(utils::kTicksPerHour));
    late.process(row(100, 60, "purge_log:purge_start:"));
    EXPECT_TRUE(log.lines().empty());
    // A row without a time is reported and skipped.
    logger.process(da::DebugTableEntry{7, std::tm{}, "purge_log:purge_start:"});
    EXPECT_EQ(feed({}), std::vector<std::string>{"E Cannot parse timestamp in debug table entry!"});
    EXPECT_EQ(logger.lastEntryId(), 5);
}

TEST(PurgeProgress, EstimateWeighsThePhasesByTheirAverages)
{
    tasks::PurgeDurationStats stats;
    stats.previousPurges = {{10, 30, 60}, {30, 30, 60}};
    EXPECT_FALSE(stats.estimateProgress()) << "no purge running";
    stats.currentPurge = tasks::PurgeDurationStats::CurrentPurge{1, 15};
    auto estimate = stats.estimateProgress();
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->percentDone, 31.8181818, 1e-6);
    EXPECT_EQ(estimate->msLeft, 75);

    stats.currentPurge = tasks::PurgeDurationStats::CurrentPurge{3, 0};
    estimate = stats.estimateProgress();
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->percentDone, 100.0);
    EXPECT_EQ(estimate->msLeft, 0);

    stats.previousPurges.clear();
    EXPECT_FALSE(stats.estimateProgress()) << "nothing to compare with";
}

class PurgeDurations : public taskstest::TaskTest
{
protected:
    void add(const std::string& time, const std::string& message)
    {
        query("INSERT INTO debug_table (time, category, message) VALUES ('" + time + "', '0', '" + message + "')");
    }
};

TEST_F(PurgeDurations, CompletedPurgesAndTheRunningOneFromTheLastFiveDays)
{
    // Too old, then one that failed, one that removed nothing, one that counts, and one running.
    add("2026-12-10 00:00:00", "purge_log:purge_start:");
    add("2026-12-10 00:00:01", "purge_log:purge_phase:1");
    add("2026-12-10 00:00:02", "purge_log:purge_end:0 5");
    add("2026-12-15 01:00:00", "purge_log:purge_start:");
    add("2026-12-15 01:00:02", "purge_log:purge_end:1 5");
    add("2026-12-15 02:00:00", "purge_log:purge_start:");
    add("2026-12-15 02:00:02", "purge_log:purge_end:0 0");
    add("2026-12-15 03:00:00", "purge_log:purge_start:");
    add("2026-12-15 03:00:01.500", "purge_log:purge_phase:1");
    add("2026-12-15 03:00:04", "purge_log:purge_phase:2");
    add("2026-12-15 03:00:05", "purge_log:purge_end:0 5");
    add("2026-12-16 09:59:00", "purge_log:purge_start:");
    add("2026-12-16 09:59:30", "purge_log:purge_phase:1");
    add("2026-12-16 09:59:40", "other text");

    auto data = factory.create();
    const auto stats = tasks::getPreviousPurgeDurations(*data.area<da::IDatabaseServerData>(), kTen);
    // Row times are whole seconds to the readers.
    EXPECT_EQ(stats.previousPurges, (std::vector<std::vector<std::int64_t>>{{1000, 3000}}));
    ASSERT_TRUE(stats.currentPurge);
    EXPECT_EQ(stats.currentPurge->phasesDone, 1);
    EXPECT_EQ(stats.currentPurge->msSinceLastPhase, 30'000);
}

}  // namespace
