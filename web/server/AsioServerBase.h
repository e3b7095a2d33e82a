#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/http/RouteCallables.h"
#include "web/server/ListenerConfiguration.h"

namespace web
{
class HttpRouteTable;
}  // namespace web
namespace utils
{
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils
namespace web
{
class IRequestGuard;
}  // namespace web
class IReporting;
namespace web
{
class Connection;
class IStreamProtocol;
}  // namespace web

namespace boost::asio
{
class io_context;
}

namespace boost::system
{
class error_code;
}

namespace impl
{

// One listening port: its acceptor, its route table, and its I/O contexts. The sockets (accepts, TLS, reads,
// writes, deadlines and every connection's strand) run on a few socket threads, as many as the processors
// and never more than the pool, each with an I/O context of its own: a connection lives on one of them from
// its accept to its close, and the threads never take turns at one queue's lock. The handlers run on a pool of
// worker threads whose size a periodic task keeps at the configured count, so a handler that blocks holds up
// no other connection's I/O. Routes are added before the first start. start and stop may be called from any
// thread; the destructor stops.
class AsioServerBase
{
public:
    class CertificateError : public std::runtime_error
    {
    public:
        explicit CertificateError(const std::string& path);
    };

    virtual ~AsioServerBase();
    AsioServerBase(const AsioServerBase&) = delete;
    AsioServerBase& operator=(const AsioServerBase&) = delete;

    // True when listening (at once when already started); false, logged, when the port cannot be bound.
    bool start();
    // Stops accepting, joins the worker threads and closes the open connections. Nothing when stopped.
    void stop();
    bool isStarted() const;

    // boost::regex_error for a pattern that does not compile.
    void addRoute(const std::string& method, const std::string& path, std::vector<std::string> captureNames,
                  web::HttpRouteCallable handler);
    void addRoute(const std::string& method, const std::string& path, web::HttpRouteCallable handler);
    void addWebSocketRoute(const std::string& path, std::vector<std::string> captureNames,
                           web::WebSocketRouteCallable handler);
    // The check every request of this listener passes between its route and its handler; set, like the
    // routes, before the first start. Null: none.
    void setRequestGuard(std::shared_ptr<web::IRequestGuard> guard);
    bool hasRequestGuard() const;
    // Runs first on each of the listener's threads (to mark them for the work they do); set before the first
    // start. Empty: nothing.
    void setThreadStart(std::function<void()> start);
    // What setThreadStart set: threads that do the listener's work elsewhere run it too.
    std::function<void()> threadStart() const;
    // Writes the route dump file; failures are logged.
    void dumpRoutes(const std::string& fileName) const;
    const web::HttpRouteTable& routes() const;

    const std::string& name() const;
    // The port the acceptor is bound to while started (the configured one, or the one the system chose
    // for port 0); 0 when stopped.
    std::uint16_t localPort() const;
    // The worker threads that run the handlers (the configured count).
    std::size_t threadCount() const;
    // The threads that run the sockets while started; 0 when stopped.
    std::size_t socketThreadCount() const;
    // Bytes the bodies still coming in on the listener's connections hold now (requestBodiesMaxMemory).
    std::uint64_t requestBodiesMemory() const;
    // The context the worker threads run; other components may post their work to it.
    boost::asio::io_context& ioContext();

protected:
    // The time source paces the accept errors' reports and the request bodies' memory waits; it must
    // outlive the listener.
    AsioServerBase(IReporting& reporting, web::ListenerConfiguration configuration,
                   utils::IPeriodicScheduler* scheduler, utils::ITimeSource& time, std::string name);

    // The transport of the next connection, made on the context of the socket thread that is to run it.
    virtual std::shared_ptr<web::IStreamProtocol> createStream(boost::asio::io_context& socketContext) = 0;
    IReporting& reporting() const;

private:
    struct State;
    struct Worker;
    struct SocketLane;

    void startAccept();
    // The socket thread the next connection goes to: the next in turn, passing over those in the middle of a
    // connection's start while another is not. Called where accepts run, one at a time.
    SocketLane& nextLane();
    // Whether the connection just accepted fits under maxConnections; forgets the closed ones.
    bool hasRoomForConnection();
    void refuseConnection(web::IStreamProtocol& stream);
    // Starts the connection on its own strand, not in the accepting handler: a TLS connection's first
    // step may be the whole first flight of its handshake, and one accepting thread doing those in turn
    // would take connections no faster than one processor signs.
    void startConnection(const std::shared_ptr<web::Connection>& connection, web::IStreamProtocol& stream,
                         SocketLane& lane);
    // Takes the connections that already wait to be accepted, a bounded number, without a trip through the
    // socket threads' queue each.
    void acceptWaiting();
    // Reports a failed accept (or a failure to prepare one), at most one line per interval, and starts
    // the next accept after a delay that doubles while the failures go on.
    void acceptFailed(const boost::system::error_code& error, const std::exception* exception);
    void addThreads(std::uint32_t count);
    void removeThreads(std::uint32_t count);
    void maintainThreads();
    void runWorker(Worker& worker);
    void runSocketThread(SocketLane& lane, unsigned number);
    std::string maintenanceTaskName() const;

    std::unique_ptr<State> m_state;
};

}  // namespace impl
