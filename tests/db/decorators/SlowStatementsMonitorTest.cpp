#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "common/utils/ITimeSource.h"
#include "db/decorators/ConnectionWithSlowStatementsMonitoring.h"
#include "db/decorators/DbTestSupport.h"
#include "db/decorators/SlowStatementsMonitor.h"
#include "support/Eventually.h"
#include "support/FakeConnectionManager.h"
#include "support/FakeTimeSource.h"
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
    // At Info, so the monitor thread's Debug start line cannot land among the lines checked below.
    vqtest::RecordingReporter sink(Info);
    dbc::SlowStatementsMonitor monitor(sink, nullptr, nullptr, 60 * kSecond, 5 * kSecond, utils::defaultTimeSource());
    std::unordered_map<std::uint64_t, dbc::SlowStatementRow> previous;

    struct Step
    {
        const char* what;
        std::vector<dbc::SlowStatementRow> rows;
        std::int64_t nextWait;
        const char* logged;  // null: nothing
    };
    const Step steps[] = {
        {"first sight",
         {row(7, 61, "SELECT a"), row(8, 58, "SELECT b")},
         5 * kSecond,
         "slow_statements:(7) root@localhost db Query 61s - \"SELECT a\""},
        {"still running", {row(7, 75, "SELECT a")}, 60 * kSecond, nullptr},
        {"shorter time: a new statement",
         {row(7, 62, "SELECT a"), row(9, 30, "SELECT c")},
         30 * kSecond,
         "slow_statements:(7) root@localhost db Query 62s - \"SELECT a\""},
        {"other text",
         {row(7, 90, "SELECT z"), row(3, 60, "SELECT y")},
         60 * kSecond,
         "slow_statements:(7) root@localhost db Query 90s - \"SELECT z\"; (3) root@localhost db Query 60s - \"SELECT "
         "y\""},
        {"nothing running", {}, 60 * kSecond, nullptr},
        {"gone and back",
         {row(3, 61, "SELECT y")},
         60 * kSecond,
         "slow_statements:(3) root@localhost db Query 61s - \"SELECT y\""},
        {"secrets hidden",
         {row(4, 70, "SET PASSWORD FOR 'bob' = PASSWORD('hunter2')")},
         60 * kSecond,
         "slow_statements:(4) root@localhost db Query 70s - \"SET PASSWORD FOR '***' = PASSWORD('***')\""},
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

TEST(SlowStatementsMonitor, FailedCheckIsLoggedAndTheThreadGoesOn)
{
    vqtest::RecordingReporter sink;
    // A database that cannot be reached: the first check fails at once, the second waits until the test
    // lets it fail too, so the monitor's thread is at a known point.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    vqtest::FakeConnectionManager database;
    database.unreachable = [released](int request) -> std::shared_ptr<dbc::Connection> {
        if (request == 1)
            throw std::runtime_error("no database");
        released.wait();
        throw std::runtime_error("released");
    };
    {
        // One tick: every statement is slow, and the checks follow each other at once.
        dbc::SlowStatementsMonitor monitor(sink, &database, nullptr, 1, 1, utils::defaultTimeSource());
        vqtest::eventually([&] { return database.requests >= 2; });
        EXPECT_TRUE(sink.contains("Slow statements monitor error.. no database"));

        auto backEnd = std::make_shared<dbtest::ScriptedConnection>();
        dbc::ConnectionWithSlowStatementsMonitoring connection(backEnd, &monitor, utils::defaultTimeSource());
        backEnd->onExecute = [](const dbc::SqlRequest&) { throw dbtest::TestSqlError(1064, false); };
        EXPECT_THROW(
            connection.createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"PREPARE_STATEMENT">(), "SELEC")),
            dbtest::TestSqlError);
        EXPECT_TRUE(sink.contains("slow_statement_finished:NONE:PREPARE_STATEMENT:SELEC"))
            << "written for a failed statement too, without a session id";
        release.set_value();
    }
}

// The pause before each check is measured on the monitor's time source: no check comes before the
// slow-statement time has passed on it, and one comes as soon as it has.
TEST(SlowStatementsMonitor, ChecksArePacedByItsTimeSource)
{
    using std::chrono::milliseconds;
    vqtest::RecordingReporter sink(Info);
    vqtest::FakeConnectionManager database;
    vqtest::FakeTimeSource time;
    dbc::SlowStatementsMonitor monitor(sink, &database, nullptr, 60 * kSecond, 5 * kSecond, time);
    ASSERT_TRUE(time.awaitWaits(1));
    EXPECT_EQ(time.lastTimeout(), milliseconds(60'000));

    time.advanceSteady(std::chrono::seconds(59));
    time.advance(utils::Ticks(0));
    ASSERT_TRUE(time.awaitWaits(2));
    EXPECT_EQ(time.lastTimeout(), milliseconds(1'000)) << "the rest of the pause";
    EXPECT_EQ(database.requests, 0);

    time.advanceSteady(std::chrono::seconds(1));
    time.advance(utils::Ticks(0));
    ASSERT_TRUE(vqtest::eventually([&] { return monitor.checksDone() == 1; }));
    EXPECT_EQ(database.requests, 1);
    // The check failed (no database): the next pause is the slow-statement time again.
    ASSERT_TRUE(time.awaitWaits(3));
    EXPECT_EQ(time.lastTimeout(), milliseconds(60'000));
}

}  // namespace
