/*
 * Checks that waiting on the stop event answers true once the event is set and false when the time
 * runs out, for durations from the smallest to the largest 64-bit value. Some waits run on the
 * test's own thread and others race with a thread that sets the event. A set event stays set until
 * it is reset, and the racing tests rely on that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "common/threads/StopEvent.h"

namespace
{

// A tick is 100 ns, so 2 * 10'000 is 2 ms and 3600 * 10'000'000 is one hour.
constexpr std::int64_t ticksPerMs = 10'000;

TEST(StopEventTest, ZeroOrNegativeDurationReturnsCurrentStateWithoutWaiting)
{
    utils::StopEvent event;
    for (std::int64_t duration : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()})
        EXPECT_FALSE(event.waitFor(duration)) << duration;
    event.set();
    for (std::int64_t duration : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()})
        EXPECT_TRUE(event.waitFor(duration)) << duration;
}

TEST(StopEventTest, ShortWaitRunsOutWhenNeverSet)
{
    utils::StopEvent event;
    EXPECT_FALSE(event.waitFor(2 * ticksPerMs));
    EXPECT_FALSE(event.isSet());
}

TEST(StopEventTest, SetEndsEveryPendingWaitEvenTheUnboundedOne)
{
    utils::StopEvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    // The largest duration must not overflow into a past deadline: it waits until the event is set.
    for (std::int64_t duration : {std::numeric_limits<std::int64_t>::max(), std::int64_t{3600} * 10'000'000,
                                  std::numeric_limits<std::int64_t>::max() / 2})
        waiters.emplace_back([&, duration] {
            if (event.waitFor(duration))
                ++woken;
        });
    // A waiter may get to waitFor before or after this call. Both orders must give true, so no
    // start signal is needed.
    event.set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 3);
    // Once set, every later wait returns at once.
    EXPECT_TRUE(event.waitFor(std::numeric_limits<std::int64_t>::max()));
}

TEST(StopEventTest, ResetLetsWaitsWaitAgainAfterARestart)
{
    utils::StopEvent event;
    event.set();
    event.reset();
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitFor(ticksPerMs));
    // The reset has to come before this thread starts; after it, it could undo the set and leave
    // the unbounded wait hanging.
    std::thread setter([&] { event.set(); });
    EXPECT_TRUE(event.waitFor(std::numeric_limits<std::int64_t>::max()));
    setter.join();
}

TEST(StopEventTest, ProcessWideInstanceIsOne)
{
    EXPECT_EQ(&utils::getStopEvent(), &utils::getStopEvent());
}

}  // namespace
