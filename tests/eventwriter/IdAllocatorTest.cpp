/*
 * Checks how blocks of ids are given out: initialize() sets the start from the largest id in a
 * table, and reserve(n) returns the first id of a block and moves on by n. Some tests read real
 * tables, others use a scripted fake or no database at all. An allocator takes its start once, so
 * the tests that reserve ids build allocators of their own and ask the process-wide ones just for
 * their names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "eventwriter/IdAllocator.h"
#include "support/FakeDatabaseServerData.h"
#include "support/ShippedDataAccess.h"

namespace
{

class IdAllocatorDb : public ::testing::Test
{
protected:
    vqtest::ShippedDataAccess data{"idalloc"};
};

TEST_F(IdAllocatorDb, AnEmptyTableStartsAtTheFixedFirstId)
{
    eventwriter::IdAllocator allocator("processes", "processId");
    EXPECT_FALSE(allocator.initialized());
    allocator.initialize(*data.create().area<da::IDatabaseServerData>());
    EXPECT_TRUE(allocator.initialized());
    // The block of three covers the ids ending in 001 to 003, so the next call gets 004.
    EXPECT_EQ(allocator.reserve(3), 10'000'000'001);
    EXPECT_EQ(allocator.reserve(1), 10'000'000'004);
}

TEST_F(IdAllocatorDb, AFilledTableContinuesAfterItsLargestIdAndInitialisesOnce)
{
    // The larger id is inserted first, so a start taken from the last row instead of the maximum
    // would fail.
    data.query("INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
               "processId) VALUES (1, 1, 1, '2024-01-01', 1, 1, '2024-01-01', 10000000500), "
               "(2, 1, 1, '2024-01-01', 1, 1, '2024-01-01', 10000000020)");
    eventwriter::IdAllocator allocator("processes", "processId");
    allocator.initialize(*data.create().area<da::IDatabaseServerData>());
    // A later maximum does not move an allocator that is initialised already.
    data.query("INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
               "processId) VALUES (3, 1, 1, '2024-01-01', 1, 1, '2024-01-01', 10000009000)");
    allocator.initialize(*data.create().area<da::IDatabaseServerData>());
    EXPECT_EQ(allocator.reserve(10), 10'000'000'501);
    // The ten ids from 501 to 510 are taken; a request for none returns the next free id, 511.
    EXPECT_EQ(allocator.reserve(0), 10'000'000'511);
}

TEST_F(IdAllocatorDb, AFailedReadLeavesTheAllocatorForTheNextWorker)
{
    eventwriter::IdAllocator allocator("no_such_table", "id");
    // The table does not exist, so the read throws. The exception reaches the caller and the
    // allocator stays uninitialised.
    EXPECT_THROW(allocator.initialize(*data.create().area<da::IDatabaseServerData>()), dbc::SQLException);
    EXPECT_FALSE(allocator.initialized());
}

// Without a known maximum the allocator stays as it was, so that the next worker asks again; a known one of an
// empty table (no largest id) starts at the fixed first id, and once initialised the allocator asks no more.
TEST(IdAllocator, AnUnknownLargestIdLeavesItForTheNextWorker)
{
    vqtest::FakeDatabaseServerData server;
    server.script.answer("getMinMax", std::optional<std::pair<std::int64_t, std::int64_t>>{});
    eventwriter::IdAllocator allocator("processes", "processId");
    allocator.initialize(server);
    EXPECT_FALSE(allocator.initialized());

    // This optional holds the pair 0, 0, unlike the one without a value above. The start must be
    // kFirstId, not 0 + 1.
    server.script.answer("getMinMax", std::optional<std::pair<std::int64_t, std::int64_t>>{{0, 0}});
    allocator.initialize(server);
    EXPECT_TRUE(allocator.initialized());
    allocator.initialize(server);
    // Three calls but two reads: the third finds the allocator initialised.
    EXPECT_EQ(server.script.count("getMinMax"), 2u);
    EXPECT_EQ(allocator.reserve(1), eventwriter::IdAllocator::kFirstId);
}

TEST(IdAllocator, ConcurrentReservationsGetDisjointBlocks)
{
    eventwriter::IdAllocator allocator("processes", "processId");
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // Sized before the threads start, and each thread appends to its own inner vector, so no lock
    // is needed.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
            {
                // Sizes run from 1 to 7 and differ between threads: round 5 of thread 3 asks for 1
                // + 8 % 7 = 2 ids.
                const std::int64_t size = 1 + (round + t) % 7;
                blocks[t].emplace_back(allocator.reserve(size), size);
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<std::pair<std::int64_t, std::int64_t>> all;
    for (const auto& own : blocks)
        all.insert(all.end(), own.begin(), own.end());
    // Sorted by first id, each block must start where the one before it ended. An overlap or a gap
    // breaks the chain at the next block.
    std::sort(all.begin(), all.end());
    std::int64_t expected = eventwriter::IdAllocator::kFirstId;
    for (const auto& [first, size] : all)
    {
        ASSERT_EQ(first, expected);
        expected += size;
    }
    // initialize() was not called here: reserving alone starts at kFirstId and leaves the
    // allocator initialised.
    EXPECT_TRUE(allocator.initialized());
}

TEST(IdAllocator, TheProcessWideAllocatorsNameTheirTables)
{
    EXPECT_EQ(eventwriter::IdAllocator::events().table(), "events");
    EXPECT_EQ(eventwriter::IdAllocator::events().column(), "eventId");
    EXPECT_EQ(eventwriter::IdAllocator::processes().table(), "processes");
    EXPECT_EQ(eventwriter::IdAllocator::processes().column(), "processId");
    EXPECT_NE(&eventwriter::IdAllocator::events(), &eventwriter::IdAllocator::processes());
}

TEST_F(IdAllocatorDb, TheEventsAllocatorReadsTheEventsTable)
{
    eventwriter::IdAllocator empty("events", "eventId");
    empty.initialize(*data.create().area<da::IDatabaseServerData>());
    EXPECT_EQ(empty.reserve(1), eventwriter::IdAllocator::kFirstId);
    data.query("INSERT INTO events (eventId, client, timestamp, opcode) VALUES (10000000100, 1, '2024-01-01', 1)");
    // A second allocator is needed because the first has its start already and would not take up
    // the new row.
    eventwriter::IdAllocator filled("events", "eventId");
    filled.initialize(*data.create().area<da::IDatabaseServerData>());
    EXPECT_EQ(filled.reserve(1), 10'000'000'101);
}

}  // namespace
