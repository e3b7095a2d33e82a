#include "web/server/AsioServerBase.h"

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/reporting/LogRateLimiter.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/system/ThreadName.h"
#include "common/system/UsableProcessors.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextEscaping.h"
#include "web/server/Connection.h"
#include "web/server/HttpRouteTable.h"
#include "web/server/IRequestGuard.h"
#include "web/server/IStreamProtocol.h"
#include "web/server/RequestMemoryBudget.h"

namespace impl
{

namespace
{

// Worker threads of all listeners are numbered by one counter, so no two share a number; the socket threads
// have a counter of their own, and the workers' numbers go on as they always have.
std::atomic<unsigned> g_nextWorkerNumber{0};
std::atomic<unsigned> g_nextSocketThreadNumber{0};

// How long removing a worker waits for it to leave before it wakes the idle workers again.
constexpr std::chrono::milliseconds kWorkerLeaveWait(10);

// After a failed accept the next one waits, from the first to the longest delay, doubling: a full file
// table must not make the listener spin, and it accepts again within the longest delay once it can.
constexpr std::chrono::milliseconds kFirstAcceptRetryDelay(10);
constexpr std::chrono::milliseconds kLongestAcceptRetryDelay(1000);
// Accept errors repeat as often as the listener retries: one line per interval tells them.
constexpr std::chrono::seconds kAcceptErrorReportInterval(10);
// Each completed accept also takes up to this many connections that already wait in the kernel's queue. Under
// load the socket threads' queue of work is long, and one accept a pass through it would leave new clients
// waiting in the kernel's queue until it overflows and their connections are reset.
constexpr int kAcceptBurst = 64;

web::Connection::Limits makeConnectionLimits(const web::ListenerConfiguration& configuration,
                                             std::shared_ptr<web::RequestMemoryBudget> bodies)
{
    const auto toSize = [](std::uint64_t value) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::size_t>::max()));
    };
    web::Connection::Limits limits;
    limits.head.requestLineMaxSize = toSize(configuration.requestLineMaxSize);
    limits.head.headMaxSize = toSize(configuration.requestHeadMaxSize);
    limits.head.headerMaxCount = toSize(configuration.requestHeaderMaxCount);
    limits.bodies = std::move(bodies);
    return limits;
}

// The threads that run the sockets: one a processor, so that the TLS work and the strands never take turns
// with more threads than can run at once (on a few processors, dozens of threads waking each other for every
// completion cost more than the work itself), and never more than the listener's own threads.
std::size_t socketThreadCountFor(const web::ListenerConfiguration& configuration, std::uint32_t poolThreads)
{
    if (configuration.socketThreadCount > 0)
        return configuration.socketThreadCount;
    const unsigned processors = std::max(1u, machine_data::usableProcessorCount());
    return std::clamp<std::size_t>(processors, 1, std::max<std::uint32_t>(1, poolThreads));
}

// Names a listener thread and runs the listener's thread-start hook on it; a failing hook is logged and the
// thread runs on.
void beginListenerThread(const std::string& threadName, const std::function<void()>& threadStart, IReporting& reporting)
{
    utils::setThreadName(0, threadName.c_str());
    if (!threadStart)
        return;
    try
    {
        threadStart();
    }
    catch (const std::exception& e)
    {
        reporting.logWithException(Error, e, "{}", threadName);
    }
}

// An accepted socket sends each write as it is made (a TLS record after another, the close after the last): with
// Nagle's algorithm each small write after the first would wait for the client's delayed acknowledgement, 40 ms.
void sendWritesAtOnce(web::IStreamProtocol& stream)
{
    boost::system::error_code ignored;
    stream.socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

}  // namespace

struct AsioServerBase::Worker
{
    unsigned number = 0;
    std::atomic<bool> stopRequested{false};
    // Set as the thread leaves its loop.
    std::promise<void> left;
    std::thread thread;
};

