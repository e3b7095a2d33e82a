/*
 * Checks the path from a short text such as "7d 120" to the moment a period begins. The text is
 * parsed into count, unit and offset, the calendar units are subtracted from a given time, and
 * relativePeriodStart is tested for the combined result. The current time is always passed in, so
 * the expected dates are fixed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "common/utils/DateTimeText.h"
#include "common/utils/RelativePeriod.h"

using utils::Ticks;
using utils::TimePoint;

namespace
{

// Turns an SQL date text into a time point. The parse result is dereferenced unchecked, so pass
// well-formed literals.
TimePoint at(const char* sqlText)
{
    return *utils::parseSqlDateTime(sqlText);
}

}  // namespace

TEST(RelativePeriod, ParsesCountUnitAndOffset)
{
    struct Case
    {
        const char* text;
        int count;
        char unit;
        int offset;
    };
    const Case cases[] = {{"7d 60", 7, 'd', 60},
                          {"1m -300", 1, 'm', -300},
                          {"2w 0", 2, 'w', 0},
                          {"8h 0", 8, 'h', 0},
                          {"9y -9999", 9, 'y', -9999}};
    for (const Case& c : cases)
    {
        const auto p = utils::parseRelativePeriod(c.text);
        ASSERT_TRUE(p.has_value()) << c.text;
        EXPECT_EQ(p->count, c.count);
        EXPECT_EQ(p->unit, c.unit);
        EXPECT_EQ(p->offset, c.offset);
    }
    // The count is a single digit, the unit a known lower-case letter, and one space separates
    // them from an offset of at most four digits. A minus sign is accepted, a plus sign or outer
    // space is not.
    for (const char* bad : {"", "10d 0", "1x 0", "1d", "1d 12345", "1D 0", "1d  0", " 1d 0", "1d 0 ", "1d +5"})
        EXPECT_FALSE(utils::parseRelativePeriod(bad).has_value()) << bad;
}

TEST(RelativePeriod, SubtractCalendarUnitsKeepsMonthEnds)
{
    using boost::posix_time::time_from_string;
    struct Case
    {
        const char* from;
        int count;
        char unit;
        const char* expected;
    };
    // Days and weeks count the current day as the first one: 7 days back from 10 May is 4 May, and
    // 2 weeks go back 13 days to 27 April. Months and years go back in full.
    const Case cases[] = {
        {"2024-05-10 14:00:00", 1, 'd', "2024-05-10 14:00:00"}, {"2024-05-10 14:00:00", 7, 'd', "2024-05-04 14:00:00"},
        {"2024-05-10 14:00:00", 2, 'w', "2024-04-27 14:00:00"}, {"2024-03-31 08:00:00", 1, 'm', "2024-02-29 08:00:00"},
        {"2024-03-30 08:00:00", 1, 'm', "2024-02-29 08:00:00"},  // no 30 February
        {"2024-02-29 08:00:00", 1, 'm', "2024-01-31 08:00:00"},  // a month end stays a month end
        {"2024-02-29 08:00:00", 1, 'y', "2023-02-28 08:00:00"}, {"2024-01-15 00:00:00", 3, 'm', "2023-10-15 00:00:00"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utils::subtractCalendarUnits(time_from_string(c.from), c.count, c.unit), time_from_string(c.expected))
            << c.from << " " << c.count << c.unit;
    }
    // The try block is used instead of EXPECT_THROW because the message has to be compared too.
    try
    {
        utils::subtractCalendarUnits(time_from_string("2024-01-15 00:00:00"), 1, 'q');
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Invalid time unit q");
    }
}

TEST(RelativePeriod, StartIsTheFirstOrLastSecondOfTheFirstDayShiftedByOffset)
{
    // The fraction shows that the result falls on a whole second: 8 hours back gives 06:00:00, not
    // 06:00:00.75.
    const TimePoint now = at("2024-05-10 14:00:00.75");
    struct Case
    {
        const char* text;
        bool startOfDay;
        const char* expected;
    };
    // The offset is in minutes and is subtracted last. For "7d 120" the first day is 4 May, its
    // start is 00:00, and 120 minutes earlier is 3 May 22:00; a negative offset moves the start
    // later.
    const Case cases[] = {
        {"7d 120", true, "2024-05-03 22:00:00"},
        {"1d 0", false, "2024-05-10 23:59:59"},
        {"1d 0", true, "2024-05-10 00:00:00"},
        {"1d -60", true, "2024-05-10 01:00:00"},
        {"2w 0", true, "2024-04-27 00:00:00"},
        {"1m 0", true, "2024-04-10 00:00:00"},
        {"1y 0", false, "2023-05-10 23:59:59"},
        {"8h 500", true, "2024-05-10 06:00:00"},  // hours ignore the offset and the day boundary
    };
    for (const Case& c : cases)
    {
        const auto start = utils::relativePeriodStart(c.text, now, c.startOfDay);
        ASSERT_TRUE(start.has_value()) << c.text;
        EXPECT_EQ(*start, at(c.expected)) << c.text;
    }
    for (const char* bad : {"", "10d 0", "1x 0"})
        EXPECT_FALSE(utils::relativePeriodStart(bad, now, true).has_value()) << bad;
}
