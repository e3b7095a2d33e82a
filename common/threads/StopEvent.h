#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace utils
{

// The process-wide stop event: set once when the server stops, never cleared. Long waits and back-offs
// wait on it so that they end as soon as the server stops.
class StopEvent
{
public:
    StopEvent() = default;
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    // Marks the server as stopping and wakes every waiter.
    void set();

    // Waits up to `duration` ticks of 100 ns; true when the event is set, false when the time ran out
    // first. Zero or less does not wait; a duration beyond the clock's range waits until set.
    bool waitFor(std::int64_t duration);

    bool isSet() const;

    // Clears the event for an application that is started again after a stop (the service's continue
    // after a pause); without it every back-off after the restart would end at once.
    void reset();

private:
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    std::condition_variable m_condition;
};

// The one instance of the process, created on first use.
StopEvent& getStopEvent();

}  // namespace utils