// One socket thread's context, and what the accepting thread needs to know of it.
struct AsioServerBase::SocketLane
{
    // The context's descriptors (its epoll set, its wake-up and timer descriptors) are made with its first
    // socket: made here, with the lane, they stay the listener's own from then on, as the connections' do not.
    SocketLane() { boost::asio::ip::tcp::socket opensTheReactor(context); }

    // One thread runs it: its own completions queue without a lock, and none of them wakes another thread.
    boost::asio::io_context context{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    // Set while the thread runs a connection's start (a TLS handshake's first flight, which may sign): new
    // connections go to the other lanes meanwhile, as they would to an idle thread of a shared context.
    std::atomic<bool> inStart{false};
};

struct AsioServerBase::State
{
    State(IReporting& reporting, web::ListenerConfiguration configuration, utils::IPeriodicScheduler* scheduler,
          utils::ITimeSource& time, std::string name)
        : configuration(std::move(configuration)),
          reporting(reporting),
          scheduler(scheduler),
          time(time),
          name(std::move(name)),
          lanes([] {
              std::vector<std::unique_ptr<SocketLane>> first;
              first.push_back(std::make_unique<SocketLane>());
              return first;
          }()),
          acceptor(lanes.front()->context),
          acceptRetry(lanes.front()->context),
          acceptErrors(time, kAcceptErrorReportInterval),
          refusedConnections(time, kAcceptErrorReportInterval),
          routes(reporting),
          connectionLimits(makeConnectionLimits(
              this->configuration,
              std::make_shared<web::RequestMemoryBudget>(this->configuration.requestBodiesMaxMemory, time)))
    {
    }

    web::ListenerConfiguration configuration;
    IReporting& reporting;
    utils::IPeriodicScheduler* scheduler;
    // The clock the thread maintenance task is made with.
    utils::ITimeSource& time;
    std::string name;
    // The sockets, their TLS and their strands run on the socket threads, each on its own lane's context, the
    // first of them the acceptor's; the handlers run on the pool's threads. A lane is made when a start first
    // needs it and kept to the end, declared first so that the lanes go last: a handler still queued in the
    // pool's context holds a connection whose socket belongs to one of them.
    std::vector<std::unique_ptr<SocketLane>> lanes;
    // The lanes the socket threads run while started, and the one the next connection is offered to first.
    // The accepts change the turn, one at a time; start sets the count before the first accept.
    std::size_t activeLanes = 1;
    std::size_t laneTurn = 1;
    boost::asio::io_context ioContext;
    boost::asio::ip::tcp::acceptor acceptor;
    // The acceptor's protocol while started: the connections taken by acceptWaiting are of it.
    boost::asio::ip::tcp protocol = boost::asio::ip::tcp::v4();
    // Accept errors: the wait before the next accept, the failures since the last success, their reports.
    // Only one accept or retry is pending at a time, so one completion at a time touches them.
    boost::asio::steady_timer acceptRetry;
    std::chrono::milliseconds acceptRetryDelay{0};
    std::uint64_t failedAccepts = 0;
    utils::LogRateLimiter acceptErrors;
    // Connections closed at once because the listener holds as many as it may.
    utils::LogRateLimiter refusedConnections;
    web::HttpRouteTable routes;
    web::Connection::Limits connectionLimits;
    std::shared_ptr<web::IRequestGuard> guard;
    std::function<void()> threadStart;
    std::vector<std::shared_ptr<Worker>> threads;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::vector<std::thread> socketThreads;
    std::mutex mutex;
    std::atomic<bool> started{false};
    std::atomic<std::uint16_t> localPort{0};
    // Accepts of an earlier start that complete after a restart are ignored.
    std::atomic<std::uint64_t> generation{0};
    // The streams of connections that may still be open, closed when the listener stops; their number is
    // what maxConnections bounds.
    std::mutex streamsMutex;
    std::vector<std::weak_ptr<web::IStreamProtocol>> streams;
    // How many were left after the last sweep of the ended ones: the next sweep waits until the list has
    // doubled, so that accepting stays cheap however many connections are open.
    std::size_t streamsAfterSweep = 0;
};

AsioServerBase::CertificateError::CertificateError(const std::string& path)
    : std::runtime_error(fmt::format("{}: {}", "Invalid certificate path", path))
{
}

AsioServerBase::AsioServerBase(IReporting& reporting, web::ListenerConfiguration configuration,
                               utils::IPeriodicScheduler* scheduler, utils::ITimeSource& time, std::string name)
    : m_state(std::make_unique<State>(reporting, std::move(configuration), scheduler, time, std::move(name)))
{
}

AsioServerBase::~AsioServerBase()
{
    try
    {
        stop();
    }
    catch (const std::exception& e)
    {
        m_state->reporting.errorWithException(e, "{}", m_state->name);
    }
}

IReporting& AsioServerBase::reporting() const
{
    return m_state->reporting;
}

const std::string& AsioServerBase::name() const
{
    return m_state->name;
}

std::uint16_t AsioServerBase::localPort() const
{
    return m_state->localPort.load();
}

bool AsioServerBase::isStarted() const
{
    return m_state->started.load();
}

std::size_t AsioServerBase::threadCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->threads.size();
}

