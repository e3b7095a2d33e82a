#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/utils/DurationText.h"

using utils::Ticks;

TEST(DurationText, ParseDurationAcceptsNumberAndOneUnit)
{
    struct Case
    {
        std::string text;
        std::int64_t ticks;
    };
    const Case cases[] = {
        {"30s", 300'000'000},
        {"2h", 72'000'000'000},
        {"500ms", 5'000'000},
        {"15us", 150},
        {"0", 0},
        {"000", 0},
        {"1d", 864'000'000'000},
        {"90m", 54'000'000'000},
        {"0s", 0},
        {"4294967295s", 42'949'672'950'000'000},
        // The largest day and hour counts that still fit a signed 64-bit tick count.
        {"10675199d", 10675199LL * 864'000'000'000},
        {"256204778h", 256204778LL * 36'000'000'000},
    };
    for (const Case& c : cases)
    {
        Ticks out{-1};
        EXPECT_TRUE(utils::parseDuration(c.text, out)) << c.text;
        EXPECT_EQ(out.count(), c.ticks) << c.text;
    }
}

TEST(DurationText, ParseDurationRejectsMalformedAndOverflowingTexts)
{
    const char* cases[] = {
        "",
        "7",
        "s",
        "1ms ",
        " 1s",
        "5 s",
        "5S",
        "1.5s",
        "-1s",
        "+1s",
        "10min",
        "1x",
        "1sec",
        "0x10s",
        "4294967296s",  // more than an unsigned 32-bit count
        "10675200d",    // fits 32 bits but not the 64-bit tick count: refused, not wrapped
        "256204779h",
        "4294967295d",
    };
    for (const char* text : cases)
    {
        Ticks out{42};
        EXPECT_FALSE(utils::parseDuration(text, out)) << text;
        EXPECT_EQ(out.count(), 42) << text;
    }
}

TEST(DurationText, DurationOrDefaultFallsBackForAbsentAndInvalidText)
{
    EXPECT_EQ(utils::durationOrDefault(std::string("2m"), Ticks(5)).count(), 1'200'000'000);
    EXPECT_EQ(utils::durationOrDefault(std::nullopt, Ticks(5)).count(), 5);
    EXPECT_EQ(utils::durationOrDefault(std::string("2 minutes"), Ticks(5)).count(), 5);
}

TEST(DurationText, ToDurationStringPicksLargestExactUnitAndReadsBack)
{
    struct Case
    {
        std::int64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {36'000'000'000, "1h"},
        {900'000'000, "90s"},
        {15, "1us"},
        {0, "0us"},
        {864'000'000'000, "1d"},
        {54'000'000'000, "90m"},
        {610'000'000, "61s"},
        {15'000'000, "1500ms"},
        {1'234'567, "123456us"},
        {9'999, "999us"},
        {-25, "-2us"},
        {-36'000'000'000, "-3600000000us"},
        {10'000, "1ms"},
        {3 * 864'000'000'000LL, "3d"},
    };
    for (const Case& c : cases)
    {
        const std::string text = utils::toDurationString(Ticks(c.ticks));
        EXPECT_EQ(text, c.text) << c.ticks;
        // Every non-negative value written with a whole unit reads back to itself.
        Ticks back{};
        if (c.ticks >= 0 && c.ticks % 10 == 0)
        {
            ASSERT_TRUE(utils::parseDuration(text, back)) << text;
            EXPECT_EQ(back.count(), c.ticks) << text;
        }
    }
}

TEST(DurationText, FormatDurationWritesSeveralUnitsWithoutDays)
{
    struct Case
    {
        std::int64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {36'000'000'010, "1h1us"},
        {54'000'000'000, "1h30m"},
        {15'000'000, "1s500ms"},
        {936'000'000'000, "26h"},
        {0, ""},
        {9, ""},
        {-36'000'000'000, ""},
        {54'050'000'000 + 1'234'567, "1h30m5s123ms456us"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::formatDuration(Ticks(c.ticks)), c.text) << c.ticks;
}
