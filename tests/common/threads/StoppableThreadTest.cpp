/*
 * Checks that a thread object signals stop through a shared future and joins its thread when it is
 * destroyed or overwritten by a move. The poller receives that future as its first argument, loops
 * until it is ready and expects the value 1. The tests keep their own copy of the future, which
 * lets them see the signal from outside.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "common/threads/StoppableThread.h"

namespace
{

// Polls the way the console connector's completion-queue poller does, until stop is signalled.
void poller(std::shared_future<int> stop, std::atomic<int>* loops)
{
    while (stop.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        ++*loops;
    EXPECT_EQ(stop.get(), 1);
}

TEST(StoppableThreadTest, DestructionStopsAndJoinsTheThreadAfterAnyNumberOfRequests)
{
    for (int requests : {0, 1, 2})
    {
        // Declared outside the inner scope because the poller writes to it until the destructor
        // has joined.
        std::atomic<int> loops{0};
        std::shared_future<int> observed;
        {
            utils::StoppableThread thread(poller, &loops);
            observed = thread.stopFuture();
            EXPECT_TRUE(thread.joinable());
            for (int i = 0; i < requests; ++i)
                thread.requestStop();
        }
        // A wait of zero seconds only asks for the state. With 0 requests, destruction alone must
        // have made the future ready.
        EXPECT_EQ(observed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
}

TEST(StoppableThreadTest, MoveAssignmentStopsTheOwnThreadAndTakesOverTheOther)
{
    std::atomic<int> firstLoops{0}, secondLoops{0};
    utils::StoppableThread first(poller, &firstLoops);
    utils::StoppableThread second(poller, &secondLoops);
    // Taken before the move, while each object still holds its own thread.
    auto firstStop = first.stopFuture();
    auto secondStop = second.stopFuture();

    first = std::move(second);
    EXPECT_EQ(firstStop.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NE(secondStop.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(first.joinable());
    EXPECT_FALSE(second.joinable());
    second.requestStop();  // an emptied object ignores the request

    first.requestStop();
    EXPECT_EQ(secondStop.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    utils::StoppableThread empty;
    empty.requestStop();
}

TEST(StoppableThreadTest, ReadyFutureHoldsOne)
{
    auto future = utils::makeReadyFuture();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(future.get(), 1);
}

}  // namespace
