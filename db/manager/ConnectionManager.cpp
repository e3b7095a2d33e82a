/*
 * Hands each thread its own database connection and keeps it usable from one request to the next.
 * A request enters getConnection, which sweeps out handlers marked for purging, finds or creates
 * the thread's handler, then either connects and wraps the new session in decorators or, when
 * needed, probes the existing one. Purges, configuration changes and thread ends only set flags on
 * the handlers under the manager's mutex; a later getConnection acts on them. The configuration
 * and the slow statements monitor should be set before connections are made, because the
 * decorators are chosen when a connection is wrapped.
 */
#include "db/manager/ConnectionManager.h"

#include <vector>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "db/LostConnections.h"
#include "db/decorators/ConnectionWithNotifications.h"
#include "db/decorators/ConnectionWithReporting.h"
#include "db/decorators/ConnectionWithSlowStatementsMonitoring.h"
#include "db/decorators/ConnectionWithStatistics.h"
#include "db/decorators/ConnectionWithThrottling.h"
#include "db/decorators/DbThrottlingProvider.h"
#include "db/decorators/SlowStatementsMonitor.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "db/manager/FailFast.h"
#include "db/manager/TransactionLostException.h"
#include "db/statements/RetrySqlCall.h"

namespace dbc
{

// The state kept for one thread, found in m_handlers by thread id. It is shared so that
// getConnection can go on working with a handler after releasing the mutex, even if another
// thread's sweep removes it from the map meanwhile.
class ConnectionManager::ConnectionHandler
{
public:
    explicit ConnectionHandler(std::uint32_t id) : threadId(id) {}

    const std::uint32_t threadId;
    // Null until the first successful connect and again after the fail-fast path drops a dead
    // session; otherwise the outermost decorator, or the driver's connection when no decorator
    // applies.
    std::shared_ptr<Connection> connection;
    bool purge = false;  // guarded by the manager's mutex
    std::atomic<bool> configurationChanged{false};
    // When the connection was last handed out, and the thread's lost sessions then; the owning thread's.
    std::chrono::steady_clock::time_point handedOut;
    std::uint64_t lostConnectionsSeen = 0;
};

class ConnectionManager::PurgeListener : public DbPurgeListener
{
public:
    explicit PurgeListener(ConnectionManager& manager) : m_manager(manager) {}
    void onPurgeStart() override {}
    // Purged partitions may leave sessions with stale state; every thread starts afresh.
    void onPurgeComplete(std::int32_t) override { m_manager.purgeAllConnections(); }

private:
    ConnectionManager& m_manager;
};

class ConnectionManager::ConfigListener : public utils::ConfigurationManager::Listener
{
public:
    explicit ConfigListener(ConnectionManager& manager) : m_manager(manager) {}
    void onConfigurationChanged() override { m_manager.markConfigurationChanged(); }

private:
    ConnectionManager& m_manager;
};

// Per thread: the managers this thread took a connection from. Its destructor is the thread-exit hook.
struct ConnectionManager::ThreadState
{
    bool registered = false;
    std::uint32_t threadId = 0;
    std::vector<std::shared_ptr<Reference::Data>> registeredManagers;

