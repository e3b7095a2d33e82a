/*
 * Tests how recorded statement totals become average durations, and how a scaled average is split
 * into one wait before a statement and one after it. A test puts rows into the statistics, has the
 * provider recompute its durations, and then asks for delays or runs statements through a
 * throttled connection; without the recomputation the new rows have no effect. The clock is a fake
 * that moves when a test advances it. The stop event is shared with the provider, and setting it
 * turns a wait into a shutdown error.
 */
#include <gtest/gtest.h>

#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/threads/StopEvent.h"
#include "db/decorators/ConnectionWithThrottling.h"
#include "db/decorators/DbTestSupport.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/IStatementsStatisticsManager.h"
#include "db/decorators/StatementsStatisticsCollector.h"
#include "support/FakeTimeSource.h"

namespace
{

using dbc::SqlRequest;
constexpr std::int64_t kMs = utils::kTicksPerMillisecond;

// Statistics whose totals a test sets row by row.
class FixedStatistics : public dbc::IStatementsStatisticsManager
{
public:
    // Appends a row and does not replace one with the same id, so a test that wants new figures
    // for a statement clears the rows first.
    void set(std::int32_t id, std::int64_t calls, std::int64_t totalTime)
    {
        dbc::StatementStatistics row;
        row.statementId = id;
        row.calls = calls;
        row.totalTime = totalTime;
        rows.push_back(row);
    }
    // The rows are visible through getTotalStatistics alone; there is no collector to record into,
    // and both limited reports come back empty.
    std::shared_ptr<dbc::StatementsStatisticsCollector> getCollector(std::uint64_t) override { return nullptr; }
    dbc::StatementsStatisticsReport getIntervalReport(const dbc::ReportLimits&) override { return {}; }
    dbc::StatementsStatisticsReport getTotalReport(const dbc::ReportLimits&) override { return {}; }
    dbc::StatementsStatisticsReport getTotalStatistics() override
    {
        dbc::StatementsStatisticsReport report;
        report.rows = rows;
        return report;
    }
    void resetTotals() override { rows.clear(); }

    std::vector<dbc::StatementStatistics> rows;
};

// The provider gets the addresses of statistics and stop as well as the clock, so it is declared
// after them: they are constructed before it and destroyed after it.
struct Throttling
{
    explicit Throttling(const std::string& ini = "")
        : configuration("[DatabaseThrottling]\n" + ini), provider(DummyIReporting::instance(), &statistics, &stop, time)
    {
        // The provider's constructor takes no configuration; settings reach it through this
        // listener. The tests here don't change the file afterwards, so they rely on registration
        // delivering the current values.
        configuration.get()->addListener(provider.getListener());
    }

    dbtest::TestConfiguration configuration;
    FixedStatistics statistics;
    utils::StopEvent stop;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'000'000'000'000))};
    dbc::DbThrottlingProvider provider;
};

TEST(DbThrottling, DelaysSplitTheScaledAverage)
{
    struct Case
    {
        const char* factor;
        std::int64_t total;  // 0: no delay
    };
    // The average is 800 ms / 4 calls = 200 ms, and the factor scales it: 1.0 gives 200 ms and 0.5
    // gives 100 ms. Zero and negative factors switch the delay off.
    const Case cases[] = {{"1.0", 200 * kMs}, {"0.5", 100 * kMs}, {"0", 0}, {"-1", 0}};
    for (const auto& c : cases)
    {
        Throttling t(std::string("ThrottlingFactor=") + c.factor + "\n");
        t.statistics.set(500, 4, 800 * kMs);
        t.provider.updateStatementsDuration();
        // The split may differ from call to call, so the bounds are checked repeatedly. For a
        // total of 200 ms the first wait lies between 2 and 198 ms, and the second makes up the
        // rest exactly.
        for (int draw = 0; draw < 50; ++draw)
        {
            const auto delays = t.provider.getDelays(500);
            if (c.total == 0)
            {
                EXPECT_FALSE(delays) << c.factor;
                break;
            }
            ASSERT_TRUE(delays) << c.factor;
            EXPECT_GE(delays->first, c.total / 100) << c.factor;
            EXPECT_LE(delays->first, c.total - c.total / 100) << c.factor;
            EXPECT_EQ(delays->first + delays->second, c.total) << c.factor;
        }
        EXPECT_FALSE(t.provider.getDelays(501)) << "never measured";
    }
}

TEST(DbThrottling, UpdateSkipsRowsAndAveragesUntilTheEntryExpires)
{
    Throttling t;
    t.statistics.set(600, 1, 100 * kMs);
    // With no calls there is nothing to divide the time by, so the row must not produce an
    // average.
    t.statistics.set(700, 0, 100 * kMs);  // no call
    t.statistics.set(869, 1, 100 * kMs);  // grid query
    t.statistics.set(373, 1, 100 * kMs);  // event rotation
    t.provider.updateStatementsDuration();
    EXPECT_EQ(t.provider.findDuration(600)->averageTicks, 100 * kMs);
    // Statements 869 and 373 have a call and a time just like 600, so they are left out because of
    // their ids and not their figures.
    for (const int skipped : {700, 869, 373})
        EXPECT_FALSE(t.provider.findDuration(skipped)) << skipped;

    // Without this the old row of 100 ms would stay beside the new one, since set appends.
    t.statistics.rows.clear();
    t.statistics.set(600, 1, 300 * kMs);
    // An hour later the entry is blended with the new figure: (100 + 300) / 2 = 200 ms.
    t.time.advance(utils::Ticks(utils::kTicksPerHour));
    t.provider.updateStatementsDuration();
    EXPECT_EQ(t.provider.findDuration(600)->averageTicks, 200 * kMs) << "younger than a day: averaged";

    // The row still says 300 ms. Blending once more would give (200 + 300) / 2 = 250 ms, so a
    // result of 300 shows that the old average was discarded.
    t.time.advance(utils::Ticks(utils::kTicksPerDay));
    t.provider.updateStatementsDuration();
    EXPECT_EQ(t.provider.findDuration(600)->averageTicks, 300 * kMs) << "older than a day: replaced";
}

