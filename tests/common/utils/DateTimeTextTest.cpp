#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fmt/chrono.h>

#include "common/utils/DateTimeText.h"
#include "support/ScopedTimeZone.h"

using utils::Ticks;
using utils::TimePoint;

namespace
{

std::string asText(const std::tm& t)
{
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", t);
}

}  // namespace

TEST(DateTimeText, ParseDateTimeReadsFieldsAndOffsets)
{
    // Expected instants from Python's datetime.fromisoformat(...).astimezone(timezone.utc).
    struct Case
    {
        const char* text;
        bool isoT;
        const char* expected;
    };
    const Case cases[] = {
        {"2024-02-30 10:00:00", false, "2024-02-30 10:00:00"},  // the day is not checked against the month
        {"2024-01-02T10:00:00+02:00", true, "2024-01-02 08:00:00"},
        {"2024-01-02T10:00:00-02:00", true, "2024-01-02 12:00:00"},
        {"2024-01-01T00:30:00+01:30", true, "2023-12-31 23:00:00"},
        {"2023-12-31T23:30:00-00:45", true, "2024-01-01 00:15:00"},
        {"2024-01-02T10:00:00Z", true, "2024-01-02 10:00:00"},  // text after the seconds ignored
        {"2024-01-02 10:00:00.123456", false, "2024-01-02 10:00:00"},
    };
    for (const Case& c : cases)
    {
        std::tm out{};
        ASSERT_TRUE(utils::parseDateTime(c.text, out, c.isoT)) << c.text;
        EXPECT_EQ(asText(out), c.expected) << c.text;
    }
}

TEST(DateTimeText, ParseDateTimeRejectsMissingAndOutOfRangeFields)
{
    struct Case
    {
        const char* text;
        bool isoT;
    };
    const Case cases[] = {
        {"2024-01-02 24:00:00", false},      {"2024-13-02 10:00:00", false}, {"2024-01-00 10:00:00", false},
        {"2024-01-02 10:60:00", false},      {"2024-01-02 10:00:60", false}, {"2024-01-02 10:00", false},
        {"2024-01-02T10:00:00", false},      {"2024-01-02 10:00:00", true},  {"", false},
        {"2024-01-02T10:00:00+xx:00", true},  // 25 characters whose offset does not read
    };
    for (const Case& c : cases)
    {
        std::tm out{};
        EXPECT_FALSE(utils::parseDateTime(c.text, out, c.isoT)) << c.text;
    }
}

TEST(DateTimeText, ParseSqlDateTimeAddsFraction)
{
    // Seconds from Python's calendar.timegm.
    struct Case
    {
        const char* text;
        std::int64_t ticks;
    };
    const Case cases[] = {
        {"2024-01-02 03:04:05", 17041646450000000},
        {"2024-01-02 03:04:05.25", 17041646450000000 + 2'500'000},
        {"2024-01-02 03:04:05.5", 17041646450000000 + 5'000'000},
        {"2024-01-02 03:04:05.1234567", 17041646450000000 + 1'234'567},
        {"2024-01-02 03:04:05.123456789", 17041646450000000 + 1'234'567},
        {"2024-01-02 03:04:05.", 17041646450000000},
        {"2024-01-02 03:04:05 UTC", 17041646450000000},
        {"1970-01-01 00:00:00", 0},
        {"1969-12-31 23:59:59", -10000000},
        {"2038-01-19 03:14:08", 21474836480000000},
    };
    for (const Case& c : cases)
    {
        const std::optional<TimePoint> t = utils::parseSqlDateTime(c.text);
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(t->time_since_epoch().count(), c.ticks) << c.text;
    }
    EXPECT_FALSE(utils::parseSqlDateTime("").has_value());
    EXPECT_FALSE(utils::parseSqlDateTime("2024-01-02").has_value());
    EXPECT_FALSE(utils::parseSqlDateTime("yesterday").has_value());
}

TEST(DateTimeText, FormatDateTimeWritesUtcSeconds)
{
    struct Case
    {
        std::int64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01 00:00:00"},       {17041548451234567, "2024-01-02 00:20:45"},   {-1, "1969-12-31 23:59:59"},
        {9999999, "1970-01-01 00:00:00"}, {2534023007990000000, "9999-12-31 23:59:59"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utils::formatDateTime(TimePoint(Ticks(c.ticks)), false), c.text);
        EXPECT_EQ(utils::formatDateTime(TimePoint(Ticks(c.ticks)), true), std::string("'") + c.text + "'");
    }
    // What is written reads back.
    const TimePoint t(Ticks(17041646450000000));
    EXPECT_EQ(utils::parseSqlDateTime(utils::formatDateTime(t, false)), t);
}

