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

// The first wait of the retry policy, which the later ones grow from: 1 s (in ticks of 100 ns) unless set.
// Process-wide, as the stop event the waits end on; the server sets it from `Server.DatabaseRetryFirstDelay`.
void setFirstRetryDelay(std::int64_t ticks) noexcept;
std::int64_t firstRetryDelay() noexcept;

// The retry policy of all database work; see retrySqlCall.
bool retrySqlCallWithResult(IReporting& sink, const std::function<bool()>& attempt,
                            const std::function<void()>& reconnect, const std::function<void()>& onFailure,
                            std::uint64_t mostAttempts, const RetryOptions& options = {});

// Runs the attempt until it succeeds. Lost connections (a refused login included, which then ends the
// work) and lock timeouts are retried after 1 s, 4 s, 16 s, 64 s and then 180 s, each +-50 %; a
// deadlock is retried at once. The reconnect callback runs before an attempt that follows a lost
// connection, the failure callback after every failed attempt. Gives up with the last SQLException when
// the error is not retryable, the attempts are used up or the server stops; other exceptions pass at
// once. An attempt returning a value gives that value back.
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

// Logs a caught database error at Error with its failing statement.
void errorLocalized(IReporting& sink, const SQLException& e);

}  // namespace dbc
