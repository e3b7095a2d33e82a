/*
 * Checks how filter date-times become ticks of 100 ns since 1970: with a "Z" or an offset they are
 * converted to UTC, without one they are read in the local zone's standard time, and malformed or
 * impossible dates give no value.
 */
#include "common/filters/FilterDateTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/ScopedTimeZone.h"

namespace
{

using filter_parsers::parseFilterDateTime;

std::optional<std::int64_t> ticks(const std::string& text)
{
    const auto time = parseFilterDateTime(text);
    if (!time)
        return std::nullopt;
    return time->time_since_epoch().count();
}

TEST(FilterDateTimeTest, SuffixForms)
{
    // Expected values: Python's datetime.fromisoformat(...).timestamp() * 10**7.
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> ticks;
    };
    // An offset is subtracted to reach UTC: 10:20:30+01:00 is 09:20:30Z, 3600 s or 36,000,000,000
    // ticks below the "Z" row. A space before the offset counts as a plus.
    const Case cases[] = {
        {"2024-03-05T10:20:30Z", 17096340300000000},
        {"2024-03-05T10:20:30+01:00", 17096304300000000},
        {"2024-03-05T10:20:30 01:00", 17096304300000000},
        {"2024-03-05T10:20:30-05:30", 17096538300000000},
        {"2024-02-29T23:59:59Z", 17092511990000000},
        {"1969-12-31T23:59:59Z", -10000000},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-00-10T00:00:00Z", std::nullopt},
        {"2024-01-10T24:00:00Z", std::nullopt},
        {"2024-01-10T23:60:00Z", std::nullopt},
        {"2024-01-10T23:00:00+1:00", std::nullopt},
        {"2024-01-10T23:00:00X", std::nullopt},
        {"2024-1-10T23:00:00Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ticks(c.text), c.ticks) << c.text;
}

TEST(FilterDateTimeTest, WithoutSuffixIsLocalStandardTimeEvenInSummer)
{
    const vqtest::ScopedTimeZone zone("EST5EDT");
    // 12:00 in New York's standard time (UTC-5), although July there is on daylight saving time.
    EXPECT_EQ(ticks("2024-07-01T12:00:00"), 17198532000000000);
    // A "Z" is UTC whatever the local zone.
    EXPECT_EQ(ticks("2024-03-05T10:20:30Z"), 17096340300000000);
}

}  // namespace