std::uint64_t AsioServerBase::requestBodiesMemory() const
{
    return m_state->connectionLimits.bodies->used();
}

boost::asio::io_context& AsioServerBase::ioContext()
{
    return m_state->ioContext;
}

std::size_t AsioServerBase::socketThreadCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->socketThreads.size();
}

const web::HttpRouteTable& AsioServerBase::routes() const
{
    return m_state->routes;
}

void AsioServerBase::addRoute(const std::string& method, const std::string& path, std::vector<std::string> captureNames,
                              web::HttpRouteCallable handler)
{
    m_state->routes.addRoute(method, path, std::move(captureNames), std::move(handler));
}

void AsioServerBase::addRoute(const std::string& method, const std::string& path, web::HttpRouteCallable handler)
{
    m_state->routes.addRoute(method, path, {}, std::move(handler));
}

void AsioServerBase::addWebSocketRoute(const std::string& path, std::vector<std::string> captureNames,
                                       web::WebSocketRouteCallable handler)
{
    m_state->routes.addWebSocketRoute(path, std::move(captureNames), std::move(handler));
}

void AsioServerBase::setRequestGuard(std::shared_ptr<web::IRequestGuard> guard)
{
    m_state->guard = std::move(guard);
}

void AsioServerBase::setThreadStart(std::function<void()> start)
{
    m_state->threadStart = std::move(start);
}

std::function<void()> AsioServerBase::threadStart() const
{
    return m_state->threadStart;
}

bool AsioServerBase::hasRequestGuard() const
{
    return m_state->guard != nullptr;
}

void AsioServerBase::dumpRoutes(const std::string& fileName) const
{
    m_state->routes.dumpRoutes(fileName);
}

std::string AsioServerBase::maintenanceTaskName() const
{
    return fmt::format("{}ThreadMaintainingTask", m_state->name);
}

