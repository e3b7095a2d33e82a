/*
 * Measures preparations and executions and adds them to a statistics collector. The connection
 * asks the manager for the collector under its own address and shares it with the statement it
 * wraps. The wrappers send their execute calls through counted, which records the time as a
 * success or a failure and hands the result or exception on. The clock is borrowed, while the
 * collector is kept alive by shared ownership.
 */
#include "db/decorators/ConnectionWithStatistics.h"

#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/decorators/IStatementsStatisticsManager.h"
#include "db/decorators/PreparedStatementTransparentWrapper.h"
#include "db/decorators/StatementTransparentWrapper.h"
#include "db/decorators/StatementsStatisticsCollector.h"

namespace dbc
{

namespace
{

// Runs the call and counts it under the number; a lost connection or refused login is not counted.
template <typename Call>
auto counted(utils::ITimeSource& time, StatementsStatisticsCollector& collector, std::int32_t statementId, Call&& call)
{
    const auto start = time.now();
    try
    {
        // A void result cannot be stored in a variable, so void calls need a branch of their own.
        if constexpr (std::is_void_v<decltype(call())>)
        {
            call();
            collector.addExecution(statementId, (time.now() - start).count());
        }
        else
        {
            // Stored first so that the time is taken after the call and before returning. Rows
            // read later from a returned result set are outside this time.
            auto result = call();
            collector.addExecution(statementId, (time.now() - start).count());
            return result;
        }
    }
    catch (const SQLException& e)
    {
        // Failures are recorded with the time they took and the exception itself. Exceptions of
        // other types are not caught here and so leave no entry.
        if (!e.isConnectionLost(true))
            collector.addFailedExecution(statementId, (time.now() - start).count(), e);
        throw;
    }
}

// Counts each execution under the number of the request it is given, so one object can add to
// several entries.
class StatementWithStatistics : public StatementTransparentWrapper
{
public:
    StatementWithStatistics(StatementPtr wrapped, std::shared_ptr<StatementsStatisticsCollector> collector,
                            utils::ITimeSource& time)
        : StatementTransparentWrapper(std::move(wrapped)), m_collector(std::move(collector)), m_time(time)
    {
    }

    bool execute(const SqlRequest& request) override
    {
        return counted(m_time, *m_collector, request.statementId, [&] { return wrapped().execute(request); });
    }
    std::uint64_t executeUpdate(const SqlRequest& request) override
    {
        return counted(m_time, *m_collector, request.statementId, [&] { return wrapped().executeUpdate(request); });
    }
    ResultSetPtr executeQuery(const SqlRequest& request) override
    {
        return counted(m_time, *m_collector, request.statementId, [&] { return wrapped().executeQuery(request); });
    }

private:
    // Shared, so the collector stays valid for this statement even if the connection goes first.
    std::shared_ptr<StatementsStatisticsCollector> m_collector;
    utils::ITimeSource& m_time;
};

// Counts its executions under the number given at preparation, however often it is run.
class PreparedStatementWithStatistics : public PreparedStatementTransparentWrapper
{
public:
    PreparedStatementWithStatistics(PreparedStatementPtr wrapped, const SqlRequest& request,
                                    std::shared_ptr<StatementsStatisticsCollector> collector, utils::ITimeSource& time)
        : PreparedStatementTransparentWrapper(std::move(wrapped)),
          m_statementId(request.statementId),
          m_text(request.text),
          m_collector(std::move(collector)),
          m_time(time)
    {
    }

    std::uint64_t executeUpdate() override
    {
        return counted(m_time, *m_collector, m_statementId, [&] { return wrapped().executeUpdate(); });
    }
    ResultSetPtr executeQuery() override
    {
        return counted(m_time, *m_collector, m_statementId, [&] { return wrapped().executeQuery(); });
    }
    ResultSetPtr executeProcedure() override
    {
        return counted(m_time, *m_collector, m_statementId, [&] { return wrapped().executeProcedure(); });
    }

private:
    std::int32_t m_statementId;
    std::string m_text;
    std::shared_ptr<StatementsStatisticsCollector> m_collector;
    utils::ITimeSource& m_time;
};

}  // namespace

ConnectionWithStatistics::ConnectionWithStatistics(std::shared_ptr<Connection> wrapped,
                                                   IStatementsStatisticsManager* manager, utils::ITimeSource& time)
    : ConnectionTransparentWrapper(std::move(wrapped)), m_manager(manager), m_time(time)
{
}

PreparedStatementPtr ConnectionWithStatistics::prepareStatement(const SqlRequest& request)
{
    // The connection's address is the key, so the manager can tell connections apart while they
    // exist. The collector is asked for on each preparation, and the statement keeps the one it
    // got.
    auto collector = m_manager->getCollector(reinterpret_cast<std::uintptr_t>(this));
    // Preparation is counted under its own fixed number, not the request's, so it stays apart from
    // the execution times. If it fails, the failure is counted and the exception leaves before a
    // wrapper is made.
    auto prepared = counted(m_time, *collector, static_cast<std::int32_t>(dbc::sqlStatement<"PREPARE_STATEMENT">()),
                            [&] { return wrapped().prepareStatement(request); });
    // The collector is moved only here, after counted has finished using it.
    return makePreparedStatement<PreparedStatementWithStatistics>(std::move(prepared), request, std::move(collector),
                                                                  m_time);
}

StatementPtr ConnectionWithStatistics::createStatement()
{
    // Creating a plain statement is not timed; its executions are.
    auto collector = m_manager->getCollector(reinterpret_cast<std::uintptr_t>(this));
    return std::make_unique<StatementWithStatistics>(wrapped().createStatement(), std::move(collector), m_time);
}

}  // namespace dbc
