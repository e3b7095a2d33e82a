#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "db/Driver.h"
#include "db/manager/DbPurgeListener.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/RetrySqlCall.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace dbc
{

class IStatementsStatisticsManager;
class IDatabaseFullHandler;
class SlowStatementsMonitor;
class DbThrottlingProvider;

// One connection per thread, opened on the thread's first request, wrapped in the configured decorators, and
// dropped when the thread ends or a purge asks for it. A later request probes it with "SELECT 1" first,
// except when no lost session was reported on the thread since the connection was last handed out (see
// lostConnectionsOnThisThread) and it was handed out less than kUnprobedReuse ago or is still held by a
// caller on the thread: a probe then tells nothing its next statement would not, and a held connection may
// be inside its holder's transaction, which a reconnect would end behind the holder's back. A session lost
// in between fails that statement; the failure counts for the thread, so the retry policy's next request
// probes and reconnects. A probe that finds the session ended by the database (its idle time-out, a KILL)
// opens a new one at once, on every thread, a fail-fast one included: that is no outage. A connection inside
// an open transaction gets none (TransactionLostException): the transaction's work went with the session.
class ConnectionManager : public IConnectionManager
{
public:
    class ConnectionHandler;

    static constexpr std::chrono::milliseconds kUnprobedReuse{1000};

    // What outlives the manager for the threads that used it: the driver, and a pointer back to the
    // manager that is cleared when the manager goes.
    class Reference
    {
    public:
        struct Data
        {
            ConnectionManager* manager = nullptr;
            std::mutex mutex;
            std::shared_ptr<Driver> driver;
        };
    };

    // `time` is the clock of kUnprobedReuse and of the statistics, slow-statement, reporting and throttling
    // decorators' timings; it must outlive the manager and its connections.
    ConnectionManager(IReporting& sink, std::unique_ptr<Driver> driver, const ConnectionSettings& settings,
                      IStatementsStatisticsManager* statistics, bool reportingEnabled, bool statisticsEnabled,
                      bool throttlingEnabled, utils::ITimeSource& time);
    ~ConnectionManager() override;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    std::shared_ptr<Connection> getConnection(std::uint32_t maxRetries) override;
    const ConnectionSettings& getConnectionSettings() const override { return m_settings; }
    std::size_t getConnectionCount() override;
    std::pair<bool, std::uint32_t> getThreadConnectionId(std::uint32_t threadId) override;

    // The manager owns the monitor from now on; a previous one is stopped and destroyed.
    void setSlowStatementsMonitor(std::unique_ptr<SlowStatementsMonitor> monitor);
    void setNotificationHandler(IDatabaseFullHandler* handler) { m_notificationHandler = handler; }
    void setConfigurationManager(utils::ConfigurationManager* configuration) { m_configuration = configuration; }
    // Where the statement logs go unless `Server.Cloud` sends them to the main sink; until set they go
    // to the main sink too. Not owned.
    void setStatementLogSink(IReporting& sink) { m_statementLogSink = sink; }
    // How the manager waits between its attempts to connect or to revive a lost connection: the process-wide
    // policy unless set (tests pass a wait in which no real time passes). Set before the first connection.
    void setRetryOptions(RetryOptions options) { m_retryOptions = std::move(options); }

    std::shared_ptr<DbPurgeListener> getPurgeListener() const { return m_purgeListener; }
    std::shared_ptr<utils::ConfigurationManager::Listener> getConfigListener() const { return m_configListener; }
    // Null unless throttling was asked for and statistics exist.
    DbThrottlingProvider* getThrottlingProvider() const { return m_throttling.get(); }
    IReporting& sink() const noexcept { return m_sink; }
    bool hasSlowStatementsMonitor() const noexcept { return m_monitor != nullptr; }

    // Every thread, the caller included, gets a new connection on its next request.
    void purgeAllConnections();

private:
    class PurgeListener;
    class ConfigListener;
    friend class ConfigListener;
    struct ThreadState;
    friend struct ThreadState;

    void markConfigurationChanged();
    void markThreadEnded(std::uint32_t threadId);
    bool tryConnect(ConnectionHandler& handler, std::uint32_t maxRetries);
    bool needsProbe(const ConnectionHandler& handler, std::chrono::steady_clock::time_point now) const;
    static void probe(Connection& underlying);
    static void reopen(Connection& underlying, const std::string& lostBy);
    void ensureConnectionAlive(ConnectionHandler& handler, std::uint32_t maxRetries);
    void ensureConnectionAliveFailingFast(ConnectionHandler& handler);
    void wrap(ConnectionHandler& handler);

    IReporting& m_sink;
    IStatementsStatisticsManager* m_statistics;
    std::unique_ptr<SlowStatementsMonitor> m_monitor;
    IDatabaseFullHandler* m_notificationHandler = nullptr;
    std::shared_ptr<Driver> m_driver;
    ConnectionSettings m_settings;
    const bool m_reportingEnabled;
    const bool m_statisticsEnabled;
    bool m_purgeRequested = false;
    std::unordered_map<std::uint32_t, std::shared_ptr<ConnectionHandler>> m_handlers;
    std::mutex m_mutex;
    std::shared_ptr<Reference::Data> m_reference;
    std::shared_ptr<DbPurgeListener> m_purgeListener;
    std::shared_ptr<utils::ConfigurationManager::Listener> m_configListener;
    utils::ConfigurationManager* m_configuration = nullptr;
    std::reference_wrapper<IReporting> m_statementLogSink;
    std::unique_ptr<DbThrottlingProvider> m_throttling;
    RetryOptions m_retryOptions;
    utils::ITimeSource& m_time;
};

}  // namespace dbc