bool AsioServerBase::start()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    if (s.started.load())
        return true;

    const std::uint16_t port = s.configuration.port;
    using boost::asio::ip::tcp;
    std::optional<tcp::endpoint> bound;
    if (!s.configuration.bindAddress.empty())
    {
        boost::system::error_code error;
        const auto address = boost::asio::ip::make_address(s.configuration.bindAddress, error);
        if (error)
        {
            s.reporting.error("AsioServerBase::start: cannot listen on port {}. The bind address \"{}\" is not an IPv4 "
                              "or IPv6 address",
                              port, utils::escapeForLog(s.configuration.bindAddress, 256));
            return false;
        }
        bound.emplace(address, port);
    }
    try
    {
        tcp::endpoint endpoint;
        if (bound)
        {
            endpoint = *bound;
        }
        else
        {
            tcp::resolver resolver(s.ioContext);
            const auto endpoints = resolver.resolve(std::string(), std::to_string(port),
                                                    tcp::resolver::passive | tcp::resolver::address_configured);
            if (endpoints.empty())
                throw std::runtime_error("no address to listen on");
            endpoint = endpoints.begin()->endpoint();
        }
        s.acceptor.open(endpoint.protocol());
        s.protocol = endpoint.protocol();
        // Linux refuses a second listener on a port whatever this option says; it only lets a restarted
        // listener bind again while connections of its previous run linger in TIME_WAIT. That is what the
        // exclusive-use option of other systems amounts to here.
        s.acceptor.set_option(tcp::acceptor::reuse_address(true));
        s.acceptor.bind(endpoint);
        s.acceptor.listen(INT_MAX);
        s.acceptor.non_blocking(true);
        s.localPort.store(s.acceptor.local_endpoint().port());
    }
    catch (const std::exception& e)
    {
        boost::system::error_code ignored;
        s.acceptor.close(ignored);
        s.reporting.logWithException(Error, e, "AsioServerBase::start: cannot listen on port {}", port);
        return false;
    }

    s.acceptRetryDelay = std::chrono::milliseconds(0);
    s.failedAccepts = 0;
    const std::uint32_t poolThreads = s.configuration.threadCount ? s.configuration.threadCount() : 1;
    const std::size_t socketThreads = socketThreadCountFor(s.configuration, poolThreads);
    while (s.lanes.size() < socketThreads)
        s.lanes.push_back(std::make_unique<SocketLane>());
    s.activeLanes = socketThreads;
    // The first connection goes to the lane after the acceptor's, when there is one: a start that takes long
    // there holds up no accept.
    s.laneTurn = 1;
    for (std::size_t i = 0; i < socketThreads; ++i)
    {
        SocketLane& lane = *s.lanes[i];
        lane.context.restart();
        lane.work.emplace(lane.context.get_executor());
    }
    startAccept();
    s.ioContext.restart();
    s.work.emplace(s.ioContext.get_executor());
    addThreads(poolThreads);
    for (std::size_t i = 0; i < socketThreads; ++i)
        s.socketThreads.emplace_back([this, lane = s.lanes[i].get(), number = g_nextSocketThreadNumber.fetch_add(1)] {
            runSocketThread(*lane, number);
        });
    if (s.scheduler)
    {
        try
        {
            s.scheduler->addTask(std::make_unique<utils::PeriodicTask>(
                [this] { maintainThreads(); }, s.reporting, maintenanceTaskName(), utils::PeriodicTask::Function(),
                s.configuration.maintainPeriod, s.time));
        }
        catch (const std::exception& e)
        {
            // The listener serves with the threads it has; only their count stops following the setting.
            s.reporting.errorWithException(e, "{}", maintenanceTaskName());
        }
    }
    s.started.store(true);
    return true;
}

AsioServerBase::SocketLane& AsioServerBase::nextLane()
{
    State& s = *m_state;
    const std::size_t count = std::max<std::size_t>(1, std::min(s.activeLanes, s.lanes.size()));
    for (std::size_t tried = 0; tried < count; ++tried)
    {
        SocketLane& lane = *s.lanes[s.laneTurn++ % count];
        if (!lane.inStart.load(std::memory_order_relaxed))
            return lane;
    }
    // Every thread is in a start: the connection waits for one of them, its turn's.
    return *s.lanes[s.laneTurn++ % count];
}

