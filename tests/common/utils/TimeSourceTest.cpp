/*
 * Checks that defaultTimeSource hands out one shared SystemTimeSource and that its readings agree
 * with the standard clocks. The readings are placed between direct clock calls, so no exact time
 * is needed.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/utils/SystemTimeSource.h"

namespace
{

using namespace std::chrono_literals;

TEST(TimeSourceTest, TheDefaultIsOneSharedSystemSource)
{
    // Created once even when many threads ask at the same time.
    std::vector<const utils::ITimeSource*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own slot and is joined before the slots are read, so no lock is
    // needed.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &utils::defaultTimeSource(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* source : seen)
        EXPECT_EQ(source, &utils::defaultTimeSource());
    EXPECT_NE(dynamic_cast<const utils::SystemTimeSource*>(seen.front()), nullptr);

    const auto steadyBefore = std::chrono::steady_clock::now();
    const auto steady = utils::defaultTimeSource().steadyNow();
    EXPECT_LE(steadyBefore, steady);
    EXPECT_LE(steady, std::chrono::steady_clock::now());

    // The wall clock in ticks, and nowTicks reads the same source.
    const auto wallBefore = std::chrono::time_point_cast<utils::Ticks>(std::chrono::system_clock::now());
    const auto wall = utils::defaultTimeSource().now();
    const auto ticks = utils::nowTicks();
    // The earlier reading was cut to whole ticks as well; uncut, it could exceed a tick reading
    // from the same tick.
    EXPECT_LE(wallBefore, wall);
    EXPECT_LE(wall, ticks);
    EXPECT_LE(ticks, std::chrono::system_clock::now());
}

}  // namespace
