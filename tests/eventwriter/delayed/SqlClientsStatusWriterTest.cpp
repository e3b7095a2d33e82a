/*
 * Runs the clients' status writer against a database and compares the stored rows with expected
 * text. Callers put daily totals and per-computer records into the writer's memory, complete()
 * moves them to daily_events and clients, and query() reads the tables back as text. The cases
 * differ in what becomes of the held figures: a success empties them, an unreachable database
 * leaves them for the next call, and a statement error or destruction loses them.
 */
#include "eventwriter/delayed/SqlClientsStatusWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DelayedWritersDb.h"
#include "support/FakeConnectionManager.h"
#include "support/FakeTimeSource.h"
#include "tests/support/RealTime.h"

namespace
{

// 2026-12-01 10:00:00, 2026-12-02 08:30:15 and 1969-12-31 23:00:00 UTC.
constexpr std::int64_t kStatusFirstDay = 17961192000000000;
constexpr std::int64_t kStatusSecondDay = 17962002150000000;
// One hour before the epoch in 100 ns ticks: -3600 s times 10,000,000. Division that truncates
// toward zero would put it on 1970-01-01, so it exercises rounding down to the start of the day.
constexpr std::int64_t kStatusBefore1970 = -36000000000;

class SqlClientsStatusWriterTest : public vqtest::DelayedWritersDb
{
protected:
    SqlClientsStatusWriterTest()
    {
        database.query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'pc10', 0), "
                       "(11, 1, 'pc11', 0)");
        database.query("INSERT INTO clients (client_id, last_events, last_connected, status_number_2) VALUES "
                       "(10, '2026-12-01 12:00:00', '2026-11-01 00:00:00', 9), (11, NULL, NULL, NULL)");
    }

    eventwriter::SqlClientsStatusWriter makeWriter()
    {
        return eventwriter::SqlClientsStatusWriter(log, *catalogue, *connections, nullptr, time, retryOptions());
    }

    // Starts on the second day, so a stamp taken from it reads 2026-12-02 08:30:15. The writer
    // follows later changes: advancing the clock after makeWriter() moves the next stamp.
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStatusSecondDay))};
};