void AsioServerBase::startAccept()
{
    State& s = *m_state;
    try
    {
        SocketLane& lane = nextLane();
        auto stream = createStream(lane.context);
        auto connection = std::make_shared<web::Connection>(
            s.reporting, s.ioContext, stream, &s.routes, s.configuration.connectionBufferMaxSize,
            s.configuration.connectionLogging, s.connectionLimits, s.guard);
        {
            std::lock_guard lock(s.streamsMutex);
            s.streams.push_back(stream);
        }
        const std::uint64_t generation = s.generation.load();
        // The socket is accepted onto its lane's context; the completion runs on the acceptor's.
        s.acceptor.async_accept(stream->socket(), [this, connection, stream, generation,
                                                   lane = &lane](const boost::system::error_code& error) {
            State& s = *m_state;
            if (generation != s.generation.load())
                return;
            if (error == boost::asio::error::operation_aborted && !s.acceptor.is_open())
                return;
            if (error)
            {
                acceptFailed(error, nullptr);
                return;
            }
            if (s.failedAccepts > 0 && s.acceptRetryDelay.count() > 0)
                s.reporting.info("{}: accepting connections again after {} failed accepts", s.name, s.failedAccepts);
            s.failedAccepts = 0;
            s.acceptRetryDelay = std::chrono::milliseconds(0);
            if (!hasRoomForConnection())
            {
                refuseConnection(*stream);
                startAccept();
                return;
            }
            sendWritesAtOnce(*stream);
            startConnection(connection, *stream, *lane);
            acceptWaiting();
            startAccept();
        });
    }
    catch (const std::exception& e)
    {
        // Out of memory (or descriptors) for the next connection: try again later rather than never.
        acceptFailed(boost::system::error_code(), &e);
    }
}

void AsioServerBase::refuseConnection(web::IStreamProtocol& stream)
{
    State& s = *m_state;
    // Served, it would take a descriptor others need; closed, it costs the client a retry.
    stream.close();
    std::uint64_t suppressed = 0;
    if (s.refusedConnections.allow(suppressed))
        s.reporting.error("{}: {} connections are open, the most the listener keeps; new connections "
                          "are closed ({} more since the last report)",
                          s.name, s.configuration.maxConnections, suppressed);
}

void AsioServerBase::startConnection(const std::shared_ptr<web::Connection>& connection, web::IStreamProtocol& stream,
                                     SocketLane& lane)
{
    State& s = *m_state;
    const int timeout = static_cast<int>(std::min<std::uint64_t>(s.configuration.connectionTimeout, INT_MAX));
    // A connection whose start is queued when the listener stops is closed by the stop with its stream; a
    // later start of the listener does not start it.
    const auto start = [this, connection, timeout, generation = s.generation.load(), lane = &lane] {
        State& s = *m_state;
        if (generation != s.generation.load())
            return;
        // Cleared however the start ends: a lane left marked would get no new connection while another is free.
        struct InStart
        {
            explicit InStart(SocketLane& lane) : lane(lane) { lane.inStart.store(true, std::memory_order_relaxed); }
            ~InStart() { lane.inStart.store(false, std::memory_order_relaxed); }
            InStart(const InStart&) = delete;
            InStart& operator=(const InStart&) = delete;
            SocketLane& lane;
        } inStart(*lane);
        try
        {
            connection->start(timeout);
        }
        catch (const std::exception& e)
        {
            s.reporting.errorWithException(e, "{}", s.name);
        }
    };
    try
    {
        boost::asio::post(stream.executor(), start);
    }
    catch (const std::exception& e)
    {
        // One connection that cannot start must not end accepting: the caller goes on to the next accept.
        s.reporting.errorWithException(e, "{}", s.name);
        stream.close();
    }
}

void AsioServerBase::acceptWaiting()
{
    State& s = *m_state;
    for (int i = 0; i < kAcceptBurst; ++i)
    {
        // The listening socket is non-blocking: an empty queue answers at once. Any failure is left to the
        // pending accept, which reports it and backs off.
        const int descriptor = ::accept4(s.acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0)
            return;
        bool assigned = false;
        try
        {
            SocketLane& lane = nextLane();
            auto stream = createStream(lane.context);
            auto connection = std::make_shared<web::Connection>(
                s.reporting, s.ioContext, stream, &s.routes, s.configuration.connectionBufferMaxSize,
                s.configuration.connectionLogging, s.connectionLimits, s.guard);
            stream->socket().assign(s.protocol, descriptor);
            assigned = true;
            {
                std::lock_guard lock(s.streamsMutex);
                s.streams.push_back(stream);
            }
            if (!hasRoomForConnection())
            {
                refuseConnection(*stream);
                return;
            }
            sendWritesAtOnce(*stream);
            startConnection(connection, *stream, lane);
        }
        catch (const std::exception& e)
        {
            // Once assigned, the socket is closed by its stream; before that it is still ours.
            if (!assigned)
                ::close(descriptor);
            s.reporting.errorWithException(e, "{}: cannot prepare the next connection", s.name);
            return;
        }
    }
}

