#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "db/statements/RetrySqlCall.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
class IConnectionManager;
}  // namespace dbc

namespace eventwriter
{

// The retry wrapper of every database step of the event store writer: the call runs on the calling
// thread's own connection under the program-wide retry policy, at most ten attempts, taking the
// thread's connection again after a lost one. onFailure runs after every failed attempt and undoes
// what the attempt left in memory (for example a new reference's id goes back to -1).
// Errors the policy gives up on, and every exception that is no dbc::SQLException (SqlWriterError
// included), leave by exception. The worker's retrySqlCall/retrySqlTransaction forward here; classes
// that run without a worker take one of these.
class SqlWriterRetry
{
public:
    using Call = std::function<void(dbc::Connection*)>;
    using OnFailure = std::function<void()>;

    static constexpr std::uint64_t kMaxAttempts = 10;

    // All three are borrowed and must outlive the object. options let tests control the waits.
    SqlWriterRetry(IReporting& reporting, dbc::IConnectionManager& connectionManager,
                   const dbc::ISqlStatementsHandler& statements, dbc::RetryOptions options = {});

    // The connection of a call stays with this object for the calls that follow on the same thread, so that
    // a step does not pay the manager's probe of a connection the thread holds already; a lost one is taken
    // again, probed, by the policy's reconnect. A fail-fast thread takes it from the manager every time.
    // One object may serve several threads at once (the cycle ledger does): it holds the connection of
    // one thread at a time, and a call of another thread takes that thread's own from the manager.
    void retrySqlCall(const Call& call, const OnFailure& onFailure = {}) const;
    // As retrySqlCall, each attempt inside one transaction: committed when call returns, rolled back
    // when it throws (before the policy sees the error).
    void retrySqlTransaction(const Call& call, const OnFailure& onFailure = {}) const;

    // Lets the held connection go: the next call takes the thread's connection from the manager, which
    // probes it and applies a purge or a configuration change. The worker does this after each batch.
    void releaseConnection() const noexcept;

    const dbc::ISqlStatementsHandler& statements() const noexcept { return m_statements; }
    IReporting& reporting() const noexcept { return m_reporting; }

private:
    IReporting& m_reporting;
    dbc::IConnectionManager& m_connectionManager;
    const dbc::ISqlStatementsHandler& m_statements;
    dbc::RetryOptions m_options;
    mutable std::mutex m_heldMutex;
    mutable std::shared_ptr<dbc::Connection> m_held;
    mutable std::thread::id m_heldBy;

    std::shared_ptr<dbc::Connection> takeConnection() const;
    std::shared_ptr<dbc::Connection> connectionForCall() const;
};

}  // namespace eventwriter
