#include "corelib/pki/asn1/DateTimePattern.h"

#include <cstring>

namespace corelib
{

namespace
{

struct PatternField
{
    char letter;
    int minimum;
    int maximum;
};

constexpr PatternField kPatternFields[] = {
    {'y', 1970, 9999}, {'M', 1, 12}, {'d', 1, 31}, {'H', 0, 23}, {'m', 0, 59}, {'s', 0, 59},
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = year / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool parseDateTimePattern(const char* pattern, const char* text, std::int64_t* seconds) noexcept
{
    if (pattern == nullptr || text == nullptr || seconds == nullptr)
        return false;
    const std::size_t patternLength = std::strlen(pattern);
    const std::size_t textLength = std::strlen(text);
    std::int64_t values[6] = {0, 0, 0, 0, 0, 0};
    bool seen[7] = {};
    std::size_t zoneAt = static_cast<std::size_t>(-1);
    std::size_t secondsEnd = static_cast<std::size_t>(-1);
    for (std::size_t at = 0; at < patternLength;)
    {
        const char letter = pattern[at];
        std::size_t run = 1;
        while (at + run < patternLength && pattern[at + run] == letter)
            ++run;
        if (letter == 'Z')
        {
            if (seen[6] || run != 1)
                return false;
            seen[6] = true;
            zoneAt = at;
            at += run;
            continue;
        }
        int field = -1;
        for (int i = 0; i < 6; ++i)
            if (kPatternFields[i].letter == letter)
                field = i;
        if (field < 0 || seen[field])
            return false;
        seen[field] = true;
        if (at + run > textLength)
            return false;
        std::int64_t value = 0;
        for (std::size_t i = 0; i < run; ++i)
        {
            if (!isDigit(text[at + i]))
                return false;
            value = value * 10 + (text[at + i] - '0');
        }
        if (field == 0 && run == 2)
            value += value <= 50 ? 2000 : 1900;
        if (value < kPatternFields[field].minimum || value > kPatternFields[field].maximum)
            return false;
        values[field] = value;
        if (field == 5)
            secondsEnd = at + run;
        at += run;
    }
    // Every pattern in use names the calendar date; one that does not cannot give a point in time.
    if (!seen[6] || !seen[0] || !seen[1] || !seen[2])
        return false;

    // A fraction after the seconds is checked but not kept; it moves the zone designator.
    std::size_t shift = 0;
    if (secondsEnd != static_cast<std::size_t>(-1) && secondsEnd < textLength &&
        (text[secondsEnd] == '.' || text[secondsEnd] == ','))
    {
        std::size_t digits = 0;
        std::int64_t fraction = 0;
        while (digits < 10 && secondsEnd + 1 + digits < textLength && isDigit(text[secondsEnd + 1 + digits]))
        {
            fraction = fraction * 10 + (text[secondsEnd + 1 + digits] - '0');
            ++digits;
        }
        if (digits > 0 && fraction > 999)
            return false;
        shift = 1 + digits;
    }
    const std::size_t zone = zoneAt + shift;
    if (zone >= textLength)
        return false;
    std::int64_t offset = 0;
    if (text[zone] == '+' || text[zone] == '-')
    {
        if (zone + 2 >= textLength || !isDigit(text[zone + 1]) || !isDigit(text[zone + 2]))
            return false;
        const int hours = (text[zone + 1] - '0') * 10 + (text[zone + 2] - '0');
        int minutes = 0;
        if (hours > 24)
            return false;
        if (zone + 4 < textLength && isDigit(text[zone + 3]) && isDigit(text[zone + 4]))
        {
            minutes = (text[zone + 3] - '0') * 10 + (text[zone + 4] - '0');
            if (minutes > 59)
                return false;
        }
        offset = (text[zone] == '+' ? 1 : -1) * (hours * 3600 + minutes * 60);
    }
    else if (text[zone] != 'Z')
    {
        return false;
    }

    const std::int64_t year = values[0];
    const int month = static_cast<int>(values[1]);
    const int day = static_cast<int>(values[2]);
    if (year > 3000 || day > daysInMonth(year, month))
        return false;
    const std::int64_t days = daysFromCivil(year, month, day);
    *seconds = days * 86400 + values[3] * 3600 + values[4] * 60 + values[5] - offset;
    return true;
}

}  // namespace corelib
