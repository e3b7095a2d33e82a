#include "common/threads/StopEvent.h"

#include <chrono>

namespace utils
{

namespace
{

using StopTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// The standard wait adds the duration to the steady clock's reading, which would wrap for durations
// near the tick count's range; anything longer than this is a wait until the event is set.
constexpr StopTicks kLongestTimedWait = std::chrono::duration_cast<StopTicks>(std::chrono::hours(24 * 365 * 100));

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
    if (m_stopped || duration <= 0)
        return m_stopped;
    const auto stopped = [this] { return m_stopped; };
    if (StopTicks(duration) > kLongestTimedWait)
    {
        m_condition.wait(lock, stopped);
        return true;
    }
    // The predicate form keeps waiting for the same deadline after a spurious wake-up.
    return m_condition.wait_for(lock, StopTicks(duration), stopped);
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
