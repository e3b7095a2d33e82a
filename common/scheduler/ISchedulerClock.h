#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "common/utils/Ticks.h"

// The clocks and the wait of the periodic scheduler, replaceable so that tests drive time themselves.
class ISchedulerClock
{
public:
    virtual ~ISchedulerClock() = default;

    // Wall-clock time: schedules are kept in it.
    virtual utils::TimePoint now() const = 0;
    // Monotonic time: run durations are measured with it.
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
    // Waits on `condition` (its mutex held through `lock`) until notified, or until `timeout` passed
    // when one is given. Spurious wake-ups are allowed: the caller rereads its state afterwards.
    virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                      std::optional<std::chrono::milliseconds> timeout) = 0;
};

// The real clocks, shared by the whole process.
ISchedulerClock& realSchedulerClock();
