/*
 * Watches the server's process list from a thread of its own and logs statements that run too
 * long. Each round waits in pause(), then check() queries the list and evaluate() compares the
 * rows with those of the round before, logs if something is new and picks the next wait. The
 * destructor sets the stop flag, wakes the wait and joins the thread, so the connection manager
 * and the statements handler must live until then.
 */
#include "db/decorators/SlowStatementsMonitor.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/SQLException.h"
#include "db/decorators/StatementRedaction.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"

namespace dbc
{

SlowStatementsMonitor::SlowStatementsMonitor(IReporting& sink, IConnectionManager* connections,
                                             const ISqlStatementsHandler* statements, std::int64_t slowStatementTime,
                                             std::int64_t measurementError, utils::ITimeSource& time)
    : m_sink(sink),
      m_connections(connections),
      m_statements(statements),
      m_slowStatementTime(slowStatementTime),
      m_measurementError(measurementError),
      m_time(time)
{
    // Started in the body, when all members are already initialized, since the thread uses them at
    // once.
    m_thread = std::thread([this] { monitorProcessList(); });
}

SlowStatementsMonitor::~SlowStatementsMonitor()
{
    {
        // Set and notified under the mutex, so a request between the thread's test of the flag and its
        // wait is not lost.
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_condition.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void SlowStatementsMonitor::monitorProcessList()
{
    try
    {
        if (m_sink.level() == Debug)
            m_sink.debug("Slow statements monitor has been started");
        utils::setThreadName(utils::currentThreadId(), "Slow statements monitor");
        // The first check comes after one full slow-statement time.
        m_nextWait = m_slowStatementTime;
        // Lives on this thread's stack and survives from one round to the next, which is how
        // evaluate() tells a new slow statement from one already seen.
        std::unordered_map<std::uint64_t, SlowStatementRow> previousRows;

        while (!m_stopRequested)
        {
            // Held for the whole round except while the wait releases it, so a stop request that
            // arrives during a check is taken up after that check.
            std::unique_lock lock(m_mutex);
            pause(lock, m_nextWait.load());
            if (m_stopRequested)
                break;
            try
            {
                // previousRows is replaced only at the end of evaluate(), so an attempt that fails
                // in the query leaves the earlier rows intact for the next one.
                retrySqlCall(
                    m_sink, [&] { check(previousRows); }, [] {}, [] {}, 10);
            }
            catch (const SQLException& e)
            {
                errorLocalized(m_sink, e);
            }
            catch (const std::exception& e)
            {
                m_sink.logWithException(Error, e, "Slow statements monitor error.");
            }
            // Counted after a failure too; m_nextWait then still has its former value, so the next
            // round waits as long as this one did.
            ++m_checks;
        }
    }
    catch (...)  // nothing leaves the monitor's thread
    {
    }
}

void SlowStatementsMonitor::pause(std::unique_lock<std::mutex>& lock, std::int64_t ticks)
{
    // Measured from the start on the source's steady clock and waited with its wait, so that one source
    // drives both; a wake-up before the end waits the rest.
    const auto length =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(utils::Ticks(std::max<std::int64_t>(ticks, 0)));
    const auto start = m_time.steadyNow();
    while (!m_stopRequested)
    {
        const auto passed = m_time.steadyNow() - start;
        if (passed >= length)
            break;
        // Rounded up, because a remainder of 0.4 ms cut to 0 ms would make the loop spin until the
        // time had passed.
        m_time.wait(lock, m_condition, std::chrono::ceil<std::chrono::milliseconds>(length - passed));
    }
}

void SlowStatementsMonitor::check(std::unordered_map<std::uint64_t, SlowStatementRow>& previousRows)
{
    auto connection = m_connections->getConnection(10);
    auto statement = connection->prepareCachedStatement(
        m_statements->getStatement(dbc::sqlStatement<"GET_FULL_PROCESSLIST_FOR_SLOW_STATEMENTS_MONITOR">()));
    // Whole seconds, with the fraction dropped: 15,000,000 ticks become 1.
    statement->setUInt32(0, static_cast<std::uint32_t>(m_measurementError / utils::kTicksPerSecond));
    auto result = statement->executeQuery();
    std::vector<SlowStatementRow> rows;
    while (result && result->next())
    {
        SlowStatementRow row;
        row.runningSeconds = result->getInt32(1);
        // Only a slow row needs its process number and texts; evaluate() looks at nothing but the
        // running time of the others.
        if (static_cast<std::int64_t>(row.runningSeconds) * utils::kTicksPerSecond >= m_slowStatementTime)
        {
            row.processId = result->getUInt64(0);
            row.statementText = result->isNull(2) ? std::string() : result->getString(2);
            row.detail = result->isNull(3) ? std::string() : result->getString(3);
        }
        // The first row below the threshold is kept as well, because evaluate() computes the next
        // wait from it.
        rows.push_back(std::move(row));
        // Rows come longest first: the first one below the threshold ends the slow part.
        if (static_cast<std::int64_t>(rows.back().runningSeconds) * utils::kTicksPerSecond < m_slowStatementTime)
            break;
    }
    m_nextWait = evaluate(rows, previousRows);
}

std::int64_t SlowStatementsMonitor::evaluate(const std::vector<SlowStatementRow>& rows,
                                             std::unordered_map<std::uint64_t, SlowStatementRow>& previousRows) const
{
    // Without a row below the threshold the full time is right: a statement starting now needs
    // that long to become slow. With a threshold of 10 s and a margin of 2 s, a row at 7 s gives a
    // wait of 3 s, and one at 9 s gives 2 s, not 1 s.
    std::int64_t nextWait = m_slowStatementTime;
    bool somethingNew = false;
    std::vector<const SlowStatementRow*> slow;
    for (const auto& row : rows)
    {
        const std::int64_t running = static_cast<std::int64_t>(row.runningSeconds) * utils::kTicksPerSecond;
        if (running < m_slowStatementTime)
        {
            // Check again when this statement would become slow, but never sooner than the margin.
            nextWait = std::max(m_slowStatementTime - running, m_measurementError);
            break;
        }
        auto previous = previousRows.find(row.processId);
        // A process number names a connection, which can run one statement after another. A
        // running time that has not grown, say 12 s after 40 s, therefore means a new run even
        // when the text is the same.
        if (previous == previousRows.end() || previous->second.runningSeconds >= row.runningSeconds ||
            previous->second.statementText != row.statementText)
            somethingNew = true;
        slow.push_back(&row);
    }

    // One new statement is enough to log the complete slow list, including those logged before.
    if (somethingNew && m_sink.passes(Info))
    {
        std::string text;
        for (const auto* row : slow)
        {
            if (!text.empty())
                text += "; ";
            text += fmt::format(
                "({}) {} {} - \"{}\"", row->processId, row->detail, fmt::format("{}s", row->runningSeconds),
                carriesSecrets(row->statementText) ? redactLiterals(row->statementText) : row->statementText);
        }
        m_sink.info("slow_statements:{}", text);
    }

    // Rebuilt from the slow rows of this check, even if nothing was logged, so finished statements
    // drop out and the map does not grow. The rows are copied because the pointers refer to the
    // caller's vector.
    std::unordered_map<std::uint64_t, SlowStatementRow> current;
    for (const auto* row : slow)
        current.emplace(row->processId, *row);
    previousRows = std::move(current);
    return nextWait;
}

}  // namespace dbc
