/*
 * Parses a date-time literal by fixed positions and converts it to UTC. The first 19 characters
 * give date and clock, and what follows decides how many seconds east of UTC they were written.
 * Any mismatch yields nothing rather than an exception, so the grammar can try another reading.
 */
#include "common/filters/FilterDateTime.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace filter_parsers
{
namespace
{

bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& value)
{
    // Lets callers ask for digits past the end of a short text; on failure value may hold a
    // partial number.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Seconds east of UTC of the local zone's standard time, as the C library knows it from TZ.
long localStandardOffsetSeconds()
{
    // tzset rewrites global variables of the C library, so calls from several threads take turns
    // here.
    static std::mutex tzMutex;
    std::lock_guard lock(tzMutex);
    tzset();
    // The C library counts seconds west of UTC, hence the sign change.
    return -timezone;
}

}  // namespace

std::optional<utils::TimePoint> parseFilterDateTime(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test comes first because the separators are read by index.
    if (text.size() < 19 || !readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) ||
        text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;

    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // The calendar check knows month lengths and leap years: 2023-02-29 is refused. So is a leap
    // second written as 60.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    long offsetEast = 0;
    const std::string_view suffix = text.substr(19);
    if (suffix == "Z")
    {
        offsetEast = 0;
    }
    else if (suffix.empty())
    {
        offsetEast = localStandardOffsetSeconds();
    }
    else
    {
        int offsetHours = 0, offsetMinutes = 0;
        if (suffix.size() != 6 || (suffix[0] != '+' && suffix[0] != '-' && suffix[0] != ' ') ||
            !readDigits(suffix, 1, 2, offsetHours) || suffix[3] != ':' || !readDigits(suffix, 4, 2, offsetMinutes) ||
            offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetEast = (offsetHours * 60L + offsetMinutes) * 60L;
        if (suffix[0] == '-')
            offsetEast = -offsetEast;
    }

    const auto local = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
    // East of UTC the clock is ahead, so the offset is subtracted: 10:00:00+02:00 has offsetEast
    // 7200 and becomes 08:00:00 UTC.
    return time_point_cast<utils::Ticks>(local - seconds{offsetEast});
}

}  // namespace filter_parsers