TEST_F(SqlClientsStatusWriterTest, DailyTotalsFromSeveralThreadsAreWrittenOnceForComputerZero)
{
    auto writer = makeWriter();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&writer] {
            for (int i = 0; i < 100; ++i)
            {
                // Each day gets 400 calls from the four threads: 400 times {1, 2} gives 400 and
                // 800, and 400 times {0, 1} gives 0 and 400. A lost update would show as a smaller
                // sum.
                writer.addDailyEvents(kStatusFirstDay, {1, 2});
                writer.addDailyEvents(kStatusSecondDay, {0, 1});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    writer.addDailyEvents(kStatusBefore1970, {3, 4});
    // A time before 1970 belongs to the whole day that starts before it.
    EXPECT_EQ(writer.dailyTotals().count(-utils::kTicksPerDay), 1u);
    writer.complete();
    EXPECT_EQ(query("SELECT client_id, day, stored_events, all_events FROM daily_events ORDER BY day"),
              "0\t1969-12-31\t3\t4\n0\t2026-12-01\t400\t800\n0\t2026-12-02\t0\t400");
    // A second completion has nothing left to add, so the sum stays 800 + 400 + 4 = 1204; totals
    // still held would be added again.
    writer.complete();
    EXPECT_EQ(query("SELECT SUM(all_events) FROM daily_events"), "1204");
}

TEST_F(SqlClientsStatusWriterTest, StatusRecordsUpdateTheComputersRows)
{
    auto writer = makeWriter();
    // An older event time never lowers the stored one.
    writer.updateLastEventTime(10, utils::TimePoint(utils::Ticks(kStatusFirstDay)));
    writer.updateLastEventTime(11, utils::TimePoint(utils::Ticks(kStatusFirstDay)));
    writer.updateLastEventTime(11, utils::TimePoint(utils::Ticks(kStatusSecondDay)));
    writer.updateLastEventTime(11, utils::TimePoint(utils::Ticks(kStatusFirstDay)));
    writer.stampNow(11);
    time.advance(utils::Ticks(utils::kTicksPerMinute));
    writer.stampPing(11);
    writer.setStatusValue(11, 5000000000);
    // A zero number counts as not given: statusNumber2 stays empty and its column is left at NULL.
    writer.setStatusNumbers(11, 7, 0, 3);
    ASSERT_TRUE(writer.status(11));
    EXPECT_FALSE(writer.status(11)->statusNumber2);
    writer.complete();
    EXPECT_FALSE(writer.status(11));
    EXPECT_EQ(query("SELECT client_id, last_events, last_connected, last_status_check, status_value, status_number_1, "
                    "status_number_2, status_number_3 FROM clients ORDER BY client_id"),
              "10\t2026-12-01 12:00:00\t2026-11-01 00:00:00\tNULL\tNULL\tNULL\t9\tNULL\n"
              "11\t2026-12-02 08:30:15\t2026-12-02 08:30:15\t2026-12-02 08:31:15\t5000000000\t7\tNULL\t3");
}

TEST_F(SqlClientsStatusWriterTest, ARetriedWriteCountsTheDaysOnceAndStillWritesTheStatus)
{
    auto writer = makeWriter();
    writer.addDailyEvents(kStatusFirstDay, {2, 5});
    writer.updateLastEventTime(11, utils::TimePoint(utils::Ticks(kStatusSecondDay)));

    // The writer runs on this thread's connection: a short lock wait there, and another client holding
    // the computer's row, make the status update of the first attempt time out after the days were
    // committed.
    run(*connections->getConnection(1), "SET SESSION innodb_lock_wait_timeout = 1");
    dbc::my_sql::DriverImpl driver;
    auto other = driver.createConnection(database.settings(), log, vqtest::realTime());
    run(*other, "START TRANSACTION");
    run(*other, "UPDATE clients SET os_name = 'locked' WHERE client_id = 11");
    // The wait between two attempts runs this callback, which commits the other transaction and
    // frees the row, so the second attempt can succeed.
    onWait = [&] { run(*other, "COMMIT"); };

    writer.complete();
    EXPECT_EQ(waits.size(), 1u);
    // 2 and 5, not 4 and 10: the second attempt must not add the days that the first one had
    // committed.
    EXPECT_EQ(query("SELECT stored_events, all_events FROM daily_events WHERE client_id = 0"), "2\t5");
    EXPECT_EQ(query("SELECT last_events, os_name FROM clients WHERE client_id = 11"), "2026-12-02 08:30:15\tlocked");
}

TEST_F(SqlClientsStatusWriterTest, WithoutAConnectionTheFiguresWaitForTheNextWrite)
{
    // The real connections, or none while the database is unreachable.
    vqtest::FakeConnectionManager switchable(*connections);
    eventwriter::SqlClientsStatusWriter writer(log, *catalogue, switchable, nullptr, utils::defaultTimeSource(),
                                               retryOptions());
    writer.addDailyEvents(kStatusFirstDay, {1, 2});
    writer.setStatusValue(10, 4);
    switchable.reachable = false;
    EXPECT_NO_THROW(writer.complete());
    EXPECT_TRUE(log.contains("database unreachable"));
    switchable.reachable = true;
    writer.complete();
    EXPECT_EQ(query("SELECT stored_events, all_events FROM daily_events"), "1\t2");
    EXPECT_EQ(query("SELECT status_value FROM clients WHERE client_id = 10"), "4");
}

TEST_F(SqlClientsStatusWriterTest, AFailedWriteIsLoggedAndWhatIsLeftAtDestructionIsDropped)
{
    {
        auto writer = makeWriter();
        writer.stampNow(10);
        database.query("ALTER TABLE clients RENAME COLUMN last_connected TO last_connected_away");
        EXPECT_NO_THROW(writer.complete());
        EXPECT_TRUE(log.contains("last_connected"));
        database.query("ALTER TABLE clients RENAME COLUMN last_connected_away TO last_connected");
        // The stamp of computer 10 went with the failed attempt, so this call has nothing to write
        // even though the column is back.
        writer.complete();
        writer.stampNow(11);
        writer.addDailyEvents(kStatusFirstDay, {1, 1});
    }
    // Computer 10 still has its November time and computer 11 still NULL, which the comparison
    // does not count. A stamp that got through would be 2026-12-02 and raise the count.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients WHERE last_connected > '2026-12-01'"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM daily_events"), "0");
}

}  // namespace
