#include "common/threads/StopEvent.h"

#include <chrono>

#include "common/utils/ITimeSource.h"

namespace utils
{

namespace
{

using StopClock = std::chrono::steady_clock;
using StopTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// now + ticks, clamped to the clock's range so that huge durations mean "until stopped".
StopClock::time_point deadlineAfter(StopClock::time_point now, std::int64_t ticks)
{
    if (ticks <= 0)
        return now;
    const auto room = StopClock::time_point::max() - now;
    // Compare in ticks: converting a huge tick count to nanoseconds would overflow.
    if (StopTicks(ticks) >= std::chrono::duration_cast<StopTicks>(room))
        return StopClock::time_point::max();
    return now + std::chrono::duration_cast<StopClock::duration>(StopTicks(ticks));
}

}  // namespace

void StopEvent::set()
{
    std::lock_guard lock(m_mutex);
    m_condition.notify_all();
    m_stopped = true;
}

bool StopEvent::waitFor(std::int64_t duration)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = deadlineAfter(utils::defaultTimeSource().steadyNow(), duration);
    if (m_stopped)
        return true;
    // The predicate form keeps waiting for the same deadline after a spurious wake-up.
    return m_condition.wait_until(lock, deadline, [this] { return m_stopped; });
}

bool StopEvent::isSet() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void StopEvent::reset()
{
    std::lock_guard lock(m_mutex);
    m_stopped = false;
}

StopEvent& getStopEvent()
{
    static StopEvent instance;
    return instance;
}

}  // namespace utils