    ~ThreadState()
    {
        for (const auto& data : registeredManagers)
        {
            std::shared_ptr<Driver> driver;
            {
                // The driver is copied out so that threadEnd runs without this lock.
                std::lock_guard lock(data->mutex);
                driver = data->driver;
            }
            try
            {
                if (driver)
                    driver->threadEnd();
            }
            catch (...)  // nothing may leave a thread's end
            {
            }
            // Held across the call: the manager's destructor needs this mutex to clear the
            // pointer, so it waits until markThreadEnded has returned.
            std::lock_guard lock(data->mutex);
            if (data->manager)
                data->manager->markThreadEnded(threadId);
        }
        registeredManagers.clear();
    }
};

// A null statistics manager turns both statistics and throttling off, whatever the flags say.
ConnectionManager::ConnectionManager(IReporting& sink, std::unique_ptr<Driver> driver,
                                     const ConnectionSettings& settings, IStatementsStatisticsManager* statistics,
                                     bool reportingEnabled, bool statisticsEnabled, bool throttlingEnabled,
                                     utils::ITimeSource& time)
    : m_sink(sink),
      m_statistics(statistics),
      m_driver(std::move(driver)),
      m_settings(settings),
      m_reportingEnabled(reportingEnabled),
      m_statisticsEnabled(statisticsEnabled && statistics != nullptr),
      m_reference(std::make_shared<Reference::Data>()),
      m_purgeListener(std::make_shared<PurgeListener>(*this)),
      m_configListener(std::make_shared<ConfigListener>(*this)),
      m_statementLogSink(sink),
      m_time(time)
{
    m_handlers.reserve(8);
    m_handlers.max_load_factor(1.0f);
    m_reference->manager = this;
    m_reference->driver = m_driver;
    if (m_reportingEnabled)
        m_sink.debug("Statements reporting enabled");
    if (m_statisticsEnabled)
        m_sink.debug("Statements statistics enabled");
    if (throttlingEnabled && statistics)
        m_throttling = std::make_unique<DbThrottlingProvider>(m_sink, statistics, nullptr, m_time);
}

ConnectionManager::~ConnectionManager()
{
    // The monitor may use this manager, so it goes first, while the handlers and the mutex still
    // exist.
    m_monitor.reset();
    {
        // From here on an exiting thread finds no manager and only tells the driver. This lock is
        // released before m_mutex is taken; a thread's end takes both, this one first.
        std::lock_guard lock(m_reference->mutex);
        m_reference->manager = nullptr;
    }
    m_throttling.reset();
    m_purgeListener.reset();
    m_configListener.reset();
    std::lock_guard lock(m_mutex);
    m_handlers.clear();
}

std::shared_ptr<Connection> ConnectionManager::getConnection(std::uint32_t maxRetries)
{
    FailFast::checkReachable();
    static thread_local ThreadState state;
    if (!state.registered)
    {
        state.registered = true;
        state.threadId = utils::currentThreadId();
    }

    std::shared_ptr<ConnectionHandler> handler;
    bool inserted = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_purgeRequested)
        {
            // The sweep must come before try_emplace: a thread whose own handler is marked, or a
            // new thread given the id of one that ended, would otherwise get the old session. A
            // connection that a caller still holds lives on until the caller releases it.
            std::erase_if(m_handlers, [](const auto& entry) { return entry.second->purge; });
            m_purgeRequested = false;
        }
        auto [it, created] = m_handlers.try_emplace(state.threadId);
        if (created)
            it->second = std::make_shared<ConnectionHandler>(state.threadId);
        handler = it->second;
        inserted = created;
    }
    if (inserted)
        state.registeredManagers.push_back(m_reference);

    // Taken before probing or connecting, so the time spent there counts towards kUnprobedReuse:
    // after a connect that lasts 1.5 s, the next request probes unless a caller still holds the
    // connection.
    const auto now = m_time.steadyNow();
    if (handler->connection)
    {
        if (needsProbe(*handler, now))
        {
            if (FailFast::onThisThread())
                ensureConnectionAliveFailingFast(*handler);
            else
                ensureConnectionAlive(*handler, maxRetries);
        }
        // The exchange clears the flag even when no configuration manager is set. A change
        // notified after it sets the flag again, and the next request applies it.
        if (handler->configurationChanged.exchange(false) && m_configuration)
            handler->connection->onConfigChanged(*m_configuration);
    }
    else if (tryConnect(*handler, maxRetries))
    {
        handler->configurationChanged.store(false);
        wrap(*handler);
        if (m_configuration)
            handler->connection->onConfigChanged(*m_configuration);
    }
    if (handler->connection)
    {
        handler->handedOut = now;
        // Read after the probe or the connect, so losses counted during them do not make the next
        // request probe again.
        handler->lostConnectionsSeen = lostConnectionsOnThisThread();
    }
    return handler->connection;
}

// A connection nobody holds is reused as it is 400 ms after it was handed out and probed after
// 1000 ms; one still held is not probed at any age. A newly counted lost session on the thread
// forces the probe in all these cases.
bool ConnectionManager::needsProbe(const ConnectionHandler& handler, std::chrono::steady_clock::time_point now) const
{
    if (handler.lostConnectionsSeen != lostConnectionsOnThisThread())
        return true;
    // The handler's own reference is one; any other is a caller of this thread that still holds it.
    return handler.connection.use_count() <= 1 && now - handler.handedOut >= kUnprobedReuse;
}

bool ConnectionManager::tryConnect(ConnectionHandler& handler, std::uint32_t maxRetries)
{
    retrySqlCall(
        m_sink, [&] { handler.connection = m_driver->createConnection(m_settings, m_sink, m_time); }, [] {}, [] {},
        maxRetries, m_retryOptions);
    return handler.connection != nullptr;
}

// The probe and the new session go to the back end directly, so they are neither counted, logged nor delayed.
void ConnectionManager::probe(Connection& underlying)
{
    underlying.createStatement()->execute(SqlRequest(0, "SELECT 1"));
}

void ConnectionManager::reopen(Connection& underlying, const std::string& lostBy)
{
    // A holder's transaction ended with the session; a new one would run the holder's next statements outside it.
    if (underlying.nestingDepth() > 0)
        throw TransactionLostException(lostBy);
    // The same object is reconnected in place, so the decorators around it and the pointers that
    // callers hold stay in use.
    underlying.connect();
}

