/*
 * Converts between date texts, broken-down times and tick-based time points. The parsers fill a
 * std::tm from the text, and where an instant or a zone shift is needed they pass it through
 * utcSecondsFromTm, which does the calendar arithmetic without the process time zone. gmtime_r
 * turns shifted seconds back into fields. Only localMidnightPlus depends on the local zone. Input
 * that cannot be read is reported through the return value.
 */
#include "common/utils/DateTimeText.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <regex>
#include <sstream>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace utils
{

namespace
{

// Uses the std::tm conventions: months count from 0, days from 1. A leap second (60) is refused
// here, while parseSqlDateTime accepts it.
bool fieldsInRange(const std::tm& t)
{
    return t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 && t.tm_hour <= 23 &&
           t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 59;
}

// Succeeds only when the whole string is one number that fits an int. The date pattern delivers
// digits only, so for its groups a failure means overflow, such as "99999999999".
bool toInt(const std::string& digits, int& out)
{
    const char* first = digits.data();
    const char* last = first + digits.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // std::tolower is undefined for negative values other than EOF, so a char above 0x7F must
        // be widened as unsigned.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Hours are relative to UTC, negative to the west: EST is -5, so 12:00 EST is 17:00 UTC once the
// offset is subtracted.
struct ZoneOffset
{
    std::string_view name;
    int hours;
};

constexpr ZoneOffset kZones[] = {
    {"UT", 0},   {"GMT", 0},  {"EDT", -4}, {"EST", -5}, {"CDT", -5},
    {"CST", -6}, {"MDT", -6}, {"MST", -7}, {"PDT", -7}, {"PST", -8},
};

// The index is the tm_mon value, so the order must stay January to December.
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::size_t kMaxRfc2822Length = 256;

const std::regex& rfc2822Pattern()
{
    // Groups: 1 day, 2 month name, 3 year, 4 hour, 5 minute, 6 optional seconds, then either 7 to
    // 9 (sign, hours and minutes of a numeric offset) or 10 (zone name). parseRfc2822Date reads
    // them by number, so a new capturing group would shift its indexes. A weekday is matched but
    // not captured, so it is not compared with the date.
    static const std::regex pattern(" *(?:[a-z]{3} *,)? *([0-9]+) *([a-z]+) *([0-9]+) *([0-9]+):([0-9]+):?([0-9]+)? *"
                                    "(?:(?:([+\\-])([0-9]{2})([0-9]{2}))|([a-z]+)) *",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

}  // namespace

std::int64_t utcSecondsFromTm(const std::tm& fields)
{
    // Days from civil date (proleptic Gregorian), with the month folded into the year first.
    std::int64_t year = std::int64_t{fields.tm_year} + 1900 + fields.tm_mon / 12;
    std::int64_t month = fields.tm_mon % 12;
    // Division truncates toward zero, so month -1 gives quotient 0 and remainder -1; this turns it
    // into December of the year before.
    if (month < 0)
    {
        month += 12;
        --year;
    }
    const std::int64_t m = month + 1;
    // Years are counted from March, which puts the leap day at the end of the year and keeps the
    // month lengths before it regular.
    const std::int64_t y = m <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. For that date y is
    // 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0. The day of
    // the month is added linearly, so day 32 of January lands on 1 February.
    const std::int64_t days = era * 146097 + doe - 719468 + (std::int64_t{fields.tm_mday} - 1);
    return days * 86400 + std::int64_t{fields.tm_hour} * 3600 + std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

bool parseDateTime(std::string_view text, std::tm& out, bool isoT)
{
    // Cleared before matching, so text that does not match leaves an all-zero time, which
    // isEmptyTm recognises.
    out = std::tm{};
    // sscanf needs a terminated string; the view may point into a larger buffer.
    const std::string copy(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    const char* pattern = isoT ? "%d-%d-%dT%d:%d:%d%n" : "%d-%d-%d %d:%d:%d%n";
    if (std::sscanf(copy.c_str(), pattern, &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return false;
    // Years near INT_MIN cannot be shifted to the tm convention.
    if (year < std::numeric_limits<int>::min() + 1900 || month == std::numeric_limits<int>::min())
        return false;

    out.tm_year = year - 1900;
    out.tm_mon = month - 1;
    out.tm_mday = day;
    out.tm_hour = hour;
    out.tm_min = minute;
    out.tm_sec = second;

    // Date and time take 19 characters, the sign is at index 19 and the offset "hh:mm" starts at
    // index 20.
    if (isoT && copy.size() == 25)
    {
        int offsetHours = 0, offsetMinutes = 0, offsetLength = 0;
        if (std::sscanf(copy.c_str() + 20, "%d:%d%n", &offsetHours, &offsetMinutes, &offsetLength) != 2 ||
            offsetLength > 5)
            return false;
        const std::int64_t local = utcSecondsFromTm(out);
        const std::int64_t shift = std::int64_t{offsetHours} * 3600 + std::int64_t{offsetMinutes} * 60;
        // A zone ahead of UTC shows a later clock, so its offset is taken away: 03:04:05+01:30
        // becomes 01:34:05. The sign is handled here because the offset was read from behind it.
        const std::time_t utc = static_cast<std::time_t>(copy[19] == '-' ? local + shift : local - shift);
        if (gmtime_r(&utc, &out) == nullptr)
            return false;
    }
    return fieldsInRange(out);
}

std::optional<TimePoint> parseSqlDateTime(const std::string& text)
{
    // The pattern "%Y-%m-%d %T" read field by field: the library's get_time accepts a text that ends
    // early (a date without a time), which must not pass as midnight.
    std::size_t pos = 0;
    // Reads at most maxDigits digits at pos and moves pos past them. At least one digit is
    // required and the value must lie in the given range. The small digit limits keep the int from
    // overflowing.
    auto number = [&](int maxDigits, int low, int high, int& out) {
        const std::size_t start = pos;
        int value = 0;
        while (pos < text.size() && pos - start < static_cast<std::size_t>(maxDigits) &&
               std::isdigit(static_cast<unsigned char>(text[pos])))
            value = value * 10 + (text[pos++] - '0');
        out = value;
        return pos > start && value >= low && value <= high;
    };
    auto literal = [&](char c) {
        if (pos < text.size() && text[pos] == c)
        {
            ++pos;
            return true;
        }
        return false;
    };
    std::tm fields{};
    int year = 0, month = 0;
    // The checks short-circuit from left to right and share pos, so their order is the layout of
    // the text.
    if (!number(4, 0, 9999, year) || !literal('-') || !number(2, 1, 12, month) || !literal('-') ||
        !number(2, 1, 31, fields.tm_mday))
        return std::nullopt;
    // White space in a get_time pattern matches any run of white space, none included.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    // A seconds value of 60 passes and the arithmetic carries it over: 23:59:60 becomes 00:00:00
    // of the next day.
    if (!number(2, 0, 23, fields.tm_hour) || !literal(':') || !number(2, 0, 59, fields.tm_min) || !literal(':') ||
        !number(2, 0, 60, fields.tm_sec))
        return std::nullopt;
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    std::istringstream stream(text.substr(pos));

    TimePoint result{Ticks(utcSecondsFromTm(fields) * kTicksPerSecond)};

    if (stream.peek() == '.')
    {
        stream.get();
        std::string digits;
        while (std::isdigit(stream.peek()))
            digits.push_back(static_cast<char>(stream.get()));
        std::uint64_t value = 0;
        const char* first = digits.data();
        const char* last = first + digits.size();
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (!digits.empty() && ec == std::errc() && ptr == last)
        {
            // Scales the digits to a seventh decimal place: ".25" gives 25 * 10^5 = 2500000 ticks.
            // Digits beyond the seventh are cut off by the cast. A point without digits, or a
            // number too large for 64 bits, adds nothing and the whole seconds stand.
            const double fraction = static_cast<double>(value) * std::pow(10.0, 7 - static_cast<int>(digits.size()));
            result += Ticks(static_cast<std::int64_t>(fraction));
        }
    }
    return result;
}

// Rounds down rather than toward zero, so half a second before 1970 prints as 23:59:59 of the day
// before and not as 00:00:00.
std::string formatDateTime(TimePoint time, bool quoted)
{
    // Whole seconds in UTC, the zone the stored times and parseSqlDateTime use.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    return quoted ? fmt::format("'{:%Y-%m-%d %H:%M:%S}'", fields) : fmt::format("{:%Y-%m-%d %H:%M:%S}", fields);
}

// Reads the fields as local to the stated zone, converts them to seconds, removes the offset and
// breaks the result down again, so that day, month and year roll over correctly. out is written
// only on success.
bool parseRfc2822Date(const std::string& text, std::tm& out)
{
    // The library's regex matcher recurses per character and overflows the stack on long input;
    // no date is anywhere near this long, so longer text from a peer is refused before matching.
    if (text.size() > kMaxRfc2822Length)
        return false;
    try
    {
        std::smatch match;
        if (!std::regex_match(text, match, rfc2822Pattern()))
            return false;

        std::tm fields{};
        if (!toInt(match[1].str(), fields.tm_mday))
            return false;
        const std::string monthName = match[2].str();
        int month = -1;
        for (int i = 0; i < 12; ++i)
        {
            if (equalsIgnoreCase(monthName, kMonths[i]))
                month = i;
        }
        if (month < 0)
            return false;
        fields.tm_mon = month;

        int year = 0;
        if (!toInt(match[3].str(), year))
            return false;
        // Two-digit years are split at 50: 49 means 2049 and 50 means 1950. Larger numbers are
        // taken as written.
        if (year >= 0 && year <= 49)
            year += 2000;
        else if (year >= 50 && year <= 99)
            year += 1900;
        fields.tm_year = year - 1900;
        if (!toInt(match[4].str(), fields.tm_hour) || !toInt(match[5].str(), fields.tm_min))
            return false;
        if (match[6].matched && !toInt(match[6].str(), fields.tm_sec))
            return false;

        std::int64_t offsetSeconds = 0;
        if (match[7].matched)
        {
            int hours = 0, minutes = 0;
            if (!toInt(match[8].str(), hours) || !toInt(match[9].str(), minutes))
                return false;
            // For "+0130" this is (1 * 60 + 30) * 60 = 5400 seconds.
            offsetSeconds = (std::int64_t{hours} * 60 + minutes) * 60;
            if (match[7].str() == "-")
                offsetSeconds = -offsetSeconds;
        }
        else
        {
            const std::string zone = match[10].str();
            bool known = false;
            for (const ZoneOffset& z : kZones)
            {
                if (equalsIgnoreCase(zone, z.name))
                {
                    offsetSeconds = std::int64_t{z.hours} * 3600;
                    known = true;
                    break;
                }
            }
            if (!known)
                return false;
        }

        const std::time_t utc = static_cast<std::time_t>(utcSecondsFromTm(fields) - offsetSeconds);
        std::tm broken{};
        if (gmtime_r(&utc, &broken) == nullptr || !fieldsInRange(broken))
            return false;
        out = broken;
        return true;
    }
    catch (const std::exception&)
    {
        // std::regex may give up on pathological input; a date that cannot be read is simply no date.
        return false;
    }
}

// A date that parsed successfully has a day of at least 1, so it never counts as empty.
bool isEmptyTm(const std::tm& time)
{
    return time.tm_sec == 0 && time.tm_min == 0 && time.tm_hour == 0 && time.tm_mday == 0 && time.tm_mon == 0 &&
           time.tm_year == 0 && time.tm_wday == 0 && time.tm_yday == 0 && time.tm_isdst == 0;
}

TimePoint localMidnightPlus(Ticks offset, std::time_t now)
{
    std::tm local{};
    std::time_t midnight = -1;
    if (localtime_r(&now, &local) != nullptr)
    {
        local.tm_hour = 0;
        local.tm_min = 0;
        local.tm_sec = 0;
        // Lets mktime work out whether daylight saving applies at midnight, which may differ from
        // its state at `now`.
        local.tm_isdst = -1;
        midnight = std::mktime(&local);
    }
    // -1 marks a failed conversion. The base is then one day before the epoch, so the caller still
    // gets a time point, far in the past for a small offset.
    const TimePoint base =
        midnight == -1 ? TimePoint{} - Ticks(kTicksPerDay) : TimePoint{Ticks(std::int64_t{midnight} * kTicksPerSecond)};
    return base + offset;
}

}  // namespace utils
