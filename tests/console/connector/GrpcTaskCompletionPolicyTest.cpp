/*
 * Runs tasks through the completion policy and checks its queue: tasks run in the order they were
 * queued, the last one off the calling thread, and a task still waiting when the policy stops is
 * destroyed unrun. Promises and futures, not sleeps, fix which step comes first, so the outcome
 * does not hang on timing.
 */
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/connector/GrpcTaskCompletionPolicyAsync.h"

namespace
{

TEST(GrpcTaskCompletionPolicyTest, TasksRunInQueueOrderOnOneThreadAndNeverNested)
{
    console::GrpcTaskCompletionPolicyAsync policy;
    std::mutex mutex;
    std::vector<int> order;
    std::promise<std::thread::id> last;
    std::promise<void> secondQueued;
    std::shared_future<void> secondQueuedSeen = secondQueued.get_future().share();
    policy.complete([&] {
        // The second task is queued before this one queues the third: the queue's order is 1, 2, 3.
        secondQueuedSeen.wait();
        // Queued from inside a task: it runs after this one has returned.
        policy.complete([&] {
            std::lock_guard lock(mutex);
            order.push_back(3);
            last.set_value(std::this_thread::get_id());
        });
        // Locked after the inner complete() has returned: a task run nested in that call would
        // record 3 before 1 and fail the order check instead of deadlocking here.
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    policy.complete([&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
    });
    secondQueued.set_value();
    const std::thread::id worker = last.get_future().get();
    EXPECT_NE(worker, std::this_thread::get_id());
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GrpcTaskCompletionPolicyTest, TasksLeftQueuedAtTheEndAreDestroyedUnrunAndBreakTheirPromises)
{
    std::future<void> unrun;
    {
        console::GrpcTaskCompletionPolicyAsync policy;
        std::promise<void> holding;
        std::promise<void> stopped;
        policy.complete([&] {
            holding.set_value();
            stopped.get_future().wait();
        });
        // Once this returns, the worker is inside the first task, so the next one has to wait in
        // the queue.
        holding.get_future().wait();
        auto promise = std::make_shared<std::promise<void>>();
        unrun = promise->get_future();
        policy.complete([promise] { promise->set_value(); });
        // Must come before the release below: a worker set free first could take the second task
        // and fulfil its promise.
        policy.stop();
        stopped.set_value();
    }
    try
    {
        unrun.get();
        ADD_FAILURE() << "the queued task ran after stop";
    }
    catch (const std::future_error& error)
    {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
}

}  // namespace
