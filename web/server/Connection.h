#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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

class HttpRouteTable;
class IReporting;
class IStreamProtocol;

// One accepted socket serving exactly one request: read and parse the head, match a route, read the
// body, run the handler on a worker thread, write one reply and shut the socket down. One deadline
// covers the whole exchange. The replied flag decides who writes the one reply: the request path, the
// deadline, or a handler that answered 102 and replies later from any thread.
class Connection : public IConnection, public std::enable_shared_from_this<Connection>
{
public:
    Connection(IReporting& reporting, boost::asio::io_context& ioContext, std::shared_ptr<IStreamProtocol> stream,
               const HttpRouteTable* routes, std::uint64_t bufferMaxSize, bool logging);
    ~Connection() override;

    // Arms the deadline (now + seconds, saturating) and starts reading. The connection must be owned by
    // a shared pointer (bad_weak_ptr otherwise).
    void start(int timeoutSeconds) override;
    void reply(const HttpReply& reply) override;
    std::string remoteAddress() override;
    bool isReplied() const override { return m_replied.load(); }
    void setTimeoutStatus(int status) override { m_timeoutStatus.store(status); }
    void replyAsync(IAsyncReply& reply) override;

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
    void handleBodyRead(const boost::system::error_code& error, std::size_t alreadyReceived, std::size_t transferred);
    void dispatchRequest(HttpRequestBodyView body);
    template <typename Producer>
    void callGuarded(Producer&& producer, HttpRequestBodyView body);
    void replyOnce(HttpReply reply);
    void replyStock(int status);
    void writeReply();
    void handleWrite(const boost::system::error_code& error, std::size_t bytes);
    void onDeadline(const boost::system::error_code& error);
    void cancelDeadline();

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
    std::vector<char> m_buffer;
    // The bytes of the head as they arrived over all reads, for the WebSocket library's second parse.
    std::string m_headBytes;
    HttpRequest m_request;
    std::uint64_t m_contentLength = 0;
    std::uint64_t m_bufferMaxSize;
    RequestParser m_parser;
    HttpReply m_reply;
    std::vector<boost::asio::const_buffer> m_writeBuffers;
    HttpRouteCallable m_handler;
    std::atomic<bool> m_dataReceived{false};
    IReporting& m_reporting;
    std::atomic<bool> m_replied{false};
    std::atomic<int> m_timeoutStatus{408};
    bool m_logging;
};
