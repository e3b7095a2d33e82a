// The console cloud API's calendar time stamps, both ways. Expected seconds come from Python's calendar.timegm
// (for the normalised cases, of the date they normalise to).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "console/connector/ConsoleApiTime.h"

namespace
{

namespace tovra = Taliso::Common::Microservices::TovraApi;

struct Fields
{
    std::int32_t year, month, day, hour, minute, second;
};

tovra::UTCTime stampOf(const Fields& f)
{
    tovra::UTCTime stamp;
    stamp.set_year(f.year);
    stamp.set_month(f.month);
    stamp.set_day(f.day);
    stamp.set_hour(f.hour);
    stamp.set_minute(f.minute);
    stamp.set_second(f.second);
    return stamp;
}

utils::TimePoint atTicks(std::int64_t ticks)
{
    return utils::TimePoint(utils::Ticks(ticks));
}

TEST(ConsoleApiTime, MomentsBecomeWholeSecondCalendarFields)
{
    constexpr std::int64_t s = utils::kTicksPerSecond;
    const struct
    {
        std::int64_t ticks;
        std::optional<Fields> expected;
    } cases[] = {
        // 2024-02-29T23:59:59.9: the fraction is cut and never carries into March.
        {1709251199 * s + 9'999'999, Fields{2024, 2, 29, 23, 59, 59}},
        {1709251199 * s, Fields{2024, 2, 29, 23, 59, 59}},
        {0, Fields{1970, 1, 1, 0, 0, 0}},
        {s - 1, Fields{1970, 1, 1, 0, 0, 0}},
        {4294967296 * s, Fields{2106, 2, 7, 6, 28, 16}},  // past 32-bit seconds
        {std::numeric_limits<std::int64_t>::max(), Fields{31197, 9, 14, 2, 48, 5}},
        // Before 1970, even by a fraction that would truncate to the epoch itself.
        {-1, std::nullopt},
        {-s, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        const std::optional<tovra::UTCTime> stamp = console::toUtcTime(atTicks(c.ticks));
        ASSERT_EQ(stamp.has_value(), c.expected.has_value());
        if (!stamp)
            continue;
        EXPECT_EQ(stamp->year(), c.expected->year);
        EXPECT_EQ(stamp->month(), c.expected->month);
        EXPECT_EQ(stamp->day(), c.expected->day);
        EXPECT_EQ(stamp->hour(), c.expected->hour);
        EXPECT_EQ(stamp->minute(), c.expected->minute);
        EXPECT_EQ(stamp->second(), c.expected->second);
    }
}

TEST(ConsoleApiTime, TheEpochWritesOnlyTheDateFields)
{
    const std::optional<tovra::UTCTime> stamp = console::toUtcTime(atTicks(0));
    ASSERT_TRUE(stamp.has_value());
    // Fields 1, 2 and 3 (1970, 1, 1); the three zero fields are not written.
    EXPECT_EQ(stamp->SerializeAsString(), std::string("\x08\xB2\x0F\x10\x01\x18\x01", 7));
}

TEST(ConsoleApiTime, ReceivedStampsAreReadAsUtcAndNormalised)
{
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const struct
    {
        Fields fields;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {{2024, 2, 29, 23, 59, 59}, 1709251199},
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2024, 13, 1, 0, 0, 0}, 1735689600},      // month 13: January of the next year
        {{2024, 1, 1, 0, 0, 60}, 1704067260},      // second 60: the next minute
        {{2024, 0, 1, 0, 0, 0}, 1701388800},       // month 0: December of the year before
        {{2024, 3, 0, 0, 0, 0}, 1709164800},       // day 0: the last day of February
        {{2024, 1, 1, -1, 0, 0}, 1704063600},      // hour -1: the last hour of 2023
        {{1969, 13, 1, 0, 0, 0}, 0},               // normalises onto the epoch
        {{31197, 9, 14, 2, 48, 5}, 922337203685},  // the last second the tick count holds
        {{0, 0, 0, 0, 0, 0}, std::nullopt},        // the stamp of an absent field
        {{1969, 12, 31, 23, 59, 59}, std::nullopt},
        {{1970, 1, 1, 0, 0, -1}, std::nullopt},
        {{31197, 9, 14, 2, 48, 6}, std::nullopt},  // one second more overflows the ticks
        {{30000000, 1, 1, 0, 0, 0}, std::nullopt},
        {{max, max, max, max, max, max}, std::nullopt},
        {{min, 1, 1, 0, 0, 0}, std::nullopt},  // cannot be shifted into the calendar convention
        {{2024, min, 1, 0, 0, 0}, std::nullopt},
        {{min, min, min, min, min, min}, std::nullopt},
        {{1970, 1, 1, 0, 0, max}, std::int64_t{max}},  // 2038-01-19T03:14:07, reached by seconds alone
    };
    for (const auto& c : cases)
    {
        const Fields& f = c.fields;
        SCOPED_TRACE(testing::Message() << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute
                                        << ':' << f.second);
        const std::optional<utils::TimePoint> moment = console::fromUtcTime(stampOf(f));
        ASSERT_EQ(moment.has_value(), c.seconds.has_value());
        if (moment)
            EXPECT_EQ(moment->time_since_epoch().count(), *c.seconds * utils::kTicksPerSecond);
    }
}

TEST(ConsoleApiTime, ARoundTripDropsOnlyTheFraction)
{
    const utils::TimePoint moment = atTicks(1709251199 * utils::kTicksPerSecond + 9'000'000);
    const std::optional<tovra::UTCTime> stamp = console::toUtcTime(moment);
    ASSERT_TRUE(stamp.has_value());
    tovra::UTCTime received;
    ASSERT_TRUE(received.ParseFromString(stamp->SerializeAsString()));
    const std::optional<utils::TimePoint> back = console::fromUtcTime(received);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->time_since_epoch().count(), 1709251199 * utils::kTicksPerSecond);
}

}  // namespace
