#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace utils
{
class ITimeSource;
}

namespace utils
{

// Lets one log line through per interval and counts the lines held back in between, for conditions
// that a peer (or a full file table) can repeat as fast as the server can notice them. Thread-safe.
class LogRateLimiter
{
public:
    // The interval is measured on the steady clock of `time`, which must outlive the limiter.
    LogRateLimiter(utils::ITimeSource& time, std::chrono::steady_clock::duration interval)
        : m_time(time), m_interval(interval)
    {
    }

    // True when a line may be written now; suppressed is then the number held back since the last one.
    // False counts one more held back.
    bool allow(std::uint64_t& suppressed);
    // The lines held back since the last one let through, counted as reported from now on.
    std::uint64_t takeSuppressed();

private:
    utils::ITimeSource& m_time;
    const std::chrono::steady_clock::duration m_interval;
    std::mutex m_mutex;
    bool m_any = false;
    std::chrono::steady_clock::time_point m_last;
    std::uint64_t m_suppressed = 0;
};

}  // namespace utils
