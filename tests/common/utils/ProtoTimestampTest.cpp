/*
 * Checks both overloads of toProtoTimestamp: one takes an optional time point counted in 100 ns
 * ticks, the other a broken-down std::tm. Both return an optional, so ASSERT_TRUE has to stop the
 * test before an empty result is dereferenced.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <google/protobuf/timestamp.pb.h>

#include "common/utils/ProtoTimestamp.h"
#include "support/ScopedTimeZone.h"

using utils::Ticks;
using utils::TimePoint;

TEST(ProtoTimestamp, SplitsTicksIntoSecondsAndNanos)
{
    struct Case
    {
        std::int64_t ticks;
        std::int64_t seconds;
        std::int32_t nanos;
    };
    // Seconds round down and nanos stay in 0..999999999, so -15 ticks (-1500 ns) become -1 s plus
    // 999998500 ns.
    const Case cases[] = {
        {15, 0, 1500},        {-15, -1, 999998500}, {0, 0, 0}, {17041646459999999, 1704164645, 999999900},
        {-10'000'000, -1, 0},
    };
    for (const Case& c : cases)
    {
        const auto stamp = utils::toProtoTimestamp(std::optional<TimePoint>(TimePoint(Ticks(c.ticks))));
        ASSERT_TRUE(stamp.has_value());
        EXPECT_EQ(stamp->seconds(), c.seconds) << c.ticks;
        EXPECT_EQ(stamp->nanos(), c.nanos) << c.ticks;
    }
    EXPECT_FALSE(utils::toProtoTimestamp(std::optional<TimePoint>()).has_value());
}

TEST(ProtoTimestamp, BrokenDownTimeIsReadAsLocalTime)
{
    const vqtest::ScopedTimeZone zone(vqtest::ScopedTimeZone::kIndia);

    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 8;
    local.tm_min = 34;
    local.tm_sec = 12;
    // A negative value leaves it to the C library to find out whether daylight saving time
    // applies.
    local.tm_isdst = -1;
    auto stamp = utils::toProtoTimestamp(local);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->seconds(), 1704164652);  // 2024-01-02 03:04:12 UTC
    EXPECT_EQ(stamp->nanos(), 0);

    // The second before the epoch is a time, not mktime's error value.
    std::tm before{};
    // 05:29:59 at UTC+5:30 is 23:59:59 UTC on 31 December 1969; tm_mon stays 0, which is January.
    before.tm_year = 70;
    before.tm_mday = 1;
    before.tm_hour = 5;
    before.tm_min = 29;
    before.tm_sec = 59;
    before.tm_isdst = -1;
    stamp = utils::toProtoTimestamp(before);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->seconds(), -1);
}
