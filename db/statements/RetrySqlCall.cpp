#include "db/statements/RetrySqlCall.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>

#include "common/reporting/IReporting.h"
#include "common/threads/StopEvent.h"
#include "db/SQLException.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "db/manager/FailFast.h"
#include "db/manager/TransactionLostException.h"

namespace dbc
{
namespace
{

constexpr std::int64_t kFirstDelay = 10'000'000;       // 1 s in ticks of 100 ns
constexpr std::int64_t kLargestDelay = 1'800'000'000;  // 180 s
constexpr float kGrowth = 4.0f;
constexpr float kJitter = 0.5f;

std::atomic<std::int64_t> g_retryFirstDelay{kFirstDelay};
std::atomic<std::int64_t> g_retryLargestDelay{kLargestDelay};

}  // namespace

void setRetryDelays(std::int64_t firstTicks, std::int64_t largestTicks)
{
    const std::int64_t first = firstTicks > 0 ? firstTicks : kFirstDelay;
    g_retryFirstDelay.store(first);
    g_retryLargestDelay.store(largestTicks >= first ? largestTicks : first);
}

bool retrySqlCallWithResult(IReporting& sink, const std::function<bool()>& attempt,
                            const std::function<void()>& reconnect, const std::function<void()>& onFailure,
                            std::uint64_t mostAttempts, const RetryOptions& options)
{
    std::uint64_t failures = 0;
    const std::int64_t largestDelay = g_retryLargestDelay.load();
    std::int64_t nextDelay = g_retryFirstDelay.load();
    // A thread that answers a waiting client never waits for the database: a deadlock is tried again at once,
    // anything else goes back to the caller, which answers 503 (see FailFast).
    const bool failFast = FailFast::onThisThread();
    // Seeded at the first failure only: most calls succeed at once, and seeding reads the system's entropy.
    std::optional<std::mt19937> random;
    bool lastLost = false;
    bool triedAgainAtOnce = false;
    for (;;)
    {
        bool reconnecting = false;
        try
        {
            // A reconnection that fails is one more lost connection: behind a balancer the node it reached
            // may be the one that went away, and the next try reaches another.
            if (lastLost)
            {
                reconnecting = true;
                reconnect();
                reconnecting = false;
            }
            return attempt();
        }
        catch (const SQLException& e)
        {
            // The caller's transaction went with its session: no new session brings it back within this call.
            // Its owner, whose own attempt fails with this error, runs the whole transaction again.
            if (reconnecting && dynamic_cast<const TransactionLostException*>(&e))
                throw;
            ++failures;
            lastLost = e.isConnectionLost(true);
            const bool notTried = dynamic_cast<const DatabaseUnavailableException*>(&e) != nullptr;
            // A session that the database ended before the statement was sent (its idle time-out, a KILL) is no
            // outage, and nothing of the statement ran: once per call the work goes to a new session at once,
            // before any wait or refusal, on a fail-fast thread too. A database that does not answer still is one.
            const bool againAtOnce = !triedAgainAtOnce && e.isSessionEnded() && failures < mostAttempts;
            triedAgainAtOnce = triedAgainAtOnce || againAtOnce;
            // Only a call that was tried tells of the database: a refusal during the hold-off must not extend it,
            // or a steady stream of requests would keep the database "away" long after it came back.
            if (failFast && e.isConnectionLost(false) && !notTried && !againAtOnce)
                FailFast::noteUnreachable();
            const bool retryable = e.isLockTimeout();
            try
            {
                onFailure();
            }
            catch (const SQLException&)
            {
                // The failure callback's own database errors do not change the decision.
            }
            if (failFast && !againAtOnce && !(e.isDeadlock() && failures < mostAttempts))
                throw;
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
            if (!e.isDeadlock() && !againAtOnce)
            {
                const std::int64_t base = std::min(nextDelay, largestDelay);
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
