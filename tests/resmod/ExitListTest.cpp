#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resmod/runtime/ExitList.h"

namespace
{
// A host whose allocations can be made to fail from a given size on, and which notes what happens.
struct ExitHost
{
    std::vector<std::string> events;
    std::uint64_t refuseFrom = ~0ull;
    std::vector<std::uint64_t> sizes;
    int liveBlocks = 0;
};
ExitHost* g_exitHost = nullptr;

void* exitAllocate(std::uint64_t size) noexcept
{
    g_exitHost->sizes.push_back(size);
    if (size >= g_exitHost->refuseFrom)
        return nullptr;
    ++g_exitHost->liveBlocks;
    return std::malloc(size);
}

void exitRelease(void* block) noexcept
{
    if (block != nullptr)
        --g_exitHost->liveBlocks;
    std::free(block);
}

std::uint64_t exitCreateLock() noexcept
{
    g_exitHost->events.push_back("create");
    return 7;
}

void exitEnter(std::uint64_t) noexcept
{
    g_exitHost->events.push_back("enter");
}

void exitLeave(std::uint64_t) noexcept
{
    g_exitHost->events.push_back("leave");
}

void exitDestroy(std::uint64_t) noexcept
{
    g_exitHost->events.push_back("destroy");
}

constexpr resmod::ExitListServices kServices{&exitAllocate, &exitRelease, &exitCreateLock,
                                             &exitEnter,    &exitLeave,   &exitDestroy};

std::vector<int>* g_order = nullptr;

template <int N>
void exitRoutine() noexcept
{
    g_order->push_back(N);
}

class ExitListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_exitHost = &host;
        g_order = &order;
    }
    void TearDown() override
    {
        g_exitHost = nullptr;
        g_order = nullptr;
    }

    ExitHost host;
    std::vector<int> order;
};

TEST_F(ExitListTest, RoutinesRunLastFirstAfterTheLockIsDestroyedAndTheListIsReleased)
{
    resmod::ExitList list(kServices);
    EXPECT_EQ(list.add(&exitRoutine<1>), 0);
    EXPECT_EQ(list.add(&exitRoutine<2>), 0);
    EXPECT_EQ(host.events, std::vector<std::string>{}) << "registrations before the lock take none";
    list.createLock();
    EXPECT_EQ(list.add(&exitRoutine<3>), 0);
    EXPECT_EQ(host.sizes, std::vector<std::uint64_t>{32 * sizeof(void*)});
    list.runAll();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(host.events, (std::vector<std::string>{"create", "enter", "leave", "destroy"}));
    EXPECT_EQ(host.liveBlocks, 0);
    list.runAll();
    EXPECT_EQ(order.size(), 3u) << "a second shut-down runs nothing";
}

TEST_F(ExitListTest, TheListGrowsByItsSizeUpToFourKilobytesThenByFourRoutinesWhenMemoryIsShort)
{
    resmod::ExitList list(kServices);
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(list.add(&exitRoutine<0>), 0);
    EXPECT_EQ(list.capacity(), 64u);
    for (std::size_t i = list.size(); i < 1024 + 1; ++i)
        ASSERT_EQ(list.add(&exitRoutine<0>), 0);
    // 512 routines at most are added at a time: 8 bytes each make 4096 bytes.
    EXPECT_EQ(list.capacity(), 1024u + 512u);
    host.refuseFrom = (1024 + 512 + 5) * sizeof(void*);
    for (std::size_t i = list.size(); i < 1024 + 512 + 1; ++i)
        ASSERT_EQ(list.add(&exitRoutine<0>), 0);
    EXPECT_EQ(list.capacity(), 1024u + 512u + 4u);
    host.refuseFrom = 0;
    for (std::size_t i = list.size(); i < list.capacity(); ++i)
        ASSERT_EQ(list.add(&exitRoutine<0>), 0);
    EXPECT_EQ(list.add(&exitRoutine<9>), -1) << "a list that cannot grow refuses the routine";
    const std::size_t registered = list.size();
    list.runAll();
    EXPECT_EQ(order.size(), registered);
    EXPECT_EQ(host.liveBlocks, 0);
}
}  // namespace
