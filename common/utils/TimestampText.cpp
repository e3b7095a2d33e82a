#include "common/utils/TimestampText.h"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace utils
{

std::string formatTimestamp(TimePoint time, std::string_view pattern, bool withMilliseconds, bool localTime)
{
    const std::int64_t ticks = time.time_since_epoch().count();
    // Floor division, so that times before 1970 keep a positive sub-second part.
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t remainder = ticks % kTicksPerSecond;
    if (remainder < 0)
    {
        remainder += kTicksPerSecond;
        --seconds;
    }

    std::int64_t milliseconds = remainder / kTicksPerMillisecond;
    const std::int64_t rest = remainder % kTicksPerMillisecond;
    if (rest > kTicksPerMillisecond / 2 || (rest == kTicksPerMillisecond / 2 && milliseconds % 2 == 1))
        ++milliseconds;
    // 999.5 ms and more round to the next second rather than to a fourth digit.
    if (withMilliseconds && milliseconds == 1000)
    {
        milliseconds = 0;
        ++seconds;
    }

    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if ((localTime ? localtime_r(&t, &fields) : gmtime_r(&t, &fields)) == nullptr)
        return {};
    std::string text;
    try
    {
        text = fmt::format(fmt::runtime(pattern), fields);
    }
    catch (const fmt::format_error&)
    {
        return {};
    }
    if (!withMilliseconds)
        return text;
    return fmt::format("{}.{:03}", text, milliseconds);
}

}  // namespace utils
