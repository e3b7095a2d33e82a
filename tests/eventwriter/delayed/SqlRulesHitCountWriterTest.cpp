/*
 * Counts hits of rules and exclusions and compares the stored columns after the writer has added
 * them. Hits gather in memory by id, and complete() adds the sums to what the rows already hold.
 * The destructor writes what is left, so the first test puts its writer in a block of its own and
 * queries once more after it.
 */
#include "eventwriter/delayed/SqlRulesHitCountWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DelayedWritersDb.h"

namespace
{

class SqlRulesHitCountWriterTest : public vqtest::DelayedWritersDb
{
protected:
    SqlRulesHitCountWriterTest()
    {
        std::string rules = "INSERT INTO rules (id, xml) VALUES (1, '')";
        for (int id = 2; id <= 300; ++id)
            rules += ",(" + std::to_string(id) + ", '')";
        database.query(rules);
        database.query("INSERT INTO exclusions (id, xml, enabled) VALUES (1, '', 1), (2, '', 0)");
    }
};

TEST_F(SqlRulesHitCountWriterTest, HitsFromSeveralThreadsAddToTheStoredCountsInChunks)
{
    database.query("UPDATE rules SET hitCount = 1000 WHERE id = 300");
    {
        eventwriter::SqlRulesHitCountWriter writer(log, *catalogue, *connections, retryOptions());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&writer] {
                for (int round = 0; round < 5; ++round)
                {
                    // Four threads of five rounds make 20 additions for each id, so rule 7 ends at
                    // 140 and rule 300 at 1000 + 6000 = 7000. Rule 300 misses the 20 * id test
                    // because of its starting 1000, which leaves 299 matches.
                    for (int id = 1; id <= 300; ++id)
                        writer.addRuleHits(id, static_cast<std::uint64_t>(id));
                    writer.addExclusionHits(1, 1);
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        writer.complete();
        // 300 ids: more than one statement's worth; every rule got 20 times its id.
        EXPECT_EQ(query("SELECT COUNT(*) FROM rules WHERE hitCount = 20 * id"), "299");
        EXPECT_EQ(query("SELECT hitCount FROM rules WHERE id = 300"), std::to_string(1000 + 20 * 300));
        EXPECT_EQ(query("SELECT hitCount, disabledHitCount FROM exclusions WHERE id = 1"), "20\t0");

        // Nothing is written twice; the destructor writes what came after the last completion.
        writer.complete();
        writer.addRuleHits(7, 3);
    }
    // 140 from the completed rounds plus the 3 added after them, which arrive only if the
    // destructor wrote them.
    EXPECT_EQ(query("SELECT hitCount FROM rules WHERE id = 7"), "143");
    EXPECT_TRUE(log.lines().empty() || !log.contains("Unknown error"));
}

TEST_F(SqlRulesHitCountWriterTest, HitsOfADisabledExclusionGoToItsDisabledCountOnly)
{
    eventwriter::SqlRulesHitCountWriter writer(log, *catalogue, *connections, retryOptions());
    writer.addExclusionHits(1, 4);
    writer.addExclusionHits(2, 5);
    writer.addExclusionHits(2, 1);
    // Disabled after its 4 hits were added but before they are written: the state at the time of
    // writing decides the column.
    database.query("UPDATE exclusions SET enabled = 0 WHERE id = 1");
    writer.complete();
    EXPECT_EQ(query("SELECT id, hitCount, disabledHitCount FROM exclusions ORDER BY id"), "1\t0\t4\n2\t0\t6");
}

TEST_F(SqlRulesHitCountWriterTest, AFailedWriteIsLoggedAndItsHitsAreGivenUp)
{
    eventwriter::SqlRulesHitCountWriter writer(log, *catalogue, *connections, retryOptions());
    writer.addRuleHits(1, 5);
    database.query("ALTER TABLE rules RENAME COLUMN hitCount TO hitCountGone");
    EXPECT_NO_THROW(writer.complete());
    EXPECT_TRUE(log.contains("hitCount"));
    database.query("ALTER TABLE rules RENAME COLUMN hitCountGone TO hitCount");
    writer.addRuleHits(2, 1);
    writer.complete();
    // Rule 1 is missing from the result because its 5 hits left with the failed write, while the
    // writer still takes and writes new ones.
    EXPECT_EQ(query("SELECT id, hitCount FROM rules WHERE hitCount <> 0"), "2\t1");
}

}  // namespace
