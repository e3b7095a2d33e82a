#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "common/memory/ThresholdMonotonicBufferResource.h"
#include "common/memory/UpstreamMonotonicBufferResource.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace
{

// Upstream that records what is outstanding, so tests can see every block come back once.
class RecordingResource : public std::pmr::memory_resource
{
public:
    int allocations = 0;
    int deallocations = 0;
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
        ASSERT_NE(it, outstanding.end()) << "block freed twice or never allocated";
        EXPECT_EQ(it->second, std::make_pair(bytes, alignment));
        outstanding.erase(it);
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

TEST(UpstreamMonotonicBufferResource, ReusesFreedBlockOfSameSizeAndAlignmentOnly)
{
    RecordingResource upstream;
    {
        vqalloc::UpstreamMonotonicBufferResource resource(&upstream);
        void* a = resource.allocate(64, 8);
        resource.deallocate(a, 64, 8);
        EXPECT_EQ(resource.allocate(64, 8), a);
        EXPECT_EQ(upstream.allocations, 1);

        void* b = resource.allocate(64, 16);
        EXPECT_NE(b, a);
        EXPECT_EQ(upstream.allocations, 2);
        resource.deallocate(b, 64, 16);
        void* c = resource.allocate(128, 8);
        EXPECT_NE(c, b);
        EXPECT_EQ(upstream.allocations, 3);
        EXPECT_EQ(upstream.deallocations, 0);
    }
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
        vqalloc::ThresholdMonotonicBufferResource resource(2 * kMiB, &upstream, kMiB);
        void* small = resource.allocate(kMiB, 8);
        ASSERT_EQ(upstream.allocations, 1);  // the initial arena buffer
        const auto [arena, arenaLayout] = *upstream.outstanding.begin();
        EXPECT_GE(arenaLayout.first, 2 * kMiB);
        EXPECT_GE(static_cast<char*>(small), static_cast<char*>(arena));
        EXPECT_LT(static_cast<char*>(small), static_cast<char*>(arena) + arenaLayout.first);

        void* big = resource.allocate(2 * kMiB, 16);
        EXPECT_EQ(upstream.allocations, 2);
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
        EXPECT_GE(upstream.allocations, 3);
    }
    EXPECT_TRUE(upstream.outstanding.empty());
}

struct Shape
{
    virtual ~Shape() = default;
    virtual int sides() const = 0;
};

struct Square : Shape
{
    explicit Square(int* destroyed) : destroyed(destroyed) {}
    ~Square() override { ++*destroyed; }
    int sides() const override { return 4; }
    int* destroyed;
    char payload[40] = {};
};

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
        EXPECT_EQ(upstream.outstanding.begin()->second, std::make_pair(sizeof(Square), std::size_t{8}));
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(upstream.outstanding.empty());

    vqalloc::PolymorphicAllocatorDeleter<Shape> deleter(&upstream, &vqalloc::layoutOf<Square>);
    deleter(nullptr);
    EXPECT_EQ(upstream.deallocations, 1);
}

TEST(PolymorphicAllocatorDeleter, FailedConstructionGivesTheStorageBack)
{
    RecordingResource upstream;
    EXPECT_THROW((vqalloc::makePolymorphic<Shape, Throwing>(upstream, 1)), std::runtime_error);
    EXPECT_EQ(upstream.allocations, 1);
    EXPECT_TRUE(upstream.outstanding.empty());
}

}  // namespace
