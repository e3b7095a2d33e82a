/*
 * Checks the timing tools against a fake clock, so that durations are exact. TimingStatistics
 * records a labelled point at restart and at each checkpoint, and then logs them in order or
 * summed per label. Two scope objects measure their own lifetime: one logs it, the other writes it
 * to a variable. The recording reporter keeps the lines and can be limited to a level, which shows
 * when nothing is logged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/utils/ElapsedTicksGuard.h"
#include "common/utils/ScopedDurationLog.h"
#include "common/utils/TimingStatistics.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"

namespace
{

// Builds a time point from milliseconds since the epoch, converted to ticks.
utils::TimePoint at(std::int64_t milliseconds)
{
    return utils::TimePoint(utils::Ticks(milliseconds * utils::kTicksPerMillisecond));
}

TEST(TimingStatisticsTest, OnlyTheRestartPointLogsEmpty)
{
    vqtest::FakeTimeSource clock(at(0));
    vqtest::RecordingReporter log;
    utils::TimingStatistics stats(clock);
    // Recording is off until it is enabled, so this has to come before restart.
    stats.setEnabled(true);
    stats.restart("SearchTask 7 'x'");
    stats.logDetailed(log);
    stats.logAggregated(log);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], (std::pair<int, std::string>(Debug, "SearchTask 7 'x': empty")));
    EXPECT_EQ(log.lines()[1].second, "SearchTask 7 'x': empty");
}

TEST(TimingStatisticsTest, DetailedKeepsOrderAndAggregatedSumsPerLabel)
{
    vqtest::FakeTimeSource clock;
    // Restart takes the first reading and each checkpoint the next, so a label covers the time
    // since the point before it: b 0.5 s, a 0.25 s, b 1 s.
    clock.stepThrough({at(1000), at(1500), at(1750), at(2750)});
    vqtest::RecordingReporter log;
    utils::TimingStatistics stats(clock);
    stats.setEnabled(true);
    stats.restart("T");
    stats.checkpoint("b");
    stats.checkpoint("a");
    stats.checkpoint("b");

    stats.logDetailed(log);
    stats.logAggregated(log);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].second, "T:\n  b: 0.5s\n  a: 0.25s\n  b: 1s\n  TOTAL: 1.75s");
    // The aggregated form is ordered by label, not by time: b sums 0.5 s and 1 s to 1.5 s over 2
    // points.
    EXPECT_EQ(log.lines()[1].second,
              "T:\n  a {time: 0.25s, count: 1, avg time: 0.25s}\n  b {time: 1.5s, count: 2, avg time: 0.75s}\n"
              "  TOTAL: 1.75s");
}

TEST(TimingStatisticsTest, DisabledRecorderOrClosedSinkProducesNothing)
{
    vqtest::FakeTimeSource clock(at(0));
    vqtest::RecordingReporter log;
    utils::TimingStatistics off(clock);
    off.restart("T");
    off.checkpoint("a");
    EXPECT_TRUE(off.points().empty());
    off.logDetailed(log);

    utils::TimingStatistics on(clock);
    on.setEnabled(true);
    on.restart("T");
    on.checkpoint("a");
    // The lines are logged at Debug, which a reporter limited to Info does not take.
    vqtest::RecordingReporter infoOnly(Info);
    on.logDetailed(infoOnly);
    on.logAggregated(infoOnly);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(infoOnly.lines().empty());
}

TEST(TimingStatisticsTest, ScopeToolsMeasureTheirScope)
{
    vqtest::FakeTimeSource clock;
    // The log scope uses the first two readings, at its start and end (2600 - 100 = 2.5 s), and
    // the guard uses the other two (40 ms).
    clock.stepThrough({at(100), at(2600), at(0), at(40)});
    vqtest::RecordingReporter log;
    {
        utils::ScopedDurationLog scope("reading", log, true, clock);
    }
    // The start value differs from any expected result, so a guard that writes nothing is noticed.
    std::int64_t elapsed = -1;
    {
        utils::ElapsedTicksGuard guard(&elapsed, clock);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], (std::pair<int, std::string>(Debug, "reading: 2.5s")));
    EXPECT_EQ(elapsed, 40 * utils::kTicksPerMillisecond);

    vqtest::RecordingReporter infoOnly(Info);
    {
        utils::ScopedDurationLog quiet("reading", infoOnly, true, clock);
        // This reporter does take Debug lines, so here the flag alone keeps the log silent.
        utils::ScopedDurationLog disabled("reading", log, false, clock);
    }
    EXPECT_TRUE(infoOnly.lines().empty());
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
