/*
 * Checks a concurrent map from two sides: four threads count into the same 37 keys and the sum is
 * compared with the number of calls, then a single key is taken from insertion through visiting
 * and replacement to removal, checking what each call returns.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/containers/ShardedMap.h"

namespace
{

TEST(ShardedMap, InsertOrVisitFromManyThreadsLosesNoUpdate)
{
    containers::ShardedMap<int, long> map;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    constexpr int kKeys = 37;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                map.insertOrVisit(i % kKeys, 1, [](long& v) { ++v; });
        });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(map.size(), static_cast<std::size_t>(kKeys));
    long total = 0;
    map.forEach([&](int, long& v) { total += v; });
    // Each call adds one to the sum, by inserting 1 for a new key or by running the increment on a
    // present one, so 4 * 2000 calls must total 8000.
    EXPECT_EQ(total, kThreads * kRounds);
}

TEST(ShardedMap, LookupsOfPresentAndAbsentKeys)
{
    containers::ShardedMap<int, std::string> map;
    EXPECT_TRUE(map.insertOrVisit(7, "seven", [](std::string&) { FAIL() << "new key visited"; }));
    EXPECT_FALSE(map.insertOrVisit(7, "other", [](std::string& v) { v += "!"; }));
    std::string seen;
    EXPECT_TRUE(map.visit(7, [&](const std::string& v) { seen = v; }));
    EXPECT_EQ(seen, "seven!");
    EXPECT_FALSE(map.visit(8, [&](const std::string&) { FAIL(); }));
    EXPECT_FALSE(map.insertOrAssign(7, "replaced"));
    EXPECT_TRUE(map.contains(7));
    EXPECT_TRUE(map.erase(7));
    EXPECT_FALSE(map.erase(7));
    EXPECT_EQ(map.size(), 0u);
}

}  // namespace