void ConnectionManager::ensureConnectionAlive(ConnectionHandler& handler, std::uint32_t maxRetries)
{
    // A session that the database ended gets a new one at once; the policy waits only when that fails too.
    Connection& underlying = *handler.connection->underlyingConnection();
    // Kept outside the attempt because the reopen callback receives no exception; reopen puts this
    // text into its TransactionLostException.
    std::string lostBy;
    retrySqlCall(
        m_sink,
        [&] {
            try
            {
                probe(underlying);
            }
            catch (const SQLException& e)
            {
                lostBy = e.describe(false);
                throw;
            }
        },
        [&] { reopen(underlying, lostBy); }, [] {}, maxRetries, m_retryOptions);
}

void ConnectionManager::ensureConnectionAliveFailingFast(ConnectionHandler& handler)
{
    // One wait at most per call.
    Connection& underlying = *handler.connection->underlyingConnection();
    try
    {
        probe(underlying);
        return;
    }
    catch (const SQLException& e)
    {
        if (!e.isConnectionLost(false))
            throw;
        // A probe that is not answered tells only of this connection (behind a balancer its node may be gone
        // while the others serve): it is dropped and the call refused without holding the other threads off;
        // the thread's next call connects afresh, and that attempt's failure would.
        if (!e.isSessionEnded())
        {
            handler.connection.reset();
            throw DatabaseUnavailableException("The thread's database connection was lost; the next call connects "
                                               "again: " +
                                               e.describe(false));
        }
        // The database ended the session (its idle time-out, a KILL): a new one now, in place of the refusal.
        if (m_sink.passes(Debug))
            m_sink.debug("{}. The session has ended; opening a new one", e.describe(false));
        try
        {
            reopen(underlying, e.describe(false));
        }
        catch (const TransactionLostException&)
        {
            // Caught first, so the connection stays in the handler and no outage is noted: reopen
            // threw before it tried to connect.
            throw;
        }
        catch (const SQLException& reopenError)
        {
            // Dropping the connection sends the thread's next call to tryConnect. Other threads
            // are held off only when the failure itself reads as a lost connection.
            handler.connection.reset();
            if (reopenError.isConnectionLost(false))
                FailFast::noteUnreachable();
            throw;
        }
    }
}

// Each step wraps the result of the one before, so with everything enabled a statement meets
// throttling first, then notifications, reporting, slow-statement monitoring and statistics, and
// last the driver's connection. The inner timers therefore leave out what throttling adds.
void ConnectionManager::wrap(ConnectionHandler& handler)
{
    auto& connection = handler.connection;
    if (m_statisticsEnabled)
        connection = std::make_shared<ConnectionWithStatistics>(connection, m_statistics, m_time);
    if (m_monitor)
        connection = std::make_shared<ConnectionWithSlowStatementsMonitoring>(connection, m_monitor.get(), m_time);
    if (m_reportingEnabled && m_configuration)
    {
        // Read once per wrapping, so a later change of this setting reaches only connections made
        // after it.
        IReporting& logSink = m_configuration->getBoolAtPath("Server.Cloud", false) ? m_sink : m_statementLogSink.get();
        connection = std::make_shared<ConnectionWithReporting>(connection, logSink, m_time);
    }
    if (m_notificationHandler)
        connection = std::make_shared<ConnectionWithNotifications>(connection, m_notificationHandler);
    if (m_throttling)
        connection = std::make_shared<ConnectionWithThrottling>(connection, m_throttling.get());
    // Passed as a plain pointer, so this link does not raise the use count that needsProbe reads.
    connection->setOuterConnection(connection.get());
}

std::size_t ConnectionManager::getConnectionCount()
{
    std::lock_guard lock(m_mutex);
    return m_handlers.size();
}

// Gives {false, 0} for a thread that has no handler or whose handler is not connected.
std::pair<bool, std::uint32_t> ConnectionManager::getThreadConnectionId(std::uint32_t threadId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_handlers.find(threadId);
    if (it == m_handlers.end() || !it->second->connection)
        return {false, 0};
    return it->second->connection->connectionId();
}

void ConnectionManager::setSlowStatementsMonitor(std::unique_ptr<SlowStatementsMonitor> monitor)
{
    m_monitor = std::move(monitor);
}

// Only marks the handlers and closes nothing itself: the next getConnection on whichever thread
// comes first removes them all, so a statement that is running keeps its connection.
void ConnectionManager::purgeAllConnections()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, handler] : m_handlers)
        handler->purge = true;
    m_purgeRequested = true;
}

void ConnectionManager::markConfigurationChanged()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, handler] : m_handlers)
        handler->configurationChanged.store(true);
}

void ConnectionManager::markThreadEnded(std::uint32_t threadId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_handlers.find(threadId);
    // The handler may be gone already, swept after an earlier purge.
    if (it == m_handlers.end())
        return;
    it->second->purge = true;
    m_purgeRequested = true;
}

}  // namespace dbc
