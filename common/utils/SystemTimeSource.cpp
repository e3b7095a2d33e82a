#include "common/utils/SystemTimeSource.h"

namespace utils
{

// The only reads of the system's clocks outside the log sinks, the asio timers and the platform layer:
// everything else asks a time source.
TimePoint SystemTimeSource::now() const
{
    return std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());
}

std::chrono::steady_clock::time_point SystemTimeSource::steadyNow() const
{
    return std::chrono::steady_clock::now();
}

void SystemTimeSource::wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                            std::optional<std::chrono::milliseconds> timeout)
{
    if (!timeout)
    {
        condition.wait(lock);
        return;
    }
    // wait_for adds the timeout to the clock's reading: a timeout that reaches past the clock's end
    // would wrap, so such a wait has no end but a notification (or a spurious wake-up).
    const auto start = std::chrono::steady_clock::now();
    const auto room = std::chrono::steady_clock::time_point::max() - start;
    if (*timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(room))
        condition.wait(lock);
    else
        condition.wait_until(lock, start + *timeout);
}

ITimeSource& defaultTimeSource()
{
    // Never destroyed: threads and static destructors that still read the time at exit must not find
    // a destroyed object.
    static SystemTimeSource* const instance = new SystemTimeSource();
    return *instance;
}

TimePoint nowTicks()
{
    return defaultTimeSource().now();
}

}  // namespace utils
