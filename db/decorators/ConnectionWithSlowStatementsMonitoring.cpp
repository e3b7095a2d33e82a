/*
 * Times statement executions and writes a line to the monitor's sink for those that reach the slow
 * limit. The connection wraps what the inner connection creates and gives the wrapper the monitor,
 * the clock and the connection id of that moment. Executions then go through watched, whose local
 * guard object measures the time and does the logging when it goes out of scope. Preparation
 * itself is not timed. The monitor and the clock are borrowed and have to outlive the statements.
 */
#include "db/decorators/ConnectionWithSlowStatementsMonitoring.h"

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/decorators/PreparedStatementTransparentWrapper.h"
#include "db/decorators/SlowStatementsMonitor.h"
#include "db/decorators/StatementRedaction.h"
#include "db/decorators/StatementTransparentWrapper.h"
#include "db/statements/ESqlStatement.h"

namespace dbc
{

namespace
{

using ConnectionIdValue = std::pair<bool, std::uint32_t>;

// Runs the call and, when it took at least the slow-statement time (ended by an exception or not),
// writes the finished-slow line.
template <typename Call>
auto watched(const utils::ITimeSource& time, const SlowStatementsMonitor& monitor,
             const ConnectionIdValue& connectionId, std::int32_t statementId, const std::string& text, Call&& call)
{
    // A destructor runs on a normal return and also when an exception passes, so one place covers
    // both ends. The references stay valid because the guard lives inside the call of watched that
    // received them.
    struct Watch
    {
        const utils::ITimeSource& time;
        const SlowStatementsMonitor& monitor;
        const ConnectionIdValue& connectionId;
        std::int32_t statementId;
        const std::string& text;
        // Members are initialised in the order they are declared, so time is bound before start
        // reads it; keep start below time.
        utils::TimePoint start = time.now();

        ~Watch()
        {
            // Destructors are noexcept by default, so an exception leaving this one would end the
            // process.
            try
            {
                // The limit is read when the call ends, so a value changed meanwhile applies. A
                // time equal to the limit counts as slow.
                if ((time.now() - start).count() < monitor.slowStatementTime() || !monitor.sink().passes(Info))
                    return;
                // With id 17 the line begins slow_statement_finished:17: and without an id
                // slow_statement_finished:NONE: instead. The SQL comes last, redacted if it
                // carries secrets.
                monitor.sink().info("slow_statement_finished:{}:{}:{}",
                                    connectionId.first ? std::to_string(connectionId.second) : std::string("NONE"),
                                    sqlStatementName(statementId), carriesSecrets(text) ? redactLiterals(text) : text);
            }
            catch (...)  // logging never replaces the statement's own outcome
            {
            }
        }
    } watch{time, monitor, connectionId, statementId, text};
    // The guard is destroyed after the result has been built, so the measured time covers the
    // whole call.
    return call();
}

// Takes the statement number and text from the request of each execution.
class StatementWithSlowStatementsMonitoring : public StatementTransparentWrapper
{
public:
    StatementWithSlowStatementsMonitoring(StatementPtr wrapped, const SlowStatementsMonitor* monitor,
                                          ConnectionIdValue connectionId, const utils::ITimeSource& time)
        : StatementTransparentWrapper(std::move(wrapped)),
          m_monitor(monitor),
          m_connectionId(connectionId),
          m_time(time)
    {
    }

    bool execute(const SqlRequest& request) override
    {
        return watched(m_time, *m_monitor, m_connectionId, request.statementId, request.text,
                       [&] { return wrapped().execute(request); });
    }
    std::uint64_t executeUpdate(const SqlRequest& request) override
    {
        return watched(m_time, *m_monitor, m_connectionId, request.statementId, request.text,
                       [&] { return wrapped().executeUpdate(request); });
    }
    ResultSetPtr executeQuery(const SqlRequest& request) override
    {
        return watched(m_time, *m_monitor, m_connectionId, request.statementId, request.text,
                       [&] { return wrapped().executeQuery(request); });
    }

private:
    const SlowStatementsMonitor* m_monitor;
    // Fixed when the statement is made and not asked again for later executions.
    ConnectionIdValue m_connectionId;
    const utils::ITimeSource& m_time;
};

// Keeps the number and text given at preparation, because its execute methods receive no request.
class PreparedStatementWithSlowStatementsMonitoring : public PreparedStatementTransparentWrapper
{
public:
    PreparedStatementWithSlowStatementsMonitoring(PreparedStatementPtr wrapped, const SqlRequest& request,
                                                  const SlowStatementsMonitor* monitor, ConnectionIdValue connectionId,
                                                  const utils::ITimeSource& time)
        : PreparedStatementTransparentWrapper(std::move(wrapped)),
          m_statementId(request.statementId),
          m_text(request.text),
          m_monitor(monitor),
          m_connectionId(connectionId),
          m_time(time)
    {
    }

    std::uint64_t executeUpdate() override
    {
        return watched(m_time, *m_monitor, m_connectionId, m_statementId, m_text,
                       [&] { return wrapped().executeUpdate(); });
    }
    ResultSetPtr executeQuery() override
    {
        return watched(m_time, *m_monitor, m_connectionId, m_statementId, m_text,
                       [&] { return wrapped().executeQuery(); });
    }
    ResultSetPtr executeProcedure() override
    {
        return watched(m_time, *m_monitor, m_connectionId, m_statementId, m_text,
                       [&] { return wrapped().executeProcedure(); });
    }

private:
    std::int32_t m_statementId;
    std::string m_text;
    // Borrowed, and dereferenced on each execution, so it must not be null.
    const SlowStatementsMonitor* m_monitor;
    ConnectionIdValue m_connectionId;
    const utils::ITimeSource& m_time;
};

}  // namespace

ConnectionWithSlowStatementsMonitoring::ConnectionWithSlowStatementsMonitoring(std::shared_ptr<Connection> wrapped,
                                                                               const SlowStatementsMonitor* monitor,
                                                                               utils::ITimeSource& time)
    : ConnectionTransparentWrapper(std::move(wrapped)), m_monitor(monitor), m_time(time)
{
}

PreparedStatementPtr ConnectionWithSlowStatementsMonitoring::prepareStatement(const SqlRequest& request)
{
    // Read before the wrapped connection prepares the statement, so the wrapper carries the id
    // held at that point.
    const auto id = connectionId();
    return makePreparedStatement<PreparedStatementWithSlowStatementsMonitoring>(wrapped().prepareStatement(request),
                                                                                request, m_monitor, id, m_time);
}

StatementPtr ConnectionWithSlowStatementsMonitoring::createStatement()
{
    const auto id = connectionId();
    return std::make_unique<StatementWithSlowStatementsMonitoring>(wrapped().createStatement(), m_monitor, id, m_time);
}

}  // namespace dbc
