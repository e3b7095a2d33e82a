#include "db/statements/RetrySqlCall.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>

#include "common/reporting/IReporting.h"
#include "common/threads/StopEvent.h"
#include "db/SQLException.h"

namespace dbc
{
namespace
{

constexpr std::int64_t kDefaultFirstDelay = 10'000'000;  // 1 s in ticks of 100 ns
constexpr std::int64_t kLargestDelay = 1'800'000'000;    // 180 s
constexpr float kGrowth = 4.0f;
constexpr float kJitter = 0.5f;

std::atomic<std::int64_t> g_firstDelay{kDefaultFirstDelay};

}  // namespace

void setFirstRetryDelay(std::int64_t ticks) noexcept
{
    // A negative wait has no meaning: it counts as none.
    g_firstDelay.store(std::max<std::int64_t>(ticks, 0));
}

std::int64_t firstRetryDelay() noexcept
{
    return g_firstDelay.load();
}

bool retrySqlCallWithResult(IReporting& sink, const std::function<bool()>& attempt,
                            const std::function<void()>& reconnect, const std::function<void()>& onFailure,
                            std::uint64_t mostAttempts, const RetryOptions& options)
{
    std::uint64_t failures = 0;
    std::int64_t nextDelay = firstRetryDelay();
    // Seeded at the first failure only: most calls succeed at once, and seeding reads the system's entropy.
    std::optional<std::mt19937> random;
    bool lastLost = false;
    for (;;)
    {
        if (lastLost)
            reconnect();
        try
        {
            return attempt();
        }
        catch (const SQLException& e)
        {
            ++failures;
            lastLost = e.isConnectionLost(true);
            const bool retryable = e.isLockTimeout();
            try
            {
                onFailure();
            }
            catch (const SQLException&)
            {
                // The failure callback's own database errors do not change the decision.
            }
            if (failures >= mostAttempts)
            {
                sink.critical("{}. Max retransmission count={} exceeded. Transaction dropped!", e.describe(true),
                              failures);
                throw;
            }
            if (e.isAccessDenied())
            {
                sink.critical("{}. Database access denied, check user/password. Transaction dropped!",
                              e.describe(true));
                throw;
            }
            if (!lastLost && !retryable)
                throw;
            std::int64_t delay = 0;
            if (!e.isDeadlock())
            {
                const std::int64_t base = std::min(nextDelay, kLargestDelay);
                const auto spread = static_cast<std::int64_t>(static_cast<float>(base) * kJitter);
                if (!random)
                    random.emplace(options.seed ? *options.seed : std::random_device{}());
                delay = std::uniform_int_distribution<std::int64_t>(base - spread, base + spread)(*random);
                nextDelay = static_cast<std::int64_t>(static_cast<float>(base) * kGrowth);
            }
            if (sink.passes(Debug))
                sink.debug("{}. Waiting {}ms and retrying {} time", e.describe(true), delay / 10'000, failures);
            const bool stopping = options.wait ? options.wait(delay) : utils::getStopEvent().waitFor(delay);
            if (stopping)
                throw;
        }
    }
}

void errorLocalized(IReporting& sink, const SQLException& e)
{
    sink.error("{}", e.describe(true));
}

}  // namespace dbc
