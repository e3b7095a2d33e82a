#include <gtest/gtest.h>

#include "db/decorators/SlowStatementsMonitor.h"
#include "support/RecordingReporter.h"

namespace
{

constexpr std::int64_t kSecond = 10'000'000;

dbc::SlowStatementRow row(std::uint64_t id, std::int32_t seconds, const char* text)
{
    return dbc::SlowStatementRow{id, seconds, text, "root@localhost db Query"};
}

// The decisions of a check over given rows, with the defaults (60 s slow, 5 s margin). The monitor's
// thread waits for its first check a minute away, so it never queries here; destroying the monitor ends
// that wait at once.
TEST(SlowStatementsMonitor, ChecksLogNewSlowStatementsOnceAndTimeTheNextCheck)
{
    vqtest::RecordingReporter sink;
    dbc::SlowStatementsMonitor monitor(&sink, nullptr, nullptr, 60 * kSecond, 5 * kSecond);
    std::unordered_map<std::uint64_t, dbc::SlowStatementRow> previous;

    struct Step
    {
        const char* what;
        std::vector<dbc::SlowStatementRow> rows;
        std::int64_t nextWait;
        const char* logged;  // null: nothing
    };
    const Step steps[] = {
        {"first sight", {row(7, 61, "SELECT a"), row(8, 58, "SELECT b")}, 5 * kSecond,
         "slow_statements:(7) root@localhost db Query 61s - \"SELECT a\""},
        {"still running", {row(7, 75, "SELECT a")}, 60 * kSecond, nullptr},
        {"shorter time: a new statement", {row(7, 62, "SELECT a"), row(9, 30, "SELECT c")}, 30 * kSecond,
         "slow_statements:(7) root@localhost db Query 62s - \"SELECT a\""},
        {"other text", {row(7, 90, "SELECT z"), row(3, 60, "SELECT y")}, 60 * kSecond,
         "slow_statements:(7) root@localhost db Query 90s - \"SELECT z\"; (3) root@localhost db Query 60s - \"SELECT y\""},
        {"nothing running", {}, 60 * kSecond, nullptr},
        {"gone and back", {row(3, 61, "SELECT y")}, 60 * kSecond,
         "slow_statements:(3) root@localhost db Query 61s - \"SELECT y\""},
    };
    for (const auto& step : steps)
    {
        sink.clear();
        EXPECT_EQ(monitor.evaluate(step.rows, previous), step.nextWait) << step.what;
        const auto lines = sink.lines();
        if (step.logged)
        {
            ASSERT_EQ(lines.size(), 1u) << step.what;
            EXPECT_EQ(lines[0].second, step.logged) << step.what;
            EXPECT_EQ(lines[0].first, Info);
        }
        else
            EXPECT_TRUE(lines.empty()) << step.what;
    }
}

}  // namespace