bool AsioServerBase::hasRoomForConnection()
{
    State& s = *m_state;
    std::lock_guard lock(s.streamsMutex);
    // The list holds the connection just accepted too, and may hold ended ones: a list within the bound
    // needs no look at them. Past the bound, or once the list has doubled, the ended ones go: closed
    // streams hold no descriptor, even while a handler still holds their connection.
    const bool withinBound = s.streams.size() <= s.configuration.maxConnections;
    if (withinBound && s.streams.size() < std::max<std::size_t>(2 * s.streamsAfterSweep, 64))
        return true;
    std::erase_if(s.streams, [](const auto& weak) {
        const auto stream = weak.lock();
        return !stream || stream->isClosed();
    });
    s.streamsAfterSweep = s.streams.size();
    return s.streams.size() <= s.configuration.maxConnections;
}

void AsioServerBase::acceptFailed(const boost::system::error_code& error, const std::exception* exception)
{
    State& s = *m_state;
    ++s.failedAccepts;
    std::uint64_t suppressed = 0;
    if (s.acceptErrors.allow(suppressed))
    {
        const std::string repeats =
            suppressed ? fmt::format(" ({} more since the last report)", suppressed) : std::string();
        if (exception)
            s.reporting.errorWithException(*exception, "{}: cannot prepare the next connection{}", s.name, repeats);
        else
            s.reporting.logErrorCode(error, "Failed to complete the new connection accept operation{}", repeats);
    }
    if (error == boost::asio::error::connection_aborted)
    {
        // A peer that gave up before its connection was taken: nothing to wait for.
        startAccept();
        return;
    }
    s.acceptRetryDelay = s.acceptRetryDelay.count() == 0 ? kFirstAcceptRetryDelay
                                                         : std::min(s.acceptRetryDelay * 2, kLongestAcceptRetryDelay);
    const std::uint64_t generation = s.generation.load();
    try
    {
        s.acceptRetry.expires_after(s.acceptRetryDelay);
        s.acceptRetry.async_wait([this, generation](const boost::system::error_code& error) {
            if (error || generation != m_state->generation.load())
                return;
            startAccept();
        });
    }
    catch (const std::exception& e)
    {
        s.reporting.errorWithException(e, "{}: no accept is pending until the listener restarts", s.name);
    }
}

void AsioServerBase::runWorker(Worker& worker)
{
    State& s = *m_state;
    const std::string threadName = fmt::format("ASIO Server Thread #{}", worker.number);
    beginListenerThread(threadName, s.threadStart, s.reporting);
    // An idle worker sleeps until there is work: with dozens of them on a few processors, waking each one
    // every so often to look at its stop request cost more than the handlers. One that is to leave is woken
    // by the handlers removeThreads posts.
    while (!worker.stopRequested.load() && !s.ioContext.stopped())
    {
        try
        {
            s.ioContext.run_one();
        }
        catch (const std::exception& e)
        {
            s.reporting.logWithException(Error, e, "{}", threadName);
        }
        catch (...)
        {
            s.reporting.error("{}", threadName);
        }
    }
    worker.left.set_value();
}

void AsioServerBase::runSocketThread(SocketLane& lane, unsigned number)
{
    State& s = *m_state;
    const std::string threadName = fmt::format("ASIO Server I/O #{}", number);
    beginListenerThread(threadName, s.threadStart, s.reporting);
    // These threads live from start to stop: run returns only once the context is stopped.
    while (!lane.context.stopped())
    {
        try
        {
            lane.context.run();
        }
        catch (const std::exception& e)
        {
            s.reporting.logWithException(Error, e, "{}", threadName);
        }
        catch (...)
        {
            s.reporting.error("{}", threadName);
        }
    }
}

