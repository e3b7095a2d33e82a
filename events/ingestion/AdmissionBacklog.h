#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "events/ingestion/UploadSettings.h"

namespace utils
{
class ITimeSource;
}

namespace events
{

// The server-wide bound on what admission lets wait for processing: the bytes of the bundles admitted and
// not yet stored stay below what processing stores in `backlog` at the rate it has shown lately, and
// never below `floor`. Admitting faster than processing only grows a backlog that is stored long after the
// agents sent it and must be drained at shutdown; refused uploads stay with their agents, which send them
// again. The rate is what was stored over the last seconds of work, not a quick average of the samples:
// cycles end in bursts, and a bound that rose with each burst admitted up to its highs, a backlog that then
// took longer than `backlog` to store. Thread-safe.
class AdmissionBacklog
{
public:
    struct Options
    {
        // Seconds of processing the backlog may hold; none (always admits) when zero.
        std::chrono::seconds backlog{UploadSettings::kDefaultBacklogSeconds};
        // What may always wait, whatever the rate: a server that has processed nothing yet must still admit.
        std::uint64_t floor = 4ull << 20;
    };

    // `queuedBytes` reads the bytes admitted and not yet stored now; it is read at most every sampling period.
    AdmissionBacklog(utils::ITimeSource& time, std::function<std::uint64_t()> queuedBytes, Options options);

    enum class Answer
    {
        Admitted,
        // What waits would pass the bound.
        Full,
        // Past half the bound, the computer would hold more than its share.
        OverShare,
    };

    // Whether an upload of `bytes` may be admitted now; when it may, it is counted as waiting. A computer's
    // bundles are processed one cycle at a time, so a backlog held by a few computers leaves processing
    // threads idle while the other computers' agents are refused and back off: past half its bound the
    // backlog takes more from a computer that already has `computerWaiting` bytes waiting only while that
    // stays within its share, the bound divided among the `computersAtOnce` that processing works on at once
    // (no share below two).
    Answer tryAdmit(std::uint64_t bytes, std::uint64_t computerWaiting = 0, std::size_t computersAtOnce = 0);

    // The bound in force and the processing rate it is taken from (bytes per second), for logs and tests.
    std::uint64_t limit() const;
    double processedPerSecond() const;

    // How often the waiting bytes are read and the rate is taken.
    static constexpr std::chrono::milliseconds kSamplePeriod{250};
    // The seconds of work the rate is taken over: long enough to hold several cycles' ends at once.
    static constexpr std::chrono::seconds kRateWindow{5};

private:
    void sampleLocked(std::chrono::steady_clock::time_point now);
    std::uint64_t limitLocked() const;

    utils::ITimeSource& m_time;
    const std::function<std::uint64_t()> m_queuedBytes;
    const Options m_options;
    mutable std::mutex m_mutex;
    bool m_sampled = false;
    std::chrono::steady_clock::time_point m_sampledAt{};
    // The waiting bytes read at the last sample, and what was admitted since.
    std::uint64_t m_queuedAtSample = 0;
    std::uint64_t m_admittedSinceSample = 0;
    // The samples of the rate window that had work waiting, oldest first, and their sums.
    struct Sample
    {
        double seconds;
        std::uint64_t processed;
    };
    std::deque<Sample> m_window;
    double m_windowSeconds = 0;
    std::uint64_t m_windowProcessed = 0;
    // Bytes processed per second over the window.
    double m_rate = 0;
};

}  // namespace events
