#include "events/ingestion/AdmissionBacklog.h"

#include <algorithm>
#include <utility>

#include "common/utils/ITimeSource.h"

namespace events
{

AdmissionBacklog::AdmissionBacklog(utils::ITimeSource& time, std::function<std::uint64_t()> queuedBytes,
                                   Options options)
    : m_time(time), m_queuedBytes(std::move(queuedBytes)), m_options(options)
{
}

AdmissionBacklog::Answer AdmissionBacklog::tryAdmit(std::uint64_t bytes, std::uint64_t computerWaiting,
                                                    std::size_t computersAtOnce)
{
    if (m_options.backlog.count() <= 0)
        return Answer::Admitted;
    std::lock_guard lock(m_mutex);
    const auto now = m_time.steadyNow();
    if (!m_sampled || now - m_sampledAt >= kSamplePeriod)
        sampleLocked(now);
    // Processing only lowers what waits, so the sample plus what came since is an upper bound.
    const std::uint64_t waiting = m_queuedAtSample + m_admittedSinceSample;
    // An empty backlog takes any one upload, however large: an upload larger than the bound must not wait
    // for ever.
    const std::uint64_t limit = limitLocked();
    if (waiting != 0 && waiting + bytes > limit)
        return Answer::Full;
    // The upper half of the bound is kept for computers below their share, whose first bundles give
    // processing more computers to work on at once.
    if (waiting != 0 && computersAtOnce > 1 && computerWaiting != 0 && waiting + bytes > limit / 2 &&
        computerWaiting + bytes > limit / computersAtOnce)
        return Answer::OverShare;
    m_admittedSinceSample += bytes;
    return Answer::Admitted;
}

void AdmissionBacklog::sampleLocked(std::chrono::steady_clock::time_point now)
{
    const std::uint64_t queued = m_queuedBytes();
    if (m_sampled)
    {
        const double seconds = std::chrono::duration<double>(now - m_sampledAt).count();
        // What left the backlog: what waited plus what came, less what waits now.
        const std::uint64_t before = m_queuedAtSample + m_admittedSinceSample;
        const std::uint64_t processed = before > queued ? before - queued : 0;
        // Idle periods tell nothing of the rate: only samples that had work waiting count.
        if (seconds > 0 && before != 0)
        {
            m_window.push_back({seconds, processed});
            m_windowSeconds += seconds;
            m_windowProcessed += processed;
            // The oldest samples leave while the rest still covers the window: at most a window's worth of
            // sampling periods stays.
            const double window = std::chrono::duration<double>(kRateWindow).count();
            while (m_window.size() > 1 && m_windowSeconds - m_window.front().seconds >= window)
            {
                m_windowSeconds -= m_window.front().seconds;
                m_windowProcessed -= m_window.front().processed;
                m_window.pop_front();
            }
            m_rate = static_cast<double>(m_windowProcessed) / m_windowSeconds;
        }
    }
    m_sampled = true;
    m_sampledAt = now;
    m_queuedAtSample = queued;
    m_admittedSinceSample = 0;
}

std::uint64_t AdmissionBacklog::limitLocked() const
{
    const double byRate = m_rate * static_cast<double>(m_options.backlog.count());
    return std::max(m_options.floor, static_cast<std::uint64_t>(byRate));
}

std::uint64_t AdmissionBacklog::limit() const
{
    std::lock_guard lock(m_mutex);
    return limitLocked();
}

double AdmissionBacklog::processedPerSecond() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

}  // namespace events