void AsioServerBase::addThreads(std::uint32_t count)
{
    State& s = *m_state;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto worker = std::make_shared<Worker>();
        worker->number = g_nextWorkerNumber.fetch_add(1);
        worker->thread = std::thread([this, raw = worker.get()] { runWorker(*raw); });
        s.threads.push_back(std::move(worker));
    }
    s.reporting.info("Http server thread count: {}. Added: {}", s.threads.size(), count);
}

void AsioServerBase::removeThreads(std::uint32_t count)
{
    State& s = *m_state;
    std::uint32_t removed = 0;
    for (; removed < count; ++removed)
    {
        const auto self = std::this_thread::get_id();
        const auto it = std::find_if(s.threads.rbegin(), s.threads.rend(),
                                     [self](const auto& worker) { return worker->thread.get_id() != self; });
        if (it == s.threads.rend())
        {
            s.reporting.error("Couldn't remove all threads or the ThreadPool is empty");
            break;
        }
        // The thread finishes the handler it runs and leaves; the others go on serving the queue. A sleeping
        // worker looks at its request once it has run a handler: as many empty ones as there are workers wake
        // the sleeping ones, again until this one has gone (another may have taken them all).
        std::shared_ptr<Worker> worker = *it;
        worker->stopRequested.store(true);
        // While the worker finishes a long handler, the wake-ups not yet taken are not added to.
        const std::future<void> left = worker->left.get_future();
        const auto untaken = std::make_shared<std::atomic<std::size_t>>(0);
        do
        {
            for (std::size_t i = untaken->load(); i < s.threads.size(); ++i)
            {
                untaken->fetch_add(1);
                boost::asio::post(s.ioContext, [untaken] { untaken->fetch_sub(1); });
            }
        } while (left.wait_for(kWorkerLeaveWait) != std::future_status::ready);
        worker->thread.join();
        s.threads.erase(std::next(it).base());
    }
    s.reporting.info("Http server thread count: {}. Removed: {}", s.threads.size(), removed);
}

void AsioServerBase::maintainThreads()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    if (!s.started.load() || !s.configuration.threadCount)
        return;
    const std::uint32_t wanted = s.configuration.threadCount();
    const std::size_t current = s.threads.size();
    if (current < wanted)
        addThreads(static_cast<std::uint32_t>(wanted - current));
    else if (current > wanted)
        removeThreads(static_cast<std::uint32_t>(current - wanted));
}

void AsioServerBase::stop()
{
    State& s = *m_state;
    if (!s.started.load())
        return;
    // Before the lock: removing waits for a maintenance run in progress, which takes the lock.
    if (s.scheduler)
        s.scheduler->removeTask(maintenanceTaskName());

    std::lock_guard lock(s.mutex);
    if (!s.started.load())
        return;
    s.generation.fetch_add(1);
    s.work.reset();
    s.ioContext.stop();
    for (std::size_t i = 0; i < s.activeLanes; ++i)
    {
        s.lanes[i]->work.reset();
        s.lanes[i]->context.stop();
    }
    const auto joinOrLeave = [](std::thread& thread) {
        if (!thread.joinable())
            return;
        // A handler that stops its own listener cannot wait for itself; its thread leaves on its own.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    };
    for (auto& worker : s.threads)
        joinOrLeave(worker->thread);
    s.threads.clear();
    for (std::thread& thread : s.socketThreads)
        joinOrLeave(thread);
    s.socketThreads.clear();
    s.acceptRetry.cancel();

    // No thread of the listener runs now, so the sockets can be closed from here.
    {
        std::lock_guard streamsLock(s.streamsMutex);
        for (const auto& weak : s.streams)
            if (auto stream = weak.lock())
                stream->close();
        s.streams.clear();
        s.streamsAfterSweep = 0;
    }
    s.started.store(false);
    s.localPort.store(0);
    boost::system::error_code error;
    s.acceptor.close(error);
    if (error)
        throw boost::system::system_error(error, "close");
}

}  // namespace impl