TEST(DateTimeText, ParseRfc2822DateGivesUtc)
{
    // Expected values from Python's email.utils.parsedate_tz / mktime_tz.
    struct Case
    {
        const char* text;
        const char* utc;
    };
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 08:49:37"},
        {"6 nov 94 08:49 EST", "1994-11-06 13:49:00"},
        {"06 Nov 1994 08:49:37 +0130", "1994-11-06 07:19:37"},
        {"Tue, 15 Nov 1994 12:45:26 -0800", "1994-11-15 20:45:26"},
        {"Wed, 01 Jan 2020 00:00:00 PDT", "2020-01-01 07:00:00"},
        {"  wed ,  01 JAN 2020 00:00:00 pdt ", "2020-01-01 07:00:00"},
        {"Fri, 31 Dec 1999 23:59:59 -0001", "2000-01-01 00:00:59"},
        {"1 Mar 2024 00:10:00 +0100", "2024-02-29 23:10:00"},
        {"29 Feb 2000 23:00:00 CST", "2000-03-01 05:00:00"},
        {"01 Jan 49 12:00 UT", "2049-01-01 12:00:00"},
        {"01 Jan 50 00:00:00 GMT", "1950-01-01 00:00:00"},
        {"Mon, 01 Jan 0000 00:00:00 GMT", "2000-01-01 00:00:00"},
    };
    for (const Case& c : cases)
    {
        std::tm out{};
        ASSERT_TRUE(utils::parseRfc2822Date(c.text, out)) << c.text;
        EXPECT_EQ(asText(out), c.utc) << c.text;
    }
}

TEST(DateTimeText, ParseRfc2822DateRejectsUnknownNamesAndHugeNumbers)
{
    const char* cases[] = {
        "06 Nov 1994 08:49:37 XYZ",          "06 Foo 1994 08:49:37 GMT",          "06 Nov 1994 08:49:37",     "",
        "06 Nov 1994 08:49:37 GMT trailing", "99999999999 Nov 1994 08:49:37 GMT", "06 Nov 1994 08:49:37 +01",
    };
    for (const char* text : cases)
    {
        std::tm out{};
        out.tm_year = 77;
        EXPECT_FALSE(utils::parseRfc2822Date(text, out)) << text;
        EXPECT_EQ(out.tm_year, 77) << text;
    }
    // A header padded by a peer to a huge length is refused, not matched until the stack runs out.
    std::tm out{};
    EXPECT_FALSE(utils::parseRfc2822Date(std::string(200'000, ' ') + "06 Nov 1994 08:49:37 GMT", out));
}

TEST(DateTimeText, IsEmptyTmChecksEveryField)
{
    std::tm t{};
    EXPECT_TRUE(utils::isEmptyTm(t));
    int std::tm::*fields[] = {&std::tm::tm_sec,  &std::tm::tm_min,  &std::tm::tm_hour,
                              &std::tm::tm_mday, &std::tm::tm_mon,  &std::tm::tm_year,
                              &std::tm::tm_wday, &std::tm::tm_yday, &std::tm::tm_isdst};
    for (auto field : fields)
    {
        std::tm one{};
        one.*field = 1;
        EXPECT_FALSE(utils::isEmptyTm(one));
    }
}

TEST(DateTimeText, LocalMidnightPlusUsesTheLocalZone)
{
    // A zone without daylight saving, east of UTC, so that local midnight differs from UTC's.
    const vqtest::ScopedTimeZone zone(vqtest::ScopedTimeZone::kIndia);

    // 2024-05-10 02:00:00 UTC is 07:30 local; local midnight is 2024-05-09 18:30:00 UTC.
    const std::time_t now = 1715306400;
    const TimePoint midnight = utils::localMidnightPlus(Ticks(0), now);
    EXPECT_EQ(midnight.time_since_epoch().count(), std::int64_t{1715279400} * 10'000'000);
    EXPECT_EQ(utils::localMidnightPlus(Ticks(5), now) - midnight, Ticks(5));
}
