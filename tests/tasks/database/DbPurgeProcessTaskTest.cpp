/*
 * Drives the task that deletes old rows from registered process tables once a purge has finished.
 * The tests record finished purges in purge_stats, and the task learns the id either while it is
 * built or through its listener. A run checks the status and boundary of that purge, deletes the
 * rows before the boundary in batches with a flush of delayed rows ahead of each, and then forgets
 * the id. The size of the next batch comes from a static function, tested without a database.
 */
#include <gtest/gtest.h>

#include "common/threads/StopEvent.h"
#include "eventwriter/delayed/IDelayedRowsWriter.h"
#include "tasks/database/DbPurgeProcessTask.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

// Counts the flushes and keeps the last periodic setting, which the task turns on while it is
// built.
struct CountingWriter : eventwriter::IDelayedRowsWriter
{
    void complete() override { ++completions; }
    // The parameter hides the field of the same name, hence this->.
    void setCompletedPeriodically(bool periodically) override { this->periodically = periodically; }
    int completions = 0;
    bool periodically = false;
};

// Registers one table with seven rows, five of them before 2026-12-10. Row 5 lies one second
// before that date and row 6 exactly on it, so a boundary taken as inclusive would show.
class ProcessPurge : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        query("DROP TABLE IF EXISTS proc_records; CREATE TABLE proc_records (id INT, created DATETIME);"
              "INSERT INTO purged_process_tables VALUES ('proc_records', 'created');"
              "INSERT INTO proc_records VALUES (1, '2026-12-01'), (2, '2026-12-02'), (3, '2026-12-03'),"
              "(4, '2026-12-04'), (5, '2026-12-09 23:59:59'), (6, '2026-12-10'), (7, '2026-12-15')");
    }

    // The boundary is pasted in as SQL text: a date brings its own quotes, NULL comes without.
    std::int32_t finishedPurge(int status, const char* boundary)
    {
        query(std::string("INSERT INTO purge_stats (start_time, end_time, status, status_time, boundary_time) VALUES "
                          "('2026-12-16 00:00:00', '2026-12-16 00:01:00', ") +
              std::to_string(status) + ", '2026-12-16 00:01:00', " + boundary + ")");
        return std::stoi(query("SELECT MAX(purge_id) FROM purge_stats"));
    }

    // The task gets pointers to members of the fixture and must not outlive it.
    std::unique_ptr<tasks::DbPurgeProcessTask> make()
    {
        return std::make_unique<tasks::DbPurgeProcessTask>(log, da::supplyDataArea<da::IPurgeData>(factory),
                                                           *configuration, &writer, clock, &stop);
    }

    CountingWriter writer;
    utils::StopEvent stop;
};

TEST_F(ProcessPurge, WithoutAFinishedPurgeARunOnlySaysItSkips)
{
    auto task = make();
    // -1 means that no purge waits to be followed up.
    EXPECT_EQ(task->getListener()->purgeId(), -1);
    EXPECT_TRUE(writer.periodically);
    EXPECT_EQ(task->firstRun(), clock.now() + utils::Ticks(5 * utils::kTicksPerMinute));
    EXPECT_EQ(task->interval(), utils::Ticks(30 * utils::kTicksPerMinute));
    log.clear();
    task->task();
    EXPECT_TRUE(log.contains("DbPurgeProcessesTask: skip cleaning of process records"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM proc_records"), "7\n");
    EXPECT_EQ(writer.completions, 0);
}

TEST_F(ProcessPurge, DeletesInBatchesUpToTheBoundaryOfTheLatestPurge)
{
    // A limit of 2 splits the five old rows into batches, and a snooze of 0s avoids waiting
    // between them.
    settings("[Database]\nPurgeProcessesInitialLimit=2\nPurgeProcessesSnoozePeriod=0s\n");
    // Recorded before make(), because here the task finds the purge while it is built and no
    // listener call follows.
    const auto id = finishedPurge(0, "'2026-12-10 00:00:00'");
    auto task = make();
    // The purge finished before the start is followed up.
    EXPECT_EQ(task->getListener()->purgeId(), id);

    task->task();
    EXPECT_EQ(query("SELECT id FROM proc_records ORDER BY id"), "6\n7\n");
    // The batches delete 2, 2 and 1 rows, and the short one ends the loop; going on until a batch
    // deleted nothing would flush four times.
    EXPECT_EQ(writer.completions, 3) << "pending rows are written before each batch";
    EXPECT_TRUE(log.contains("DbPurgeProcessesTask: delete process records to 2026-12-10 00:00:00"));
    EXPECT_TRUE(log.contains("DbPurgeProcessesTask: in total 5 process records deleted"));
    EXPECT_EQ(task->getListener()->purgeId(), -1) << "a purge is followed up once";
    EXPECT_EQ(task->currentLimit(), 2) << "batches of no measurable time keep the initial limit";

    log.clear();
    task->task();
    EXPECT_TRUE(log.contains("skip cleaning of process records"));
}

TEST_F(ProcessPurge, APurgeThatDidNotSucceedOrRecordedNoBoundaryIsNotFollowedUp)
{
    // Each pair lacks one of the two things a follow-up needs: status 0 or a boundary.
    for (const auto& [status, boundary] : {std::pair{3, "'2026-12-10'"}, std::pair{0, "NULL"}})
    {
        auto task = make();
        const auto id = finishedPurge(status, boundary);
        // A starting purge leaves no id to follow up, whatever the task found while it was built.
        // In the second round the purge of the first is already on record.
        task->getListener()->onPurgeStart();
        EXPECT_EQ(task->getListener()->purgeId(), -1);
        task->getListener()->onPurgeComplete(id);
        task->task();
        EXPECT_TRUE(
            log.contains("skip cleaning of process records (no valid data for purgeId=" + std::to_string(id) + ")"));
        EXPECT_EQ(task->getListener()->purgeId(), -1);
        EXPECT_EQ(query("SELECT COUNT(*) FROM proc_records"), "7\n");
    }
}

TEST_F(ProcessPurge, AStopDuringTheSnoozeEndsTheLoopAfterTheBatch)
{
    settings("[Database]\nPurgeProcessesInitialLimit=2\n");
    auto task = make();
    task->getListener()->onPurgeComplete(finishedPurge(0, "'2026-12-10'"));
    // Set before the run, so the wait after the first batch ends at once. That batch is still
    // done, which leaves 5 of the 7 rows.
    stop.set();
    task->task();
    EXPECT_EQ(query("SELECT COUNT(*) FROM proc_records"), "5\n");
    EXPECT_TRUE(log.contains("in total 2 process records deleted"));
}

TEST(ProcessPurgeLimit, NextBatchFollowsTheOperationPeriod)
{
    struct Case
    {
        std::int64_t deleted, batchMs, expected;
    };
    // Initial limit 10000, operation period 3000 ms.
    const Case cases[] = {
        {10000, 1500, 20000},  // a full batch in half the period: twice as many
        {10000, 6000, 5000},   // twice as long: half
        {10000, 0, 10000},     // too fast to measure: back to the initial limit
        {9999, 1500, 10000},   // a short batch: back to the initial limit
    };
    // The limit scales with the period over the time taken: 10000 * 3000 / 1500 = 20000 and 10000
    // * 3000 / 6000 = 5000. A time of 0 cannot be divided by and needs its own case.
    for (const auto& c : cases)
        EXPECT_EQ(tasks::DbPurgeProcessTask::nextLimit(c.deleted, c.batchMs, 10000, 3000), c.expected)
            << c.deleted << " in " << c.batchMs << " ms";
}

}  // namespace
