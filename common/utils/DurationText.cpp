/*
 * Converts between tick counts and short texts such as "90s". One table of units drives both
 * directions: the parser looks up the suffix in it, and the two writers walk it from the largest
 * unit down. toDurationString writes a single number and unit, formatDuration a sequence of them.
 */
#include "common/utils/DurationText.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include <fmt/format.h>

namespace utils
{

namespace
{

struct DurationUnit
{
    std::string_view suffix;
    std::int64_t ticks;
};

// Largest first: toDurationString picks the first unit that divides exactly.
constexpr DurationUnit kUnits[] = {
    {"d", kTicksPerDay},    {"h", kTicksPerHour},         {"m", kTicksPerMinute},
    {"s", kTicksPerSecond}, {"ms", kTicksPerMillisecond}, {"us", kTicksPerMicrosecond},
};

}  // namespace

// Takes the leading digits as the number and everything after them as the unit, which must match a
// suffix exactly, including case. "90s" gives 90 * kTicksPerSecond. out is left untouched on
// failure.
bool parseDuration(const std::string& text, Ticks& out)
{
    if (text.empty())
        return false;

    std::size_t pos = 0;
    std::uint64_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        number = number * 10 + static_cast<unsigned>(text[pos] - '0');
        // Checked after each digit, so the 64-bit accumulator cannot wrap however long the text
        // is.
        if (number > std::numeric_limits<std::uint32_t>::max())
            return false;
        ++pos;
    }
    if (pos == 0)
        return false;

    const std::string_view unit = std::string_view(text).substr(pos);
    if (unit.empty())
    {
        if (number != 0)
            return false;
        out = Ticks(0);
        return true;
    }
    for (const DurationUnit& u : kUnits)
    {
        if (u.suffix != unit)
            continue;
        // A count of days or hours can exceed the tick range; such a value is refused, not wrapped.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / u.ticks))
            return false;
        out = Ticks(static_cast<std::int64_t>(number) * u.ticks);
        return true;
    }
    return false;
}

Ticks durationOrDefault(const std::optional<std::string>& text, Ticks defaultValue)
{
    Ticks value{};
    if (text && parseDuration(*text, value))
        return value;
    return defaultValue;
}

std::string toDurationString(Ticks duration)
{
    const std::int64_t a = duration.count();
    // Also catches zero, written as "0us", and negative durations.
    if (a < kTicksPerMillisecond)
        return fmt::format("{}us", a / kTicksPerMicrosecond);
    for (const DurationUnit& u : kUnits)
    {
        if (u.ticks == kTicksPerMicrosecond)
            break;
        // 90 minutes is not a whole number of hours and becomes "90m"; 120 minutes becomes "2h".
        if (u.ticks <= a && a % u.ticks == 0)
            return fmt::format("{}{}", a / u.ticks, u.suffix);
    }
    // Reached when not even milliseconds divide the value; a remainder below one microsecond is
    // dropped.
    return fmt::format("{}us", a / kTicksPerMicrosecond);
}

std::string formatDuration(Ticks duration)
{
    std::string text;
    std::int64_t rest = duration.count();
    // No day unit here: long intervals read better as a count of hours in log lines.
    for (const DurationUnit& u : kUnits)
    {
        if (u.ticks == kTicksPerDay)
            continue;
        // Each unit takes what it can and leaves the remainder to the next: 5405 seconds gives
        // "1h", then "30m" from 1805, then "5s". Units with a count of zero are left out, and a
        // negative duration gives an empty text.
        if (rest >= u.ticks)
        {
            fmt::format_to(std::back_inserter(text), "{}{}", rest / u.ticks, u.suffix);
            rest %= u.ticks;
        }
    }
    return text;
}

}  // namespace utils
