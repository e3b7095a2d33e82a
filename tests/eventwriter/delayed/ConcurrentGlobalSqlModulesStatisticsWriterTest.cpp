/*
 * Checks how the sighting data of a module is merged, and how the writer sums records from several
 * threads before storing them in modules_statistics. add() folds a record into the entry for its
 * group and module; complete() writes the collected entries and leaves the map empty, and a
 * positive size limit sets off such a write from within add(). The results are read back as
 * tab-separated text, so the expected strings depend on the column order of the queries. Only the
 * merge test runs without the database fixture.
 */
#include "eventwriter/delayed/ConcurrentGlobalSqlModulesStatisticsWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DelayedWritersDb.h"
#include "eventwriter/delayed/IModuleStatistics.h"

namespace
{

// 2026-12-01 10:00:00 UTC and one hour.
constexpr std::int64_t kModulesDay = 17961192000000000;
// Ticks are ten-millionths of a second counted from 1970, so 1796119200 seconds become the
// constant above, and adding nine of these hours gives 19:00.
constexpr std::int64_t kModulesHour = utils::kTicksPerHour;

// A per-computer record as a writer's save hands it over.
class TestModuleStatistics : public eventwriter::IModuleStatistics
{
public:
    TestModuleStatistics(std::int64_t moduleId, eventwriter::ModuleSeenData seen, std::int64_t counterBase,
                         std::int32_t seenCount, std::int32_t executedCount)
        : m_moduleId(moduleId), m_seen(std::move(seen)), m_seenCount(seenCount), m_executedCount(executedCount)
    {
        // Counter i gets counterBase times i + 1, so each column can be told apart: with base 2,
        // index 0 holds 2 and index 9 holds 20.
        for (std::size_t i = 0; i < m_counters.size(); ++i)
            m_counters[i] = counterBase * static_cast<std::int64_t>(i + 1);
    }
    std::int64_t moduleId() const override { return m_moduleId; }
    // Fixed, because the tests pass the group to add() themselves; rows land under group 1
    // although the record says 10.
    std::int32_t groupId() const override { return 10; }
    // Returned by reference, and some tests pass a temporary record to add(), so the reference is
    // valid only until that statement ends.
    const eventwriter::ModuleSeenData& seenData() const override { return m_seen; }
    const eventwriter::ModuleCounters& counters() const override { return m_counters; }
    std::int32_t seenCount() const override { return m_seenCount; }
    std::int32_t executedCount() const override { return m_executedCount; }

private:
    std::int64_t m_moduleId;
    eventwriter::ModuleSeenData m_seen;
    eventwriter::ModuleCounters m_counters{};
    std::int32_t m_seenCount;
    std::int32_t m_executedCount;
};

eventwriter::ModuleSeenData moduleSeen(std::int64_t registered, std::optional<eventwriter::ModuleSightings> sightings,
                                       std::optional<std::int32_t> signType = std::nullopt,
                                       std::optional<std::int64_t> latest = std::nullopt)
{
    return eventwriter::ModuleSeenData{registered, sightings, signType, latest};
}

class ConcurrentGlobalSqlModulesStatisticsWriterTest : public vqtest::DelayedWritersDb
{
protected:
    // The retry callback points back to the fixture, so the writer must not outlive it; the tests
    // keep it in a local variable.
    std::unique_ptr<eventwriter::ConcurrentGlobalSqlModulesStatisticsWriter> makeWriter(std::int32_t sizeLimit)
    {
        return std::make_unique<eventwriter::ConcurrentGlobalSqlModulesStatisticsWriter>(
            log, *catalogue, nullptr, *connections, sizeLimit, retryOptions());
    }

