/*
 * Slows down chosen statements by waiting before and after them. Preparations and executions go
 * through throttled, which asks the provider for the pair of delays that belongs to the statement
 * number. Both waits watch the provider's stop event, so a stopping server ends them early with an
 * exception. The provider is borrowed and has to outlive the connection and its statements.
 */
#include "db/decorators/ConnectionWithThrottling.h"

#include "common/threads/StopEvent.h"
#include "db/LocalSQLException.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/PreparedStatementTransparentWrapper.h"
#include "db/decorators/StatementTransparentWrapper.h"

namespace dbc
{

namespace
{

// Ends a throttled call when the server stops. It counts as a lost connection, so the retry policy
// gives up on it at once as it does for any lost connection while stopping.
class ShutdownException : public LocalSQLException
{
public:
    ShutdownException() : LocalSQLException("Server shutdown", std::string(), 0, true) {}
};

// Waits on the stop event instead of sleeping, so a stop wakes the thread at once. A wait that
// runs its full time returns normally.
void pause(DbThrottlingProvider& provider, std::int64_t ticks)
{
    if (provider.stopEvent().waitFor(ticks))
        throw ShutdownException();
}

template <typename Call>
auto throttled(DbThrottlingProvider& provider, std::int32_t statementId, Call&& call)
{
    // Looked up once per call, so both waits come from the same pair even if the provider's
    // settings change in between. Without a pair the call runs directly.
    const auto delays = provider.getDelays(statementId);
    if (!delays)
        return call();
    // A stop during this wait throws before the statement has been sent.
    pause(provider, delays->first);
    auto result = call();  // an exception leaves at once, without the second wait
    // The call has already succeeded here, so a stop during this wait drops its result although
    // the statement was carried out.
    pause(provider, delays->second);
    return result;
}

// Looks up the delays by the number in each request, so two executions on one object can wait
// differently.
class StatementWithThrottling : public StatementTransparentWrapper
{
public:
    StatementWithThrottling(StatementPtr wrapped, DbThrottlingProvider* provider)
        : StatementTransparentWrapper(std::move(wrapped)), m_provider(provider)
    {
    }

    bool execute(const SqlRequest& request) override
    {
        return throttled(*m_provider, request.statementId, [&] { return wrapped().execute(request); });
    }
    std::uint64_t executeUpdate(const SqlRequest& request) override
    {
        return throttled(*m_provider, request.statementId, [&] { return wrapped().executeUpdate(request); });
    }
    ResultSetPtr executeQuery(const SqlRequest& request) override
    {
        return throttled(*m_provider, request.statementId, [&] { return wrapped().executeQuery(request); });
    }

private:
    DbThrottlingProvider* m_provider;
};

// Uses the number given at preparation for its executions; the delays are still looked up afresh
// each time.
class PreparedStatementWithThrottling : public PreparedStatementTransparentWrapper
{
public:
    PreparedStatementWithThrottling(PreparedStatementPtr wrapped, const SqlRequest& request,
                                    DbThrottlingProvider* provider)
        : PreparedStatementTransparentWrapper(std::move(wrapped)),
          m_statementId(request.statementId),
          m_text(request.text),
          m_provider(provider)
    {
    }

    std::uint64_t executeUpdate() override
    {
        return throttled(*m_provider, m_statementId, [&] { return wrapped().executeUpdate(); });
    }
    ResultSetPtr executeQuery() override
    {
        return throttled(*m_provider, m_statementId, [&] { return wrapped().executeQuery(); });
    }
    ResultSetPtr executeProcedure() override
    {
        return throttled(*m_provider, m_statementId, [&] { return wrapped().executeProcedure(); });
    }

private:
    std::int32_t m_statementId;
    std::string m_text;
    // Dereferenced on each execution, so it must not be null.
    DbThrottlingProvider* m_provider;
};

}  // namespace

ConnectionWithThrottling::ConnectionWithThrottling(std::shared_ptr<Connection> wrapped, DbThrottlingProvider* provider)
    : ConnectionTransparentWrapper(std::move(wrapped)), m_provider(provider)
{
}

PreparedStatementPtr ConnectionWithThrottling::prepareStatement(const SqlRequest& request)
{
    // Preparation is throttled under its own fixed number, while the request's number governs the
    // later executions. The wrapper is made inside the call, between the two waits.
    return throttled(*m_provider, static_cast<std::int32_t>(dbc::sqlStatement<"PREPARE_STATEMENT">()), [&] {
        return makePreparedStatement<PreparedStatementWithThrottling>(wrapped().prepareStatement(request), request,
                                                                      m_provider);
    });
}

StatementPtr ConnectionWithThrottling::createStatement()
{
    // Creating a plain statement does not wait; its executions do.
    return std::make_unique<StatementWithThrottling>(wrapped().createStatement(), m_provider);
}

}  // namespace dbc
