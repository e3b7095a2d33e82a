#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "eventwriter/EventRowLoads.h"
#include "support/Eventually.h"

namespace
{

TEST(EventRowLoads, NoMoreLoadsThanTheBoundHoldATurnAndAChangedBoundFreesTheWaiters)
{
    eventwriter::EventRowLoads loads(2);
    std::atomic<bool> release{false};
    std::atomic<int> entered{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i)
        writers.emplace_back([&] {
            const eventwriter::EventRowLoads::Turn turn(loads);
            ++entered;
            while (!release)
                std::this_thread::yield();
        });
    // Two hold a turn, the third waits for one.
    ASSERT_TRUE(vqtest::eventually([&] { return entered == 2 && loads.waiting() == 1; }));
    EXPECT_EQ(loads.active(), 2u);
    // A larger bound lets it in without any turn given back.
    loads.setLimit(3);
    ASSERT_TRUE(vqtest::eventually([&] { return entered == 3; }));
    EXPECT_EQ(loads.waiting(), 0u);
    release = true;
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(loads.active(), 0u);

    // No bound: any number at once.
    loads.setLimit(0);
    const eventwriter::EventRowLoads::Turn first(loads);
    const eventwriter::EventRowLoads::Turn second(loads);
    const eventwriter::EventRowLoads::Turn third(loads);
    EXPECT_EQ(loads.active(), 3u);
}

}  // namespace
