#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class IReporting;

namespace dbc
{

class SQLException;

// Waits up to the given ticks of 100 ns; true when the server is stopping. The default waits on the
// process-wide stop event; tests pass their own so that no real time passes.
using RetryWait = std::function<bool(std::int64_t ticks)>;

struct RetryOptions
{
    RetryWait wait;                     // empty: the process-wide stop event
    std::optional<std::uint32_t> seed;  // empty: the system's random device
};

// The retry policy of all database work; see retrySqlCall.
bool retrySqlCallWithResult(IReporting& sink, const std::function<bool()>& attempt,
                            const std::function<void()>& reconnect, const std::function<void()>& onFailure,
                            std::uint64_t mostAttempts, const RetryOptions& options = {});

// Runs the attempt until it succeeds. Lost connections (a refused login included, which then ends the
// work) and lock timeouts are retried after 1 s, 4 s, 16 s, 64 s and then 180 s, each +-50 % (see
// setRetryDelays); on a fail-fast thread (FailFast) only one attempt is made; a deadlock is retried at
// once. A statement that found its session ended by the database before it was sent
// (SQLException::isSessionEnded: an idle time-out, a KILL) goes to a new session at once, once per call
// and before those rules, on a fail-fast thread too. The reconnect callback runs before an attempt that
// follows a lost connection; its own SQLException counts as a failed attempt of the call, except a
// TransactionLostException, which ends the call at once. The failure callback runs after every failed
// attempt. Gives up with the last SQLException when the error is not retryable, the attempts are used up
// or the server stops; other exceptions pass at once. An attempt returning a value gives that value back.
template <typename Attempt>
auto retrySqlCall(IReporting& sink, Attempt&& attempt, const std::function<void()>& reconnect,
                  const std::function<void()>& onFailure, std::uint64_t mostAttempts, const RetryOptions& options = {})
{
    if constexpr (std::is_void_v<std::invoke_result_t<Attempt&>>)
    {
        retrySqlCallWithResult(
            sink,
            [&] {
                attempt();
                return true;
            },
            reconnect, onFailure, mostAttempts, options);
    }
    else
    {
        return retrySqlCallWithResult(
            sink, [&] { return static_cast<bool>(attempt()); }, reconnect, onFailure, mostAttempts, options);
    }
}

// The policy's first wait and the longest one, in ticks of 100 ns, for the whole process (the configuration
// can shorten them: tests of outages do); the defaults are 1 s and 180 s. A value out of range keeps the default.
void setRetryDelays(std::int64_t firstTicks, std::int64_t largestTicks);

// Logs a caught database error at Error with its failing statement.
void errorLocalized(IReporting& sink, const SQLException& e);

}  // namespace dbc
