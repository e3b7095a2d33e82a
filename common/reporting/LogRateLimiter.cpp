/*
 * Decides under one mutex whether a log line may go out, and keeps the count of those held back
 * until allow() or takeSuppressed() hands it over and zeroes it.
 */
#include "common/reporting/LogRateLimiter.h"

#include "common/utils/ITimeSource.h"

namespace utils
{

bool LogRateLimiter::allow(std::uint64_t& suppressed)
{
    const std::chrono::steady_clock::time_point now = m_time.steadyNow();
    std::lock_guard lock(m_mutex);
    // Refused calls leave m_last alone, so an unbroken flood still gets a line through once per
    // interval.
    if (m_any && now - m_last < m_interval)
    {
        ++m_suppressed;
        return false;
    }
    m_any = true;
    m_last = now;
    suppressed = m_suppressed;
    m_suppressed = 0;
    return true;
}

std::uint64_t LogRateLimiter::takeSuppressed()
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t suppressed = m_suppressed;
    m_suppressed = 0;
    return suppressed;
}

}  // namespace utils