TEST(DbThrottling, ExcludedStatementsAreTrimmedAndUnknownNamesMeanMisc)
{
    struct Case
    {
        const char* setting;
        std::vector<std::int32_t> excluded;
    };
    // An empty setting differs from a missing one: it counts as a single unknown name, which maps
    // to id 0, while a missing setting excludes nothing. Statement 4 is in no list and shows that
    // the others are still measured.
    const Case cases[] = {
        {"ExcludedStatements= PREPARE_STATEMENT , UTC_TIMESTAMP\n", {2, 3}},
        {"ExcludedStatements=\n", {0}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        Throttling t(c.setting);
        for (const std::int32_t id : {0, 2, 3, 4})
        {
            t.statistics.set(id, 1, 10 * kMs);
        }
        t.provider.updateStatementsDuration();
        for (const std::int32_t id : {0, 2, 3, 4})
        {
            const bool excluded = std::find(c.excluded.begin(), c.excluded.end(), id) != c.excluded.end();
            EXPECT_EQ(t.provider.findDuration(id).has_value(), !excluded) << c.setting << " statement " << id;
        }
    }
}

TEST(DbThrottling, StopEndsAWaitAndAFailureSkipsTheSecondWait)
{
    Throttling t;
    t.statistics.set(800, 1, 10);  // one microsecond: the waits themselves take no noticeable time
    // Preparation gets a duration as well, because this test later expects prepareStatement to be
    // refused during shutdown.
    t.statistics.set(static_cast<std::int32_t>(dbc::sqlStatement<"PREPARE_STATEMENT">()), 1, 10);
    t.provider.updateStatementsDuration();
    auto backEnd = std::make_shared<dbtest::ScriptedConnection>();
    dbc::ConnectionWithThrottling connection(backEnd, &t.provider);
    auto statement = connection.createStatement();

    statement->execute(SqlRequest(800, "SELECT 1"));
    // Statement 801 has no row and therefore no wait; both statements must still reach the back
    // end.
    statement->execute(SqlRequest(801, "SELECT 1"));
    EXPECT_EQ(backEnd->executions, 2);

    // The statement fails while the server begins to stop: its own error comes out, not the shutdown.
    backEnd->onExecute = [&](const SqlRequest&) {
        // The stop is set before the throw, so a wait after the failed statement would see it and
        // replace the statement's error with the shutdown error.
        t.stop.set();
        throw dbtest::TestSqlError(1064, false);
    };
    EXPECT_THROW(statement->execute(SqlRequest(800, "SELECT 1")), dbtest::TestSqlError);

    // Once stopping, a delayed statement does not run at all.
    backEnd->onExecute = [](const SqlRequest&) {};
    // Taken after the failed statement, which was counted too, so that the checks below measure
    // just what arrives during shutdown.
    const int before = backEnd->executions;
    try
    {
        // The wait before the statement notices the stop and throws, so the DELETE is not passed
        // down and the count stays the same.
        statement->executeUpdate(SqlRequest(800, "DELETE FROM t"));
        FAIL() << "no exception";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_STREQ(e.what(), "Server shutdown");
        // The shutdown error presents itself as a lost connection, so callers that test for one
        // treat it that way.
        EXPECT_TRUE(e.isConnectionLost(false));
        EXPECT_FALSE(e.isOutOfSpace());
    }
    EXPECT_EQ(backEnd->executions, before);
    EXPECT_THROW(connection.prepareStatement(SqlRequest(800, "SELECT ?")), dbc::SQLException);
    statement->execute(SqlRequest(801, "SELECT 1"));
    EXPECT_EQ(backEnd->executions, before + 1) << "statements without a usual duration are not delayed";
}

TEST(DbThrottling, SuccessWaitsAfterwardsToo)
{
    Throttling t;
    t.statistics.set(800, 1, 10);
    t.provider.updateStatementsDuration();
    auto backEnd = std::make_shared<dbtest::ScriptedConnection>();
    dbc::ConnectionWithThrottling connection(backEnd, &t.provider);
    // Prepared before the stop is set, so that the exception checked below can come from the
    // execution alone.
    auto prepared = connection.prepareStatement(SqlRequest(800, "SELECT 1"));
    // Set from inside the statement, when the first wait is already over; only the second wait is
    // left to notice it.
    backEnd->onExecute = [&](const SqlRequest&) { t.stop.set(); };
    EXPECT_THROW(prepared->executeQuery(), dbc::SQLException) << "the wait after the statement sees the stop";
    // The statement did run, although its caller gets an exception: a shutdown error does not
    // prove that nothing was executed.
    EXPECT_EQ(backEnd->executions, 1);
}

TEST(DbThrottling, TaskRunsAtTheConfiguredInterval)
{
    Throttling t("StatisticInterval=30s\n");
    const auto task = t.provider.getUpdateStatementsDurationTask();
    EXPECT_STREQ(task->getName(), "DbThrottling");
    EXPECT_EQ(task->interval(), utils::Ticks(30 * utils::kTicksPerSecond));
    // Has to be an ASSERT, since the next check dereferences the optional.
    ASSERT_TRUE(task->firstRun());
    // Half an interval from the provider's now.
    EXPECT_EQ(*task->firstRun(), t.time.now() + utils::Ticks(15 * utils::kTicksPerSecond));
}

}  // namespace
