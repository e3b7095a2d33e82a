#include "eventwriter/SqlWriterRetry.h"

#include <memory>
#include <utility>

#include "db/manager/IConnectionManager.h"
#include "db/statements/SqlTransaction.h"

SqlWriterRetry::SqlWriterRetry(IReporting& reporting, dbc::IConnectionManager& connectionManager,
                               const ISqlStatementsHandler& statements, dbc::RetryOptions options)
    : m_reporting(reporting),
      m_connectionManager(connectionManager),
      m_statements(statements),
      m_options(std::move(options))
{
}

void SqlWriterRetry::retrySqlCall(const Call& call, const OnFailure& onFailure) const
{
    // Held for the whole operation; replaced only when the policy reconnects.
    std::shared_ptr<dbc::Connection> connection = m_connectionManager.getConnection(kMaxAttempts);
    dbc::retrySqlCall(
        m_reporting, [&] { call(connection.get()); },
        [&] { connection = m_connectionManager.getConnection(kMaxAttempts); },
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
