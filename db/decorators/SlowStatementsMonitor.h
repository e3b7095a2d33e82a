#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{

class IConnectionManager;

// One statement the database server is running, as a check of the monitor sees it.
struct SlowStatementRow
{
    std::uint64_t processId = 0;
    std::int32_t runningSeconds = 0;
    std::string statementText;
    std::string detail;
};

// A thread that asks the MySQL server which statements have been running for at least the slow-statement
// time, whoever issued them, and logs each of them once while it still runs.
class SlowStatementsMonitor
{
public:
    // Durations in ticks of 100 ns; `time` paces the checks and must outlive the monitor. Starts the
    // thread at once.
    SlowStatementsMonitor(IReporting& sink, IConnectionManager* connections, const ISqlStatementsHandler* statements,
                          std::int64_t slowStatementTime, std::int64_t measurementError, utils::ITimeSource& time);
    ~SlowStatementsMonitor();
    SlowStatementsMonitor(const SlowStatementsMonitor&) = delete;
    SlowStatementsMonitor& operator=(const SlowStatementsMonitor&) = delete;

    std::int64_t slowStatementTime() const noexcept { return m_slowStatementTime; }
    IReporting& sink() const noexcept { return m_sink; }

    // One check over the rows a query returned, longest-running first; returns the pause before the next
    // check and replaces previousRows. Kept apart from the query so the decisions can be tested on rows.
    std::int64_t evaluate(const std::vector<SlowStatementRow>& rows,
                          std::unordered_map<std::uint64_t, SlowStatementRow>& previousRows) const;

    // The pause the last finished check chose (tests watch it).
    std::int64_t nextWait() const noexcept { return m_nextWait.load(); }
    // Number of checks finished so far, successful or not.
    std::uint64_t checksDone() const noexcept { return m_checks.load(); }

private:
    void monitorProcessList();
    void check(std::unordered_map<std::uint64_t, SlowStatementRow>& previousRows);
    // Waits the pause (in ticks) unless a stop is requested first; the caller holds m_mutex through `lock`.
    void pause(std::unique_lock<std::mutex>& lock, std::int64_t ticks);

    IReporting& m_sink;
    IConnectionManager* m_connections;
    const ISqlStatementsHandler* m_statements;
    std::int64_t m_slowStatementTime;
    std::int64_t m_measurementError;
    utils::ITimeSource& m_time;
    std::atomic<std::int64_t> m_nextWait{0};
    std::atomic<std::uint64_t> m_checks{0};
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::thread m_thread;
};

}  // namespace dbc
