#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "common/utils/ExponentialBackoff.h"

TEST(ExponentialBackoff, GrowsByMultiplierUpToTheCap)
{
    struct Case
    {
        std::int64_t initial, maximum;
        float multiplier;
        std::vector<std::int64_t> delays;
    };
    const Case cases[] = {
        {10, 25, 2.0f, {10, 20, 25, 25}},
        {600'000'000,
         18'000'000'000,
         2.0f,
         {600'000'000, 1'200'000'000, 2'400'000'000, 4'800'000'000, 9'600'000'000, 18'000'000'000, 18'000'000'000}},
        {10, 100, 1.5f, {10, 15, 22, 33, 49, 73, 100}},  // truncated after each step
        {40, 25, 2.0f, {25, 25}},                        // an initial above the cap is capped at once
    };
    for (const Case& c : cases)
    {
        utils::ExponentialBackoff backoff(c.initial, c.maximum, 0.0f, c.multiplier);
        for (std::int64_t expected : c.delays)
            EXPECT_EQ(backoff.nextDelay(), expected);
    }
}

TEST(ExponentialBackoff, HugeCapDoesNotOverflow)
{
    utils::ExponentialBackoff backoff(INT64_MAX / 4, INT64_MAX, 0.0f, 8.0f);
    EXPECT_EQ(backoff.nextDelay(), INT64_MAX / 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(backoff.nextDelay(), 0);
}

TEST(ExponentialBackoff, JitterSpreadsUniformlyOverTheWholeRange)
{
    // Multiplier 1 keeps the base at 100, so every draw lies in 90..110 inclusive.
    utils::ExponentialBackoff backoff(100, 1000, 0.1f, 1.0f, 12345);
    std::set<std::int64_t> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const std::int64_t d = backoff.nextDelay();
        ASSERT_GE(d, 90);
        ASSERT_LE(d, 110);
        seen.insert(d);
    }
    EXPECT_EQ(seen.size(), 21u);

    // The same seed gives the same sequence.
    utils::ExponentialBackoff a(60, 6000, 0.1f, 2.0f, 7);
    utils::ExponentialBackoff b(60, 6000, 0.1f, 2.0f, 7);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.nextDelay(), b.nextDelay());
}