    std::string row(int group, int module) const
    {
        return query("SELECT first_registered, first_seen, last_seen, IFNULL(first_process_id, 'NULL'), "
                     "tcp_connections, all_events, seen_count, executed_count, IFNULL(sign_type, 'NULL'), "
                     "IFNULL(latest_event, 'NULL') FROM modules_statistics WHERE group_id = " +
                     std::to_string(group) + " AND module_id = " + std::to_string(module));
    }
};

TEST(ModuleSeenDataTest, MergeKeepsTheEarliestSightingWithItsProcessAndTheLatestTimes)
{
    struct Case
    {
        const char* name;
        eventwriter::ModuleSeenData entry;
        eventwriter::ModuleSeenData other;
        eventwriter::ModuleSeenData expected;
    };
    const eventwriter::ModuleSightings early{std::nullopt, 100, 150};
    // Sightings are listed as process, first, last. In the second case the other side has first 90
    // against 100, so its process 8 replaces 7, while last stays at 200 because 120 is earlier.
    // Registration takes the smaller time, the latest event the larger, and a sign type from the
    // other side wins if it has one.
    const Case cases[] = {
        {"no sightings take the other's", moduleSeen(50, std::nullopt),
         moduleSeen(40, eventwriter::ModuleSightings{7, 100, 200}),
         moduleSeen(40, eventwriter::ModuleSightings{7, 100, 200})},
        {"an earlier first brings its process", moduleSeen(50, eventwriter::ModuleSightings{7, 100, 200}),
         moduleSeen(60, eventwriter::ModuleSightings{8, 90, 120}),
         moduleSeen(50, eventwriter::ModuleSightings{8, 90, 200})},
        {"a later first only fills a missing process", moduleSeen(50, early),
         moduleSeen(60, eventwriter::ModuleSightings{8, 120, 300}),
         moduleSeen(50, eventwriter::ModuleSightings{8, 100, 300})},
        {"an equal first keeps the known process", moduleSeen(50, eventwriter::ModuleSightings{7, 100, 200}),
         moduleSeen(50, eventwriter::ModuleSightings{8, 100, 100}),
         moduleSeen(50, eventwriter::ModuleSightings{7, 100, 200})},
        {"sign type and latest event", moduleSeen(50, std::nullopt, 1, 500), moduleSeen(50, std::nullopt, 2, 400),
         moduleSeen(50, std::nullopt, 2, 500)},
        {"no sign type keeps the stored one", moduleSeen(50, std::nullopt, 1, std::nullopt),
         moduleSeen(50, std::nullopt, std::nullopt, 300), moduleSeen(50, std::nullopt, 1, 300)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // merge() changes its object in place, and the table entries are const, so it works on a
        // copy.
        eventwriter::ModuleSeenData merged = c.entry;
        merged.merge(c.other);
        EXPECT_EQ(merged, c.expected);
    }
}

TEST_F(ConcurrentGlobalSqlModulesStatisticsWriterTest, RecordsFromSeveralThreadsAreSummedPerGroupAndModule)
{
    auto writer = makeWriter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value, since the loop changes t while earlier threads
        // may still be running.
        threads.emplace_back([&writer, t] {
            for (int module = 1; module <= 50; ++module)
            {
                // Thread 2 saw the module first, from process 42.
                const std::int64_t first = t == 2 ? kModulesDay : kModulesDay + kModulesHour;
                // Each expected value comes from a different thread: thread 0 has the earliest
                // registration and the only execution, thread 2 the first sighting, and thread 3
                // the last one at 14:00.
                const TestModuleStatistics record(
                    module,
                    moduleSeen(kModulesDay + t * kModulesHour,
                               eventwriter::ModuleSightings{40 + t, first, kModulesDay + (t + 1) * kModulesHour}, 3),
                    1, 1, t == 0 ? 1 : 0);
                // The same record under two groups must give two entries, so 400 calls end up as
                // 50 modules times 2 groups, or 100 entries.
                writer->add(1, record);
                writer->add(10, record);
            }
        });
    }
    // All threads must finish before the size is read, or the count could still be growing.
    for (auto& thread : threads)
        thread.join();
    // A limit of 0 never writes on its own.
    EXPECT_EQ(writer->size(), 100u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_statistics"), "0");
    writer->complete();
    EXPECT_EQ(writer->size(), 0u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_statistics"), "100");
    // Global rows carry no sign type.
    EXPECT_EQ(row(1, 7), "2026-12-01 10:00:00\t2026-12-01 10:00:00\t2026-12-01 14:00:00\t42\t4\t40\t4\t1\tNULL\tNULL");
    // The record's figures depend on neither the module nor the group, so any two rows must be
    // equal.
    EXPECT_EQ(row(10, 50), row(1, 7));

    // A second write merges into the stored rows.
    const TestModuleStatistics later(
        7,
        moduleSeen(
            kModulesDay + 9 * kModulesHour,
            eventwriter::ModuleSightings{std::nullopt, kModulesDay + 8 * kModulesHour, kModulesDay + 9 * kModulesHour},
            std::nullopt, kModulesDay + 9 * kModulesHour),
        2, 0, 1);
    writer->add(1, later);
    writer->complete();
    // Counters add up, 4 + 2 and 40 + 20, and executions go from 1 to 2. The new first sighting is
    // at 18:00, later than the stored 10:00, so process 42 stays, while last_seen moves to 19:00.
    EXPECT_EQ(row(1, 7), "2026-12-01 10:00:00\t2026-12-01 10:00:00\t2026-12-01 19:00:00\t42\t6\t60\t4\t2\tNULL\t"
                         "2026-12-01 19:00:00");
}

TEST_F(ConcurrentGlobalSqlModulesStatisticsWriterTest, TheThreadThatFillsTheMapWritesItAndTheDestructorWritesTheRest)
{
    {
        auto writer = makeWriter(3);
        for (int module = 1; module <= 2; ++module)
            writer->add(1, TestModuleStatistics(module, moduleSeen(kModulesDay, std::nullopt), 1, 0, 0));
        // Repeating module 1 leaves the map at two entries, below the limit of 3, but its count
        // still rises to 2. The limit therefore counts distinct entries, not calls.
        writer->add(1, TestModuleStatistics(1, moduleSeen(kModulesDay, std::nullopt), 1, 0, 0));  // no new entry
        EXPECT_EQ(query("SELECT COUNT(*) FROM modules_statistics"), "0");
        // The third distinct module reaches the limit, and the rows are already stored when add()
        // returns.
        writer->add(1, TestModuleStatistics(3, moduleSeen(kModulesDay, std::nullopt), 1, 0, 0));
        EXPECT_EQ(writer->size(), 0u);
        EXPECT_EQ(query("SELECT module_id, tcp_connections FROM modules_statistics ORDER BY module_id"),
                  "1\t2\n2\t1\n3\t1");
        // This entry stays in the map below the limit; the end of the block destroys the writer,
        // which stores it as the fourth row.
        writer->add(1, TestModuleStatistics(4, moduleSeen(kModulesDay, std::nullopt), 1, 0, 0));
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_statistics"), "4");
}

TEST_F(ConcurrentGlobalSqlModulesStatisticsWriterTest, AFailedWriteIsLoggedAndItsMapIsDropped)
{
    // With a limit of -1 the add() below writes nothing by itself, so the failure happens inside
    // complete().
    auto writer = makeWriter(-1);
    writer->add(1, TestModuleStatistics(1, moduleSeen(kModulesDay, std::nullopt), 1, 0, 0));
    database.query("RENAME TABLE modules_statistics TO modules_statistics_away");
    EXPECT_NO_THROW(writer->complete());
    EXPECT_TRUE(log.contains("modules_statistics"));
    database.query("RENAME TABLE modules_statistics_away TO modules_statistics");
    // The table is back, yet this call stores nothing, because the entry was dropped with the
    // failed write and is not kept for another attempt.
    writer->complete();
    EXPECT_EQ(query("SELECT COUNT(*) FROM modules_statistics"), "0");
}

}  // namespace
