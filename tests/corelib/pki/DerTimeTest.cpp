/*
 * Checks how time elements turn into seconds since 1970: GetTime over short and long texts, and
 * GetGeneralizedTime over fractions of a second. timeElement wraps a text in an element, and the
 * results are compared with constants computed outside the library.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/pki/asn1/ASN1.h"

using corelib::ASN1;

namespace
{

// Empty text leaves the value as constructed, which GetTime must refuse.
ASN1 timeElement(std::uint8_t tag, const char* text)
{
    corelib::ByteArray value;
    if (std::strlen(text) > 0)
        EXPECT_TRUE(value.Assign(static_cast<std::int64_t>(std::strlen(text)), text));
    return ASN1(tag, value);
}

// Seconds since 1970 of a UTC calendar time, computed by Python's calendar.timegm.
constexpr std::int64_t k2000 = 946684800;       // 2000-01-01 00:00:00
constexpr std::int64_t k2050 = 2524608000;      // 2050-01-01 00:00:00
constexpr std::int64_t k2024Leap = 1709208000;  // 2024-02-29 12:00:00
constexpr std::int64_t k2024 = 1704067200;      // 2024-01-01 00:00:00
constexpr std::int64_t k3000 = 32503680000;     // 3000-01-01 00:00:00

}  // namespace

TEST(DerTimeTest, UtcAndGeneralizedTimes)
{
    struct Case
    {
        const char* text;
        bool accepted;
        std::int64_t seconds;
    };
    // A two-digit year up to 50 falls in the 2000s, while 51 means 1951 and is refused like 1969,
    // as both lie before 1970. An offset is taken off to reach UTC: +0100 gives 3600 seconds less,
    // -0130 gives 3600 + 1800 = 5400 more. The latest accepted time here is the start of the year
    // 3000.
    const Case cases[] = {
        {"500101000000Z", true, k2050},
        {"510101000000Z", false, 0},
        {"691231235959Z", false, 0},
        {"700101000000Z", true, 0},
        {"991231235959Z", true, k2000 - 1},
        {"0001010000Z", true, k2000},
        {"000101000000+0100", true, k2000 - 3600},
        {"000101000000-0130", true, k2000 + 5400},
        {"000101000000+2500", false, 0},
        {"000101000000+0160", false, 0},
        {"000101000000.123Z", true, k2000},
        {"000101000060Z", false, 0},  // no leap second
        {"000230000000Z", false, 0},
        {"000101240000Z", false, 0},
        {"00010100000aZ", false, 0},
        {"000101000000X", false, 0},
        {"20240229120000Z", true, k2024Leap},
        {"20230229120000Z", false, 0},
        {"30000101000000Z", true, k3000},
        {"30010101000000Z", false, 0},
        {"19691231235959Z", false, 0},
        {"2024010100000Z", false, 0},  // 14 characters: no form has that length
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::int64_t seconds = -7;
        // The tag is 0x17 even for four-digit years, so the text and not the tag decides how it is
        // read.
        EXPECT_EQ(timeElement(0x17, c.text).GetTime(&seconds), c.accepted);
        if (c.accepted)
            EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(DerTimeTest, GeneralizedTimeFractions)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // Fractions of 0, 1, 3 or 6 digits pass and 4 digits do not; a fraction with no Z after it is
    // refused.
    const Case cases[] = {
        {"20240101000000Z", true},     {"20240101000000.5Z", true},      {"20240101000000,5Z", true},
        {"20240101000000.123Z", true}, {"20240101000000.000123Z", true}, {"20240101000000.1234Z", false},
        {"20240101000000.Z", true},    {"20240101000000.5", false},      {"20240101000000+0200", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::int64_t seconds = 0;
        EXPECT_EQ(timeElement(0x18, c.text).GetGeneralizedTime(&seconds), c.accepted);
        // Fractions are dropped, so these texts all give k2024. The one with an offset is checked
        // separately below, two hours earlier.
        if (c.accepted && std::string(c.text).find('+') == std::string::npos)
            EXPECT_EQ(seconds, k2024);
    }
    std::int64_t seconds = 0;
    ASSERT_TRUE(timeElement(0x18, "20240101000000+0200").GetGeneralizedTime(&seconds));
    EXPECT_EQ(seconds, k2024 - 7200);
}
