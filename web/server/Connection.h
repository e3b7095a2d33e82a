#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/system_timer.hpp>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/IConnection.h"
#include "web/http/RouteCallables.h"
#include "web/server/RequestParser.h"

namespace web
{
class HttpRouteTable;
}  // namespace web
class IReporting;
namespace web
{
class IRequestGuard;
class IStreamProtocol;
}  // namespace web
namespace web
{
class RequestMemoryBudget;
}  // namespace web

namespace web
{

// One accepted socket serving exactly one request: read and parse the head, match a route, read the
// body, run the handler on a worker thread, write one reply and shut the socket down. One deadline
// covers the whole exchange. The replied flag decides who writes the one reply: the request path, the
// deadline, or a handler that answered 102 and replies later from any thread.
class Connection : public IConnection, public std::enable_shared_from_this<Connection>
{
public:
    // What one request may make the listener hold beside the body limit.
    struct Limits
    {
        RequestParser::Limits head;
        // Shared by the listener's connections; null: bodies are bounded by the body limit alone.
        std::shared_ptr<RequestMemoryBudget> bodies;
    };

    Connection(IReporting& reporting, boost::asio::io_context& ioContext, std::shared_ptr<IStreamProtocol> stream,
               const HttpRouteTable* routes, std::uint64_t bufferMaxSize, bool logging, Limits limits = {},
               std::shared_ptr<IRequestGuard> guard = nullptr);
    ~Connection() override;

    // Arms the deadline (now + seconds, saturating) and starts reading. The connection must be owned by
    // a shared pointer (bad_weak_ptr otherwise).
    void start(int timeoutSeconds) override;
    void reply(const HttpReply& reply) override;
    std::string remoteAddress() override;
    bool isReplied() const override { return m_replied.load(); }
    void setTimeoutStatus(int status) override { m_timeoutStatus.store(status); }
    void replyAsync(IAsyncReply& reply) override;
    void whenClosed(std::function<void()> callback) override;

    const HttpRequest& request() const { return m_request; }

private:
    enum class LogForm
    {
        Plain,
        Exception,
        ErrorCode,
    };

    void handleRead(const boost::system::error_code& error, std::size_t bytes);
    void handleHead(std::size_t bytes, std::size_t headBytes);
    void handleWebSocketUpgrade();
    // Asks the listener's guard, when it has one, about the matched request; a refusal is answered here.
    bool admittedByGuard();
    bool readBodySize(std::uint64_t& size);
    bool reserveBody(std::size_t bytes);
    void giveBodyBudgetBack();
    void readBody(std::size_t received);
    void handleBodyRead(const boost::system::error_code& error, std::size_t alreadyReceived, std::size_t transferred);
    void dispatchRequest(HttpRequestBodyView body);
    template <typename Producer>
    void callGuarded(Producer&& producer, HttpRequestBodyView body);
    void replyOnce(HttpReply reply);
    void replyStock(int status);
    void writeReply();
    // Leaves in the write buffers what comes after the first `bytes` of the reply.
    void dropWrittenBytes(std::size_t bytes);
    void handleWrite(const boost::system::error_code& error, std::size_t bytes);
    void finishStream();
    // While a handler keeps the request waiting, a read that notices the client going away.
    void watchForPeerClose();
    void handleReadable(const boost::system::error_code& error);
    void readWhileWaiting();
    void handleWaitingRead(const boost::system::error_code& error);
    void onDeadline(const boost::system::error_code& error);
    void cancelDeadline();
    void closeStream();
    void runClosedCallback(const std::function<void()>& callback);

    std::string requestLine(std::string_view message);
    void log(int level, std::string_view message);
    void logException(int level, const std::exception& e, std::string_view message);
    void logErrorCode(int level, const boost::system::error_code& code, std::string_view message);
    void traceRequest();

    std::shared_ptr<IStreamProtocol> m_stream;
    boost::asio::io_context* m_ioContext;
    boost::asio::system_timer m_deadlineTimer;
    bool m_deadlineArmed = false;
    const HttpRouteTable* m_routes;
    // The head's read buffer, then the body, grown as the body arrives.
    std::vector<char> m_buffer;
    // Bytes of m_buffer's capacity counted in the listener's memory budget while the body is coming.
    std::uint64_t m_bodyBudgetTaken = 0;
    // The bytes of the head as they arrived over all reads, for the WebSocket library's second parse.
    std::string m_headBytes;
    HttpRequest m_request;
    std::uint64_t m_contentLength = 0;
    std::uint64_t m_bufferMaxSize;
    Limits m_limits;
    std::shared_ptr<IRequestGuard> m_guard;
    RequestParser m_parser;
    HttpReply m_reply;
    std::vector<boost::asio::const_buffer> m_writeBuffers;
    // Where the reads of a waiting request go; apart from m_buffer, which may still hold the body the
    // handler reads. Strand only, as is the flag.
    std::array<char, 256> m_waitingReadBuffer{};
    bool m_watchingForClose = false;
    // A read of the waiting request is pending, and the end of the stream waits for it: the end reads
    // the peer's close_notify, and two reads must not share a TLS stream. Strand only.
    bool m_waitingReadPending = false;
    bool m_finishAfterWaitingRead = false;
    HttpRouteCallable m_handler;
    std::atomic<bool> m_dataReceived{false};
    IReporting& m_reporting;
    // The peer as it was when the connection started; the socket itself is only touched on the strand.
    std::string m_peerAddress;
    std::atomic<bool> m_replied{false};
    std::atomic<int> m_timeoutStatus{408};
    bool m_logging;
    // Who waits for the close, and whether it has happened; the callbacks run outside the lock.
    std::mutex m_closedMutex;
    bool m_closed = false;
    std::vector<std::function<void()>> m_closedCallbacks;
};

}  // namespace web
