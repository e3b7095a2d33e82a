#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "common/utils/Ticks.h"

namespace utils
{

// The server's one source of time: the wall clock in ticks, the steady clock, and the timed wait that goes
// with them, replaceable so that tests drive time themselves. Components take one by reference from
// their builder; only the application's assembly reads defaultTimeSource() and passes it down.
class ITimeSource
{
public:
    virtual ~ITimeSource() = default;

    // Wall-clock time: schedules and stored times are kept in it.
    virtual TimePoint now() const = 0;
    // Monotonic time: durations, timeouts and ages are measured with it.
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
    // Waits on `condition` (its mutex held through `lock`) until notified, or until `timeout` passed
    // when one is given. Spurious wake-ups are allowed: the caller rereads its state afterwards.
    virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                      std::optional<std::chrono::milliseconds> timeout) = 0;
};

// The real clocks, shared by the whole process and never replaced: code that reads it may pair its
// readings with the standard library's own waits.
ITimeSource& defaultTimeSource();

}  // namespace utils
