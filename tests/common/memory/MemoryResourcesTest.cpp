/*
 * Checks the memory resources and the polymorphic deleter by placing them on a recording upstream
 * and comparing what reaches it. A block travels from the resource under test to
 * RecordingResource, which notes its size and alignment and compares both again when the block
 * comes back. The upstream is declared before the resource in each test, since a resource returns
 * what it still holds when it is destroyed and the upstream must be alive to take it. Where a test
 * finds the outstanding map empty, every block has come back. The last test does the same from
 * several threads, through a wrapper that locks the recorder.
 */
#include "common/memory/AllocationCounter.h"
#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "common/memory/SharedBlockCache.h"
#include "common/memory/ThresholdMonotonicBufferResource.h"
#include "common/memory/UpstreamMonotonicBufferResource.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Upstream that records what is outstanding, so tests can see every block come back once.
class RecordingResource : public std::pmr::memory_resource
{
public:
    int allocations = 0;
    int deallocations = 0;
    // Keyed by block address, with the size and alignment it was requested with. An entry exists
    // exactly as long as the block is out.
    std::map<void*, std::pair<std::size_t, std::size_t>> outstanding;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        ++allocations;
        void* p = std::pmr::new_delete_resource()->allocate(bytes, alignment);
        outstanding[p] = {bytes, alignment};
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        ++deallocations;
        auto it = outstanding.find(p);
        // ASSERT returns from the function on failure, so an unknown pointer is neither looked up
        // through the end iterator nor passed on to the real deallocation. The call has been
        // counted by then.
        ASSERT_NE(it, outstanding.end()) << "block freed twice or never allocated";
        EXPECT_EQ(it->second, std::make_pair(bytes, alignment));
        outstanding.erase(it);
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The size and the alignment must both match before a freed block is handed out again. Nothing
// goes back to the upstream until the resource itself is destroyed.
TEST(UpstreamMonotonicBufferResource, ReusesFreedBlockOfSameSizeAndAlignmentOnly)
{
    RecordingResource upstream;
    {
        vqalloc::UpstreamMonotonicBufferResource resource(&upstream);
        void* a = resource.allocate(64, 8);
        resource.deallocate(a, 64, 8);
        EXPECT_EQ(resource.allocate(64, 8), a);
        EXPECT_EQ(upstream.allocations, 1);

        // a is in use again at this point, so the new block can't be a. The upstream count shows
        // that the request was served with a fresh one.
        void* b = resource.allocate(64, 16);
        EXPECT_NE(b, a);
        EXPECT_EQ(upstream.allocations, 2);
        resource.deallocate(b, 64, 16);
        // b is free now, but it is a block of 64 bytes and can't serve 128. The upstream has to
        // supply a third block.
        void* c = resource.allocate(128, 8);
        EXPECT_NE(c, b);
        EXPECT_EQ(upstream.allocations, 3);
        EXPECT_EQ(upstream.deallocations, 0);
    }
    // All three blocks return on destruction, including a and c, which the test never gave back
    // after their last allocation.
    EXPECT_EQ(upstream.deallocations, 3);
    EXPECT_TRUE(upstream.outstanding.empty());
}

TEST(UpstreamMonotonicBufferResource, BlocksInUseTogetherAreDistinctAndComeBackAfterFree)
{
    RecordingResource upstream;
    vqalloc::UpstreamMonotonicBufferResource resource(&upstream);
    void* a = resource.allocate(40, 8);
    void* b = resource.allocate(40, 8);
    EXPECT_NE(a, b);
    resource.deallocate(a, 40, 8);
    resource.deallocate(b, 40, 8);

    void* c = resource.allocate(40, 8);
    void* d = resource.allocate(40, 8);
    EXPECT_NE(c, d);
    // Either order of reuse is accepted. What counts is that the same two blocks come back, each
    // handed out once.
    EXPECT_TRUE((c == a && d == b) || (c == b && d == a));
    EXPECT_EQ(upstream.allocations, 2);
    EXPECT_EQ(resource.blockCount(), 2u);
    EXPECT_TRUE(resource.is_equal(resource));
    vqalloc::UpstreamMonotonicBufferResource other(&upstream);
    EXPECT_FALSE(resource.is_equal(other));
}

TEST(ThresholdMonotonicBufferResource, LargeRequestsBypassTheArena)
{
    constexpr std::size_t kMiB = 1024 * 1024;
    RecordingResource upstream;
    {
        // The arena starts at 2 MiB and the threshold is 1 MiB. The request below is exactly 1 MiB
        // and must still land in the arena, so only requests above the threshold bypass it.
        vqalloc::ThresholdMonotonicBufferResource resource(2 * kMiB, &upstream, kMiB);
        void* small = resource.allocate(kMiB, 8);
        ASSERT_EQ(upstream.allocations, 1);  // the initial arena buffer
        const auto [arena, arenaLayout] = *upstream.outstanding.begin();
        // The arena buffer may be larger than asked for, because a monotonic resource may add room
        // for its own bookkeeping. The range check below therefore uses the recorded size and not
        // 2 MiB.
        EXPECT_GE(arenaLayout.first, 2 * kMiB);
        EXPECT_GE(static_cast<char*>(small), static_cast<char*>(arena));
        EXPECT_LT(static_cast<char*>(small), static_cast<char*>(arena) + arenaLayout.first);

        void* big = resource.allocate(2 * kMiB, 16);
        EXPECT_EQ(upstream.allocations, 2);
        // The pointer the caller gets is the upstream's own, with no header in front. That is why
        // it can be looked up directly in the map.
        ASSERT_EQ(upstream.outstanding.count(big), 1u);
        resource.deallocate(big, 2 * kMiB, 16);
        EXPECT_EQ(upstream.deallocations, 1);
        EXPECT_EQ(upstream.outstanding.count(big), 0u);

        // Small frees cost nothing; the memory comes back with the arena.
        resource.deallocate(small, kMiB, 8);
        EXPECT_EQ(upstream.deallocations, 1);

        // A request that does not fit any more makes the arena grow through upstream.
        EXPECT_NE(resource.allocate(kMiB, 8), nullptr);
        EXPECT_NE(resource.allocate(kMiB, 8), nullptr);
        // The three small requests add up to 3 MiB against an arena of 2 MiB, so at least one more
        // buffer is needed beyond the arena and the big block. At which request that happens
        // depends on the bookkeeping, hence the lower bound.
        EXPECT_GE(upstream.allocations, 3);
    }
    EXPECT_TRUE(upstream.outstanding.empty());
}

struct Shape
{
    virtual ~Shape() = default;
    virtual int sides() const = 0;
};

// Larger than Shape because of its own members. If a block were returned with the layout of Shape,
// RecordingResource would report a size mismatch.
struct Square : Shape
{
    explicit Square(int* destroyed) : destroyed(destroyed) {}
    ~Square() override { ++*destroyed; }
    int sides() const override { return 4; }
    int* destroyed;
    char payload[40] = {};
};

// Its constructor fails after the storage has been obtained, the one moment when no object exists
// that a deleter could destroy.
struct Throwing : Shape
{
    explicit Throwing(int) { throw std::runtime_error("construction failed"); }
    int sides() const override { return 0; }
};

TEST(PolymorphicAllocatorDeleter, DestroysAndReturnsTheConcreteLayout)
{
    RecordingResource upstream;
    int destroyed = 0;
    {
        auto shape = vqalloc::makePolymorphic<Shape, Square>(upstream, &destroyed);
        EXPECT_EQ(shape->sides(), 4);
        ASSERT_EQ(upstream.outstanding.size(), 1u);
        // The upstream must see the layout of Square although the pointer is typed as Shape. The
        // same pair is compared again when the block is returned.
        EXPECT_EQ(upstream.outstanding.begin()->second, std::make_pair(sizeof(Square), std::size_t{8}));
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(upstream.outstanding.empty());

    // The deleter carries the resource and the layout to return the block with. With a null
    // pointer it must touch neither, so the count stays at the one deallocation made for the shape
    // above.
    vqalloc::PolymorphicAllocatorDeleter<Shape> deleter(&upstream, &vqalloc::layoutOf<Square>);
    deleter(nullptr);
    EXPECT_EQ(upstream.deallocations, 1);
}

TEST(PolymorphicAllocatorDeleter, FailedConstructionGivesTheStorageBack)
{
    RecordingResource upstream;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_THROW((vqalloc::makePolymorphic<Shape, Throwing>(upstream, 1)), std::runtime_error);
    EXPECT_EQ(upstream.allocations, 1);
    EXPECT_TRUE(upstream.outstanding.empty());
}

constexpr std::size_t kMiB = 1024 * 1024;

TEST(SharedBlockCache, HandsAFreedBlockOutAgainForTheSameSizeAndAlignmentOnly)
{
    RecordingResource upstream;
    vqalloc::track::AllocationCounter kept;
    // The later checks compare against this value, so they hold whatever the counter starts with.
    const std::int64_t before = kept.value();
    {
        // Blocks from 1 MiB up are kept, 8 MiB of them at the most, and the counter follows the
        // number of bytes kept.
        vqalloc::SharedBlockCache cache(&upstream, kMiB, 8 * kMiB, &kept);
        void* block = cache.allocate(2 * kMiB, 64);
        cache.deallocate(block, 2 * kMiB, 64);
        EXPECT_EQ(upstream.deallocations, 0);
        EXPECT_EQ(cache.keptBytes(), 2 * kMiB);
        EXPECT_EQ(kept.value() - before, static_cast<std::int64_t>(2 * kMiB));

        struct Case
        {
            const char* what;
            std::size_t bytes;
            std::size_t alignment;
        };
        for (const Case& other : {Case{"another size", 4 * kMiB, 64}, Case{"another alignment", 2 * kMiB, 4096},
                                  Case{"below the minimum", kMiB / 2, 64}})
        {
            const int allocations = upstream.allocations;
            void* fresh = cache.allocate(other.bytes, other.alignment);
            // The first block still sits in the cache here, so the upstream can't return its
            // address by chance. Equal pointers would mean the cache had handed it out for the
            // wrong request.
            EXPECT_NE(fresh, block) << other.what;
            EXPECT_EQ(upstream.allocations, allocations + 1) << other.what;
            cache.deallocate(fresh, other.bytes, other.alignment);
        }
        // The small block went straight back; the others wait with the first.
        EXPECT_EQ(upstream.deallocations, 1);
        // 2 + 4 + 2 MiB, exactly the capacity. Reaching the limit is allowed and pushes nothing
        // out.
        EXPECT_EQ(cache.keptBytes(), 8 * kMiB);

        const int allocations = upstream.allocations;
        EXPECT_EQ(cache.allocate(2 * kMiB, 64), block);
        EXPECT_EQ(upstream.allocations, allocations);
        EXPECT_EQ(cache.keptBytes(), 6 * kMiB);
        cache.deallocate(block, 2 * kMiB, 64);
    }
    // Destroyed: everything it kept went back, and the count with it.
    EXPECT_TRUE(upstream.outstanding.empty());
    EXPECT_EQ(kept.value(), before);
}

TEST(SharedBlockCache, KeepsNoMoreThanItsCapacityAndGivesBackTheOldestFirst)
{
    RecordingResource upstream;
    // The capacity of 5 MiB limits only what is kept. The four blocks in use below add up to 12
    // MiB and are all granted.
    vqalloc::SharedBlockCache cache(&upstream, kMiB, 5 * kMiB);
    void* first = cache.allocate(2 * kMiB, 16);
    void* second = cache.allocate(2 * kMiB, 16);
    void* third = cache.allocate(2 * kMiB, 16);
    void* huge = cache.allocate(6 * kMiB, 16);
    cache.deallocate(first, 2 * kMiB, 16);
    cache.deallocate(second, 2 * kMiB, 16);
    EXPECT_EQ(upstream.deallocations, 0);
    // A third would pass the capacity: the oldest goes back to make room.
    cache.deallocate(third, 2 * kMiB, 16);
    EXPECT_EQ(upstream.deallocations, 1);
    EXPECT_EQ(upstream.outstanding.count(first), 0u);
    EXPECT_EQ(cache.keptBytes(), 4 * kMiB);
    // A block larger than the whole capacity is never kept.
    cache.deallocate(huge, 6 * kMiB, 16);
    EXPECT_EQ(upstream.outstanding.count(huge), 0u);
    // The 6 MiB block went straight back and pushed out neither of the two kept blocks.
    EXPECT_EQ(cache.keptBytes(), 4 * kMiB);
    // The newest comes out first.
    EXPECT_EQ(cache.allocate(2 * kMiB, 16), third);
    cache.deallocate(third, 2 * kMiB, 16);
    cache.release();
    EXPECT_TRUE(upstream.outstanding.empty());
    EXPECT_EQ(cache.keptBytes(), 0u);
}

// A trim returns blocks that have lain in the cache since the previous trim. The kept total runs
// 5, 5, 3 and 0 MiB over the test: after the two frees and after each of the three trims.
TEST(SharedBlockCache, TrimGivesBackWhatNoRequestTookSinceTheCallBefore)
{
    RecordingResource upstream;
    vqalloc::track::AllocationCounter kept;
    vqalloc::SharedBlockCache cache(&upstream, kMiB, 16 * kMiB, &kept);
    void* idle = cache.allocate(2 * kMiB, 16);
    void* busy = cache.allocate(3 * kMiB, 16);
    cache.deallocate(idle, 2 * kMiB, 16);
    cache.deallocate(busy, 3 * kMiB, 16);
    // The first trim only starts the period: both were kept in it.
    cache.trim();
    EXPECT_EQ(upstream.deallocations, 0);
    // One is taken and given back again within the next period; the other waits through it.
    busy = cache.allocate(3 * kMiB, 16);
    cache.deallocate(busy, 3 * kMiB, 16);
    cache.trim();
    EXPECT_EQ(upstream.outstanding.count(idle), 0u);
    EXPECT_EQ(upstream.outstanding.count(busy), 1u);
    EXPECT_EQ(cache.keptBytes(), 3 * kMiB);
    EXPECT_EQ(kept.value(), static_cast<std::int64_t>(3 * kMiB));
    // busy has now waited through a whole period as well, so it goes back and the counter reaches
    // zero.
    cache.trim();
    EXPECT_TRUE(upstream.outstanding.empty());
    EXPECT_EQ(kept.value(), 0);
}

// The recording upstream for several threads at once.
class LockedRecordingResource : public std::pmr::memory_resource
{
public:
    // The recorder has no lock of its own. Tests may read it directly only after the threads have
    // been joined.
    RecordingResource recorded;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        std::lock_guard lock(mutex_);
        return recorded.allocate(bytes, alignment);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        std::lock_guard lock(mutex_);
        recorded.deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::mutex mutex_;
};

TEST(SharedBlockCache, ThreadsShareItWithoutLosingOrDoublingABlock)
{
    LockedRecordingResource upstream;
    vqalloc::SharedBlockCache cache(&upstream, kMiB, 12 * kMiB);
    // Each thread asks for a size of its own, two of them for the same one: 1, 2, 3 and 1 MiB. The blocks
    // in use and kept never pass the capacity, so nothing is given back early, and however the threads
    // interleave the cache needs no more blocks of a size than there are threads asking for it at once.
    constexpr int kThreads = 4;
    // t % 3 gives 0, 1, 2, 0 for the four threads, so threads 0 and 3 compete for the 1 MiB
    // blocks. Together the blocks in use take at most 7 of the 12 MiB.
    const auto sizeOf = [](int t) { return (1 + static_cast<std::size_t>(t % 3)) * kMiB; };
    {
        // The jthread destructors join at the end of this scope, so the checks after it see a
        // cache nobody uses any more.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&cache, &sizeOf, t] {
                const std::size_t bytes = sizeOf(t);
                for (int i = 0; i < 200; ++i)
                {
                    auto* block = static_cast<unsigned char*>(cache.allocate(bytes, 16));
                    // A block handed to two threads at once would show here as a torn pattern.
                    block[0] = static_cast<unsigned char>(t);
                    // Marking both ends also reveals a block that overlaps another one, or one
                    // shorter than requested.
                    block[bytes - 1] = static_cast<unsigned char>(t);
                    std::this_thread::yield();
                    EXPECT_EQ(block[0], t);
                    EXPECT_EQ(block[bytes - 1], t);
                    cache.deallocate(block, bytes, 16);
                }
            });
    }
    // Three or four blocks are both correct. Threads 0 and 3 may take turns with a single 1 MiB
    // block or hold one each at the same time.
    EXPECT_LE(upstream.recorded.allocations, kThreads);
    EXPECT_EQ(upstream.recorded.deallocations, 0);
    // Every block the upstream gave is kept now, and counted once.
    std::size_t allocated = 0;
    for (const auto& [pointer, block] : upstream.recorded.outstanding)
        allocated += block.first;
    // A lost block would make the kept total smaller than what the upstream has outstanding, and
    // one counted twice would make it larger.
    EXPECT_EQ(cache.keptBytes(), allocated);
    cache.release();
    EXPECT_TRUE(upstream.recorded.outstanding.empty());
}

}  // namespace
