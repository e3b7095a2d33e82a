/*
 * Records when command lines were last used and checks at which moment the dates reach
 * processes_command_lines. add() keeps one entry for each id with the latest time; the call that
 * brings the map to its size limit writes it on the caller's thread, and complete() writes the
 * rest. What a failed write took, or a destroyed writer still held, is lost, and the stored date
 * stays as it was.
 */
#include "eventwriter/delayed/SqlLastUsedCmdLinesWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DelayedWritersDb.h"

namespace
{

// 2026-12-01 10:00:00 and 2026-12-02 08:30:15 UTC.
const utils::TimePoint kCmdLinesFirstDay{utils::Ticks(17961192000000000)};
const utils::TimePoint kCmdLinesSecondDay{utils::Ticks(17962002150000000)};

class SqlLastUsedCmdLinesWriterTest : public vqtest::DelayedWritersDb
{
protected:
    SqlLastUsedCmdLinesWriterTest()
    {
        // seq_1_to_1000 is a table of MariaDB's Sequence engine, so one statement makes the 1000
        // rows. They start a day before the first use, so a written use shows as a changed date.
        database.query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData, lastUsed) "
                       "SELECT seq, UNHEX(SHA2(seq, 256)), CONCAT('cmd ', seq), '2026-11-30' FROM seq_1_to_1000");
    }

    eventwriter::SqlLastUsedCmdLinesWriter makeWriter(std::int32_t sizeLimit)
    {
        return eventwriter::SqlLastUsedCmdLinesWriter(log, *catalogue, *connections, nullptr, sizeLimit,
                                                      retryOptions());
    }

    std::string lastUsed(int id) const
    {
        return query("SELECT lastUsed FROM processes_command_lines WHERE cmdLineId = " + std::to_string(id));
    }
};

TEST_F(SqlLastUsedCmdLinesWriterTest, UsesFromSeveralThreadsAreWrittenByTheThreadsThatFillTheMapAndAtCompletion)
{
    auto writer = makeWriter(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&writer, t] {
            // Each thread has its own 250 ids: thread 0 takes 1 to 250 and thread 3 takes 751 to
            // 1000.
            for (int id = t * 250 + 1; id <= (t + 1) * 250; ++id)
            {
                writer.add(id, kCmdLinesFirstDay);
                writer.add(id, kCmdLinesSecondDay);  // a repeated id only raises the time
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Every hundredth new id wrote the map on its own thread: what is left is less than the limit.
    EXPECT_LT(writer.size(), 100u);
    // After the joins an id is either stored with the second day or still in the map. That holds
    // even when a write falls between its two adds: the second add then enters the id anew, and it
    // counts as left.
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes_command_lines WHERE lastUsed = '2026-12-02'"),
              std::to_string(1000 - writer.size()));
    writer.complete();
    EXPECT_EQ(writer.size(), 0u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM processes_command_lines WHERE lastUsed = '2026-12-02'"), "1000");
}

TEST_F(SqlLastUsedCmdLinesWriterTest, SizeLimitsDecideWhenTheCallerWrites)
{
    struct Case
    {
        std::int32_t limit;
        std::size_t keptAfterThreeIds;
    };
    // 0 writes every new id at once; a negative limit never writes on its own.
    for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 3}, Case{-1, 3}})
    {
        SCOPED_TRACE(c.limit);
        database.query("UPDATE processes_command_lines SET lastUsed = '2026-11-30'");
        auto writer = makeWriter(c.limit);
        writer.add(1, kCmdLinesFirstDay);
        writer.add(2, kCmdLinesFirstDay);
        // With a limit of 3 or 4 the repeated id raises its entry and makes no new one. So limit 3
        // is reached at id 3 and writes, while limit 4 keeps three entries; had the repeat
        // counted, limit 4 would have been reached too.
        writer.add(2, kCmdLinesSecondDay);
        writer.add(3, kCmdLinesFirstDay);
        EXPECT_EQ(writer.size(), c.keptAfterThreeIds);
        const bool written = c.keptAfterThreeIds == 0;
        EXPECT_EQ(lastUsed(3), written ? "2026-12-01" : "2026-11-30");
        EXPECT_EQ(lastUsed(2), written ? "2026-12-02" : "2026-11-30");
    }
}

TEST_F(SqlLastUsedCmdLinesWriterTest, AnOlderUseNeverLowersTheStoredDate)
{
    database.query("UPDATE processes_command_lines SET lastUsed = '2026-12-05' WHERE cmdLineId = 5");
    auto writer = makeWriter(100000);
    writer.add(5, kCmdLinesFirstDay);
    writer.add(6, kCmdLinesFirstDay);
    writer.complete();
    EXPECT_EQ(lastUsed(5), "2026-12-05");
    EXPECT_EQ(lastUsed(6), "2026-12-01");
}

TEST_F(SqlLastUsedCmdLinesWriterTest, AFailedWriteIsLoggedAndDropsItsUses)
{
    auto writer = makeWriter(100000);
    writer.add(1, kCmdLinesFirstDay);
    database.query("RENAME TABLE processes_command_lines TO processes_command_lines_away");
    EXPECT_NO_THROW(writer.complete());
    EXPECT_TRUE(log.contains("processes_command_lines"));
    database.query("RENAME TABLE processes_command_lines_away TO processes_command_lines");
    // The table is back, but the failed write had already taken the use out of the map, so this
    // call writes nothing.
    writer.complete();
    EXPECT_EQ(lastUsed(1), "2026-11-30");
}

TEST_F(SqlLastUsedCmdLinesWriterTest, WhatIsLeftAtDestructionIsDropped)
{
    {
        auto writer = makeWriter(100000);
        writer.add(1, kCmdLinesFirstDay);
    }
    EXPECT_EQ(lastUsed(1), "2026-11-30");
}

}  // namespace
