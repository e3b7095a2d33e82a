#include "eventwriter/SqlWriterRetry.h"

#include <memory>
#include <utility>

#include "db/manager/FailFast.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/SqlTransaction.h"

namespace eventwriter
{

SqlWriterRetry::SqlWriterRetry(IReporting& reporting, dbc::IConnectionManager& connectionManager,
                               const dbc::ISqlStatementsHandler& statements, dbc::RetryOptions options)
    : m_reporting(reporting),
      m_connectionManager(connectionManager),
      m_statements(statements),
      m_options(std::move(options))
{
}

std::shared_ptr<dbc::Connection> SqlWriterRetry::takeConnection() const
{
    std::shared_ptr<dbc::Connection> previous;
    {
        std::lock_guard lock(m_heldMutex);
        if (m_heldBy == std::this_thread::get_id())
            previous = std::move(m_held);
    }
    // The thread's former connection goes before the manager is asked, so that a lost one is not kept
    // alive beside its replacement.
    previous.reset();
    std::shared_ptr<dbc::Connection> connection = m_connectionManager.getConnection(kMaxAttempts);
    if (!dbc::FailFast::onThisThread())
    {
        std::lock_guard lock(m_heldMutex);
        // Another thread's connection, if held here, is released outside the lock (below).
        previous = std::exchange(m_held, connection);
        m_heldBy = std::this_thread::get_id();
    }
    return connection;
}

std::shared_ptr<dbc::Connection> SqlWriterRetry::connectionForCall() const
{
    // A connection belongs to its thread: another thread's call takes its own.
    if (!dbc::FailFast::onThisThread())
    {
        std::lock_guard lock(m_heldMutex);
        if (m_held && m_heldBy == std::this_thread::get_id())
            return m_held;
    }
    return takeConnection();
}

void SqlWriterRetry::releaseConnection() const noexcept
{
    std::shared_ptr<dbc::Connection> released;
    {
        std::lock_guard lock(m_heldMutex);
        released = std::move(m_held);
        m_heldBy = {};
    }
}

void SqlWriterRetry::retrySqlCall(const Call& call, const OnFailure& onFailure) const
{
    // Held for the whole operation; replaced only when the policy reconnects.
    std::shared_ptr<dbc::Connection> connection = connectionForCall();
    dbc::retrySqlCall(
        m_reporting, [&] { call(connection.get()); }, [&] { connection = takeConnection(); },
        [&] {
            if (onFailure)
                onFailure();
        },
        kMaxAttempts, m_options);
}

void SqlWriterRetry::retrySqlTransaction(const Call& call, const OnFailure& onFailure) const
{
    retrySqlCall(
        [&](dbc::Connection* connection) {
            dbc::SqlTransaction transaction(m_statements, *connection, m_reporting);
            call(connection);
            transaction.commit();
        },
        onFailure);
}

}  // namespace eventwriter
