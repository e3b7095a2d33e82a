#include "common/scheduler/SchedulerTimeText.h"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace scheduler_detail
{

std::string formatLogTime(utils::TimePoint time)
{
    const auto ticks = time.time_since_epoch().count();
    // Floor division keeps the milliseconds in 0..999 for times before the epoch as well.
    std::int64_t seconds = ticks / utils::kTicksPerSecond;
    std::int64_t rest = ticks % utils::kTicksPerSecond;
    if (rest < 0)
    {
        --seconds;
        rest += utils::kTicksPerSecond;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&whole, &local) == nullptr)
        return fmt::format("{}", ticks);
    return fmt::format("{:%Y-%m-%d %H:%M:%S}.{:03}", local, rest / utils::kTicksPerMillisecond);
}

}  // namespace scheduler_detail
