/*
 * Exercises the writer's collections over a real arena and reads a byte counter per tag to see
 * what the arena took from the heap and gave back. Tests compare counter readings taken before and
 * after a step, so they depend on differences and not on a starting value of zero. That matters
 * for the arena tag, which two tests share. An owner is declared before the collections that use
 * its memory resource, so they are destroyed first and can still return their nodes to it.
 */
#include "eventwriter/WriterCollections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "common/memory/AllocationCounter.h"
#include "eventwriter/ReferenceStatistics.h"

using events::EventsStatistic;

namespace
{

// Stand-ins for counted owners, so that each test reads a counter nobody else moves.
struct WriterCollectionsTestArenaTag
{
};
// A tag of its own keeps the exact byte differences of the threshold test free of what the other
// tests allocate.
struct WriterCollectionsTestThresholdTag
{
};
struct WriterCollectionsTestThreadTag
{
};

template <typename Tag>
struct WriterCollectionsTestOwner
    : vqalloc::track::LoggingMemoryResourceContainer<vqalloc::ThresholdMonotonicBufferResource, Tag>
{
    WriterCollectionsTestOwner()
        : vqalloc::track::LoggingMemoryResourceContainer<vqalloc::ThresholdMonotonicBufferResource, Tag>(
              &eventwriter::makeWorkerArena)
    {
    }
};

// Reads what has been reported so far. Bytes that a thread still holds back are missing, even when
// that same thread asks.
template <typename Tag>
std::int64_t counted()
{
    return vqalloc::track::AllocationCounter::of<Tag>().value();
}

}  // namespace

TEST(WriterCollectionsTest, CollectionsAllocateFromTheArena)
{
    WriterCollectionsTestOwner<WriterCollectionsTestArenaTag> owner;
    eventwriter::WriterQueue<int> queue(owner.getMemoryResource());
    for (int i = 0; i < 200; ++i)
        queue.push_back(i);
    EXPECT_EQ(queue.size(), 200u);
    auto map = eventwriter::makeWriterHashCollection<eventwriter::WriterHashMap<int, int>>(owner.getMemoryResource());
    EXPECT_EQ(map.max_load_factor(), 1.0f);
    EXPECT_GE(map.bucket_count(), 8u);
    map[1] = 2;
    EXPECT_EQ(map.get_allocator().resource(), owner.getMemoryResource());
    eventwriter::ReferenceStatistics<int> statistics(owner.getMemoryResource());
    const auto reference = std::make_shared<int>(1);
    // A new entry starts with its bounds crossed, the maximum at the lowest value and the minimum
    // at the highest, so that the first timestamp can replace both.
    const EventsStatistic& entry = eventwriter::referenceStatisticsEntry(statistics, reference);
    EXPECT_EQ(entry.maxTimestamp(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(entry.minTimestamp(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(&eventwriter::referenceStatisticsEntry(statistics, reference), &entry);
    // Keyed by the pointer's identity, not the value it points at.
    eventwriter::referenceStatisticsEntry(statistics, std::make_shared<int>(1));
    EXPECT_EQ(statistics.size(), 2u);
}

TEST(WriterCollectionsTest, TheArenaCountsWholeBuffersAndGivesThemBack)
{
    const std::int64_t before = counted<WriterCollectionsTestArenaTag>();
    {
        WriterCollectionsTestOwner<WriterCollectionsTestArenaTag> owner;
        // Nothing is taken before the first allocation.
        EXPECT_EQ(counted<WriterCollectionsTestArenaTag>(), before);
        eventwriter::WriterQueue<std::int64_t> queue(owner.getMemoryResource());
        queue.push_back(1);
        // The first buffer of 2 MiB reaches the counter at once (above the per-thread batch of 1024 bytes).
        const std::int64_t grown = counted<WriterCollectionsTestArenaTag>() - before;
        EXPECT_GE(grown, static_cast<std::int64_t>(writermemory::kArenaInitialSize));
        // The slack of 4096 bytes admits small extras beside the buffer but not a second buffer of
        // that size.
        EXPECT_LT(grown, static_cast<std::int64_t>(writermemory::kArenaInitialSize) + 4096);
        // Rows come from that buffer: a thousand more cost no heap.
        for (int i = 0; i < 1000; ++i)
            queue.push_back(i);
        // A thousand values of 8 bytes need about 8000 bytes plus the queue's own overhead, far
        // below 2 MiB.
        EXPECT_EQ(counted<WriterCollectionsTestArenaTag>() - before, grown);
    }
    EXPECT_EQ(counted<WriterCollectionsTestArenaTag>(), before);
}

TEST(WriterCollectionsTest, OnlyBlocksAboveOneMebibyteGoBackWhenFreed)
{
    WriterCollectionsTestOwner<WriterCollectionsTestThresholdTag> owner;
    std::pmr::memory_resource* arena = owner.getMemoryResource();
    // Take the first buffer, so that what follows is measured against it.
    arena->deallocate(arena->allocate(16, 8), 16, 8);
    const std::int64_t base = counted<WriterCollectionsTestThresholdTag>();

    constexpr std::size_t kAtThreshold = writermemory::kArenaThreshold;
    // The threshold itself still belongs to the arena: a block of exactly this size stays there
    // when freed, and one byte more goes back.
    void* small = arena->allocate(kAtThreshold, 8);
    const std::int64_t afterSmall = counted<WriterCollectionsTestThresholdTag>();
    arena->deallocate(small, kAtThreshold, 8);
    // Freed inside the arena: nothing returns.
    EXPECT_EQ(counted<WriterCollectionsTestThresholdTag>(), afterSmall);

    const std::int64_t beforeLarge = counted<WriterCollectionsTestThresholdTag>();
    void* large = arena->allocate(kAtThreshold + 1, 8);
    // The difference is exact, so a large block takes neither a new buffer nor extra bytes for
    // bookkeeping.
    EXPECT_EQ(counted<WriterCollectionsTestThresholdTag>() - beforeLarge, static_cast<std::int64_t>(kAtThreshold + 1));
    arena->deallocate(large, kAtThreshold + 1, 8);
    EXPECT_EQ(counted<WriterCollectionsTestThresholdTag>(), beforeLarge);
    // The threshold block may fit into the first buffer or need another, hence a lower bound
    // instead of an exact figure.
    EXPECT_GE(afterSmall, base);
}

TEST(WriterCollectionsTest, AThreadsSmallAmountsAreCountedWhenItEnds)
{
    const std::int64_t before = counted<WriterCollectionsTestThreadTag>();
    void* kept = nullptr;
    std::thread([&] {
        kept = vqalloc::track::LoggingMemoryResource<WriterCollectionsTestThreadTag>::instance().allocate(100, 8);
        // Below the batch of 1024 bytes, held back by the thread.
        EXPECT_EQ(counted<WriterCollectionsTestThreadTag>(), before);
    }).join();
    EXPECT_EQ(counted<WriterCollectionsTestThreadTag>(), before + 100);
    // Another thread frees the block, and its pending -100 reaches the counter when it ends. The
    // total therefore balances although no single thread saw both halves.
    std::thread([&] {
        vqalloc::track::LoggingMemoryResource<WriterCollectionsTestThreadTag>::instance().deallocate(kept, 100, 8);
    }).join();
    EXPECT_EQ(counted<WriterCollectionsTestThreadTag>(), before);
}
