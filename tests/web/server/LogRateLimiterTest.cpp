#include <chrono>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/reporting/LogRateLimiter.h"
#include "tests/support/FakeTimeSource.h"
#include "web/server/RequestMemoryBudget.h"

namespace
{

using std::chrono::milliseconds;
using std::chrono::seconds;

// One call to allow() after the steady clock moved on by `after` since the call before.
struct Step
{
    milliseconds after;
    bool allowed;
    std::uint64_t suppressed;  // what an allowed call hands back
};

TEST(LogRateLimiterTest, OneLinePerIntervalWithTheCountHeldBackInBetween)
{
    vqtest::FakeTimeSource time;
    utils::LogRateLimiter limiter(time, seconds(10));
    const std::vector<Step> steps = {
        {milliseconds(0), true, 0},      // the first line always goes out
        {milliseconds(0), false, 0},     // at once again: held back
        {milliseconds(9999), false, 0},  // a moment before the interval is up
        {milliseconds(1), true, 2},      // the interval is up: the two held back are told
        {milliseconds(5000), false, 0},  // the interval counts from the last line let through
        {milliseconds(5000), true, 1},   // and the count starts again after each report
        {seconds(3600), true, 0},        // a long quiet spell holds nothing back
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        time.advanceSteady(steps[i].after);
        std::uint64_t suppressed = 99;
        EXPECT_EQ(limiter.allow(suppressed), steps[i].allowed);
        if (steps[i].allowed)
        {
            EXPECT_EQ(suppressed, steps[i].suppressed);
        }
        else
        {
            EXPECT_EQ(suppressed, 99u) << "a refused call leaves the count alone";
        }
    }
}

TEST(LogRateLimiterTest, TakenCountsAreNotToldAgain)
{
    vqtest::FakeTimeSource time;
    utils::LogRateLimiter limiter(time, seconds(10));
    std::uint64_t suppressed = 0;
    ASSERT_TRUE(limiter.allow(suppressed));
    EXPECT_FALSE(limiter.allow(suppressed));
    EXPECT_FALSE(limiter.allow(suppressed));
    EXPECT_EQ(limiter.takeSuppressed(), 2u);
    EXPECT_EQ(limiter.takeSuppressed(), 0u);

    time.advanceSteady(seconds(10));
    ASSERT_TRUE(limiter.allow(suppressed));
    EXPECT_EQ(suppressed, 0u);
}

TEST(LogRateLimiterTest, TheBodiesBudgetTellsOneRefusalAMinute)
{
    vqtest::FakeTimeSource time;
    web::RequestMemoryBudget budget(1024, time);
    std::uint64_t suppressed = 0;
    EXPECT_TRUE(budget.shouldReportRefusal(suppressed));
    time.advanceSteady(seconds(59));
    EXPECT_FALSE(budget.shouldReportRefusal(suppressed));
    time.advanceSteady(seconds(1));
    EXPECT_TRUE(budget.shouldReportRefusal(suppressed));
    EXPECT_EQ(suppressed, 1u);
}

}  // namespace
