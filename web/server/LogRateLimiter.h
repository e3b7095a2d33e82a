#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "common/utils/ITimeSource.h"

// Lets one log line through per interval and counts the lines held back in between, for conditions
// that a peer (or a full file table) can repeat as fast as the server can notice them. Thread-safe.
class LogRateLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LogRateLimiter(Clock::duration interval, utils::ITimeSource& time = utils::defaultTimeSource())
        : m_interval(interval), m_time(time)
    {
    }

    // True when a line may be written now; suppressed is then the number held back since the last one.
    // False counts one more held back.
    bool allow(std::uint64_t& suppressed);
    // The lines held back since the last one let through, counted as reported from now on.
    std::uint64_t takeSuppressed();

private:
    const Clock::duration m_interval;
    utils::ITimeSource& m_time;
    std::mutex m_mutex;
    bool m_any = false;
    Clock::time_point m_last;
    std::uint64_t m_suppressed = 0;
};
