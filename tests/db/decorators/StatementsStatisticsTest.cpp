/*
 * Tests how executions are gathered per statement id and turned into reports that are sorted by
 * time, cut to limits and closed by a remainder row with id 0. The manager hands out a collector
 * for a connection and merges what it holds into interval and total figures; the statistics
 * decorator feeds it by timing each call. Sorting, merging and resetting are tested on collectors
 * and the manager directly, and timing on a scripted back end with a fake clock. The fixture tests
 * use a MariaDB server, for real error codes and a session that is really killed.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "common/utils/ITimeSource.h"
#include "db/decorators/ConnectionWithStatistics.h"
#include "db/decorators/DbTestSupport.h"
#include "db/decorators/StatementsStatisticsCollector.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::ReportLimits;
using dbc::SqlRequest;
using dbc::StatementsStatisticsCollector;

// Keeps the order of the report, so comparing the result checks the sorting as well as the values.
// Calls and errors are left out.
std::vector<std::pair<std::int32_t, std::int64_t>> rowsOf(const dbc::StatementsStatisticsReport& report)
{
    std::vector<std::pair<std::int32_t, std::int64_t>> rows;
    for (const auto& r : report.rows)
        rows.emplace_back(r.statementId, r.totalTime);
    return rows;
}

TEST(StatementsStatistics, ReportsAreSortedTrimmedAndEndWithTheRemainder)
{
    using Rows = std::vector<std::pair<std::int32_t, std::int64_t>>;
    // The limits read as two pairs: a switch with the maximum number of rows, then a switch with
    // the share of the total time in percent.
    struct Case
    {
        const char* name;
        Rows times;  // statement -> total time
        ReportLimits limits;
        Rows expected;
    };
    // In the first case the total is 100 and the limit 90: sorted by time, 50 and then 50 + 30 =
    // 80 stay within it, but adding 20 would reach 100, so that row goes into the remainder. A sum
    // of exactly 90 is still kept, while a first row of 95 leaves no row but the remainder. The
    // remainder row is there even when it is zero or there is no data at all.
    const Case cases[] = {
        {"time share 90 keeps 50 and 30",
         {{10, 20}, {11, 50}, {12, 30}},
         {false, 0, true, 90},
         {{11, 50}, {12, 30}, {0, 20}}},
        {"first row already over the share", {{10, 95}, {11, 5}}, {false, 0, true, 90}, {{0, 100}}},
        {"sum equal to the limit keeps its row",
         {{10, 50}, {11, 40}, {12, 10}},
         {false, 0, true, 90},
         {{10, 50}, {11, 40}, {0, 10}}},
        {"max rows 0 keeps none", {{10, 5}, {11, 7}}, {true, 0, false, 0}, {{0, 12}}},
        {"max rows 1", {{10, 5}, {11, 7}}, {true, 1, false, 0}, {{11, 7}, {0, 5}}},
        {"100 percent turns the cut off", {{10, 95}, {11, 5}}, {false, 0, true, 100}, {{10, 95}, {11, 5}, {0, 0}}},
        {"MISC only in the remainder", {{0, 40}, {10, 60}}, {false, 0, false, 0}, {{10, 60}, {0, 40}}},
        {"empty", {}, {true, 25, false, 0}, {{0, 0}}},
    };
    for (const auto& c : cases)
    {
        StatementsStatisticsCollector collector(utils::defaultTimeSource());
        for (const auto& [id, time] : c.times)
            collector.addExecution(id, time);
        const auto report = collector.buildReport(c.limits);
        EXPECT_EQ(rowsOf(report), c.expected) << c.name;
        EXPECT_EQ(report.totalCalls, static_cast<std::int64_t>(c.times.size())) << c.name;
        // Ids within a case are distinct, so each row before the remainder stands for one call and
        // the remainder has to hold the others. With max rows 0 that is 2 + 1 - 1 = 2 calls.
        EXPECT_EQ(report.rows.back().calls + static_cast<std::int64_t>(report.rows.size()) - 1, report.totalCalls)
            << c.name;
    }
}

TEST(StatementsStatistics, FailuresKeepTheFirstTextPerCode)
{
    StatementsStatisticsCollector collector(utils::defaultTimeSource());
    collector.addFailedExecution(20, 3, dbtest::TestSqlError(1064, false, false, false, "first text"));
    collector.addFailedExecution(20, 4, dbtest::TestSqlError(1146, false));
    collector.addFailedExecution(20, 5, dbtest::TestSqlError(1064, false, false, false, "second text"));
    collector.addExecution(20, 1);

    dbc::StatementsStatisticsReport report;
    collector.collect(report);
    ASSERT_EQ(report.rows.size(), 1u);
    const auto& row = report.rows[0];
    // Failed executions count as calls and their time is included: 3 failures and 1 success make 4
    // calls and 3 + 4 + 5 + 1 = 13 ticks.
    EXPECT_EQ(row.calls, 4);
    EXPECT_EQ(row.errors, 3);
    EXPECT_EQ(row.totalTime, 13);
    ASSERT_EQ(row.errorDetails.size(), 2u);
    // Each code maps to its number of failures and one text. The second 1064 raises the number to
    // 2 but leaves the first text in place.
    EXPECT_EQ(row.errorDetails.at(1064).first, 2);
    EXPECT_EQ(row.errorDetails.at(1064).second,
              dbtest::TestSqlError(1064, false, false, false, "first text").describe(false));
    EXPECT_EQ(row.errorDetails.at(1146).first, 1);
}

TEST(StatementsStatistics, IntervalRestartsWhileTotalsKeepEverything)
{
    dbc::StatementsStatisticsManager manager(utils::defaultTimeSource());
    {
        // Held for the length of this block, as a connection would hold it; the end of the block
        // gives up the test's reference.
        auto collector = manager.getCollector(1);
        collector->addExecution(30, 10);
        // Asking for the interval report also starts a new interval, which is why the next one
        // lists statement 31 and not 30.
        EXPECT_EQ(manager.getIntervalReport({}).totalCalls, 1);
        collector->addExecution(31, 20);
        const auto interval = manager.getIntervalReport({});
        EXPECT_EQ(rowsOf(interval), (std::vector<std::pair<std::int32_t, std::int64_t>>{{31, 20}, {0, 0}}));
        // The totals still cover both statements, although each has already been reported in an
        // interval.
        EXPECT_EQ(manager.getTotalReport({}).totalCalls, 2);
        EXPECT_EQ(manager.collectorCount(), 1u);
    }
    // The connection's collector is no longer held: it is dropped, its data stay in the totals.
    EXPECT_EQ(manager.getTotalStatistics().rows.size(), 2u);
    EXPECT_EQ(manager.collectorCount(), 0u);
    manager.resetTotals();
    EXPECT_EQ(manager.getTotalReport({}).totalCalls, 0);
    EXPECT_EQ(manager.getTotalReport({}).rows.size(), 1u) << "remainder row of zeros";
}

// The two threads merge the same pair in opposite directions. If each merge locked its source and
// then its target, both threads could hold one lock and wait for the other without end, and the
// joins would hang.
TEST(StatementsStatistics, OppositeMergesDoNotDeadlock)
{
    StatementsStatisticsCollector a(utils::defaultTimeSource());
    StatementsStatisticsCollector b(utils::defaultTimeSource());
    std::thread t1([&] {
        for (int i = 0; i < 3000; ++i)
        {
            a.addExecution(5, 1);
            // With true the merge has to empty its source; otherwise the same calls would be added
            // again in the next round and the final sum would be too high.
            a.mergeInto(b, true);
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < 3000; ++i)
        {
            b.addExecution(6, 1);
            b.mergeInto(a, true);
        }
    });
    t1.join();
    t2.join();
    // Calls travel back and forth, so how they are spread over a and b at the end depends on
    // timing. Only the sum is fixed: 2 threads x 3000 calls = 6000.
    dbc::StatementsStatisticsReport ra;
    dbc::StatementsStatisticsReport rb;
    a.collect(ra);
    b.collect(rb);
    EXPECT_EQ(ra.totalCalls + rb.totalCalls, 6000) << "nothing lost or counted twice";
}

// A call is timed on the connection's time source from before it to after it, a failed one too, and a
// period starts at the source's time.
TEST(StatementsStatistics, CallsAndPeriodsAreTimedOnTheGivenSource)
{
    vqtest::FakeTimeSource time;
    dbc::StatementsStatisticsManager manager(time);
    auto backEnd = std::make_shared<dbtest::ScriptedConnection>();
    dbc::ConnectionWithStatistics connection(backEnd, &manager, time);
    auto statement = connection.createStatement();
    const utils::TimePoint start(utils::Ticks(1'000));

    // One reading for the moment before the call and one for the moment after it, so the recorded
    // time is exactly the difference, 70 ticks.
    time.stepThrough({start, start + utils::Ticks(70)});
    statement->execute(SqlRequest(120, "SELECT 1"));
    backEnd->onExecute = [](const SqlRequest&) { throw dbtest::TestSqlError(1064, false); };
    time.stepThrough({start, start + utils::Ticks(30)});
    EXPECT_THROW(statement->execute(SqlRequest(121, "SELEC")), dbtest::TestSqlError);

    std::map<std::int32_t, dbc::StatementStatistics> byId;
    // Indexed by id so that the checks don't depend on the order of the rows. A missing statement
    // would read as a row of zeros and fail the comparison.
    for (const auto& r : manager.getTotalStatistics().rows)
        byId[r.statementId] = r;
    EXPECT_EQ(byId[120].totalTime, 70);
    EXPECT_EQ(byId[121].totalTime, 30);
    EXPECT_EQ(byId[121].errors, 1);

    manager.resetTotals();
    // The clock still stands at the last reading it was given, the end of the failed call, and so
    // the new period starts there.
    EXPECT_EQ(manager.getTotalStatistics().periodStart, start + utils::Ticks(30));
}

// The database is created once and shared by the tests of the suite, while driver, reporter and
// manager belong to a single test, so each test begins with empty statistics.
class StatisticsOnMariaDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { database = std::make_unique<vqtest::MariaDbDatabase>("stats"); }
    static void TearDownTestSuite() { database.reset(); }

    // The connection uses the fixture's reporter and manager, so it must not outlive the test
    // object.
    std::shared_ptr<dbc::Connection> connect()
    {
        return std::make_shared<dbc::ConnectionWithStatistics>(std::shared_ptr<dbc::Connection>(driver.createConnection(
                                                                   database->settings(), reporter, vqtest::realTime())),
                                                               &manager, utils::defaultTimeSource());
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter reporter;
    dbc::StatementsStatisticsManager manager{utils::defaultTimeSource()};
};

std::unique_ptr<vqtest::MariaDbDatabase> StatisticsOnMariaDb::database;

TEST_F(StatisticsOnMariaDb, ExecutionsFailuresAndPreparationsAreCounted)
{
    auto connection = connect();
    auto statement = connection->createStatement();
    statement->execute(SqlRequest(100, "SELECT 1"));
    statement->executeQuery(SqlRequest(100, "SELECT 2"));
    EXPECT_THROW(statement->execute(SqlRequest(101, "SELEC nonsense")), dbc::SQLException);

    auto prepared = connection->prepareStatement(SqlRequest(102, "SELECT ?"));
    // Parameter indexes start at 0, so this fills the one placeholder.
    prepared->setInt32(0, 5);
    prepared->executeQuery();
    // The server already rejects the unknown table while preparing, so no execution of statement
    // 103 takes place.
    EXPECT_THROW(connection->prepareStatement(SqlRequest(103, "SELECT * FROM no_such_table")), dbc::SQLException);

    const auto stats = manager.getTotalStatistics();
    std::map<std::int32_t, dbc::StatementStatistics> byId;
    for (const auto& r : stats.rows)
        byId[r.statementId] = r;
    EXPECT_EQ(byId[100].calls, 2);
    EXPECT_EQ(byId[101].calls, 1);
    EXPECT_EQ(byId[101].errors, 1);
    ASSERT_EQ(byId[101].errorDetails.count(1064), 1u);
    EXPECT_EQ(byId[102].calls, 1);
    // Uses count because operator[] would insert an empty row for 103 and hide the difference
    // between absent and zero.
    EXPECT_EQ(byId.count(103), 0u) << "a failed preparation counts under PREPARE_STATEMENT";
    // Both preparations are booked under id 2: the one for 102 succeeded and the one for 103
    // failed, giving 2 calls and 1 error.
    EXPECT_EQ(byId[2].calls, 2);
    EXPECT_EQ(byId[2].errors, 1);
    EXPECT_EQ(byId[2].errorDetails.count(1146), 1u);
}

TEST_F(StatisticsOnMariaDb, LostConnectionIsNotCounted)
{
    auto connection = connect();
    // Read while the session is alive, since the KILL below needs its number.
    const auto id = connection->connectionId();
    ASSERT_TRUE(id.first);
    auto statement = connection->createStatement();
    // The session is ended from outside this connection, so the loss comes to light when the next
    // statement is sent.
    vqtest::MariaDbDatabase::queryServer("KILL " + std::to_string(id.second));
    EXPECT_THROW(statement->execute(SqlRequest(110, "SELECT 1")), dbc::SQLException);
    // The statement must not appear at all, not even as a failed call, so a dropped connection
    // doesn't distort its figures.
    for (const auto& r : manager.getTotalStatistics().rows)
        EXPECT_NE(r.statementId, 110);
}

}  // namespace
