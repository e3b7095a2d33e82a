#include "web/server/Connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <variant>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <fmt/format.h>

#include "common/errors/DomainError.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TextEscaping.h"
#include "db/SQLException.h"
#include "db/manager/FailFast.h"
#include "platform/TraceProvider.h"
#include "web/api/ApiError.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"
#include "web/http/HttpErrorLocalized.h"
#include "web/http/IAsyncReply.h"
#include "web/server/CredentialMasking.h"
#include "web/server/HttpRouteTable.h"
#include "web/server/HttpTrafficCounters.h"
#include "web/server/IRequestGuard.h"
#include "web/server/IStreamProtocol.h"
#include "web/server/RequestMemoryBudget.h"
#include "web/server/SslStream.h"
#include "web/server/TimeoutReply.h"
#include "web/server/WebSocketServerSession.h"
#include "web/server/WebSocketUpgrade.h"

namespace web
{

namespace
{

constexpr std::size_t kHeadBufferSize = 8192;
// Replies up to this size are written straight from the strand: the socket of a connection that has sent
// nothing yet holds at least this much, so the write never waits.
constexpr std::size_t kImmediateReplyBytes = 4096;
// The body is read in steps of at most this much; the buffer grows only ahead of the data that comes.
constexpr std::size_t kBodyReadStep = 65536;
// Content-Length values longer than this cannot be sizes the server accepts (they pass 64 bits).
constexpr std::size_t kContentLengthMaxDigits = 19;
// How much of an exception's text, which may quote the request, one log line shows.
constexpr std::size_t kExceptionLogBytes = 1024;
// How much of the method a log line shows.
constexpr std::size_t kMethodLogBytes = 64;
// The WebSocket library reads at most this much head; keeping more could not change its answer.
constexpr std::size_t kUpgradeHeadLimit = 8192 + 1;
// The Windows "connection timed out" code that the TLS layer reports for a handshake that timed out.
constexpr int kTlsHandshakeTimeout = 10060;

// Event of every read of a request head, in the HTTP group of the performance trace provider.
constexpr platform::TraceEventDescriptor kRequestReadEvent{1045, 0, 0, 0, 0, 872, 0x0000800000000000ULL};

bool isLoggedErrorStatus(int status)
{
    return status == 400 || status > 499;
}

bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool isDecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Connection::Connection(IReporting& reporting, boost::asio::io_context& ioContext,
                       std::shared_ptr<IStreamProtocol> stream, const HttpRouteTable* routes,
                       std::uint64_t bufferMaxSize, bool logging, Limits limits, std::shared_ptr<IRequestGuard> guard)
    : m_stream(std::move(stream)),
      m_ioContext(&ioContext),
      m_deadlineTimer(m_stream->executor()),
      m_routes(routes),
      m_bufferMaxSize(bufferMaxSize),
      m_limits(std::move(limits)),
      m_guard(std::move(guard)),
      m_parser(m_limits.head),
      m_reporting(reporting),
      m_logging(logging)
{
}

Connection::~Connection()
{
    giveBodyBudgetBack();
}

void Connection::giveBodyBudgetBack()
{
    if (m_limits.bodies && m_bodyBudgetTaken > 0)
        m_limits.bodies->giveBack(m_bodyBudgetTaken);
    m_bodyBudgetTaken = 0;
}

void Connection::start(int timeoutSeconds)
{
    m_buffer.resize(kHeadBufferSize);
    auto self = shared_from_this();
    m_peerAddress = remoteAddressOf(m_stream->socket());

    using Clock = std::chrono::system_clock;
    // Read from the system clock itself, not from a time source: the asio timer runs on that clock.
    const auto now = Clock::now();
    const auto seconds = std::chrono::seconds(timeoutSeconds < 0 ? 0 : timeoutSeconds);
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
    m_deadlineTimer.expires_at(seconds >= room ? Clock::time_point::max() : now + seconds);
    m_deadlineTimer.async_wait([self](const boost::system::error_code& error) { self->onDeadline(error); });
    m_deadlineArmed = true;

    m_stream->start(boost::asio::buffer(m_buffer), [self](const boost::system::error_code& error, std::size_t bytes) {
        self->handleRead(error, bytes);
    });
}

void Connection::handleRead(const boost::system::error_code& error, std::size_t bytes)
{
    if (error)
    {
        cancelDeadline();
        if (error.category() == boost::asio::error::get_ssl_category() && error.value() == kTlsHandshakeTimeout &&
            m_reporting.passes(Debug))
            m_reporting.logSystemErrorNumber(Debug, kTlsHandshakeTimeout, "{}", requestLine("TLS handshake timeout"));
        closeStream();
        return;
    }
    m_dataReceived.store(true);

    std::size_t consumed = 0;
    const ParseResult result = m_parser.consume(m_request, std::string_view(m_buffer.data(), bytes), consumed);
    if (m_headBytes.size() < kUpgradeHeadLimit)
        m_headBytes.append(m_buffer.data(), std::min(consumed, kUpgradeHeadLimit - m_headBytes.size()));
    traceRequest();

    if (result == Invalid)
    {
        switch (m_parser.error())
        {
        case ParseError::LineTooLong:
            log(Debug, "Request line too long");
            replyStock(414);
            return;
        case ParseError::HeadTooLarge:
        case ParseError::TooManyHeaders:
            log(Debug, "Request header fields too large");
            replyStock(431);
            return;
        default:
            log(Debug, "Invalid request's header");
            replyStock(400);
            return;
        }
    }
    if (result == NeedMore)
    {
        m_stream->readSome(boost::asio::buffer(m_buffer),
                           [self = shared_from_this()](const boost::system::error_code& error, std::size_t bytes) {
                               self->handleRead(error, bytes);
                           });
        return;
    }
    handleHead(bytes, consumed);
}

void Connection::handleHead(std::size_t bytes, std::size_t headBytes)
{
    const auto decoded = utils::urlDecode(m_request.uri);
    if (!decoded)
    {
        log(Error, "Cannot decode URL during reading header");
        replyStock(400);
        return;
    }
    if (std::any_of(decoded->begin(), decoded->end(), [](char c) { return isControlByte(c); }))
    {
        // Route arguments (computer names among them) reach many log lines and file names; a line break or
        // a NUL decoded from the target never has a place there.
        log(Debug, "Control character in the request path");
        replyStock(400);
        return;
    }
    // A path that is not UTF-8 matches no route but the catch-all ones, and those get no text at all.
    m_request.path = utils::isValidUtf8(*decoded) ? *decoded : std::string();

    if (parseWebSocketUpgrade(m_headBytes))
    {
        handleWebSocketUpgrade();
        return;
    }
    m_headBytes.clear();
    m_headBytes.shrink_to_fit();

    if (m_logging)
        log(Debug, "Connection");
    const HttpRoute* route = m_routes ? m_routes->findRoute(m_request) : nullptr;
    if (!route || !route->handler)
    {
        log(Debug, "Cannot find a handler");
        replyStock(404);
        return;
    }
    m_handler = route->handler;
    if (!admittedByGuard())
        return;

    if (!m_request.getHeaderValues("Transfer-Encoding").empty())
    {
        // Bodies are framed by Content-Length alone; guessing at another framing would let the client and
        // the server disagree on where the request ends.
        log(Debug, "Transfer-Encoding is not supported");
        replyStock(501);
        return;
    }
    std::uint64_t size = 0;
    if (!readBodySize(size))
        return;
    m_contentLength = size;
    if (size > m_bufferMaxSize)
    {
        log(Error, fmt::format("Request size exceed limit. Size: {}/{}", size, m_bufferMaxSize));
        replyStock(400);
        return;
    }
    if (size == 0)
    {
        // The head's buffer has served: a handler that keeps the request waiting keeps no room for it.
        std::vector<char>().swap(m_buffer);
        dispatchRequest({});
        return;
    }

    const std::size_t bodyBytes = bytes - headBytes;
    if (size < bodyBytes)
    {
        // More bytes than announced came with the head: a second request is never served on this socket.
        log(Debug, "Incorrect body size in request");
        replyStock(400);
        return;
    }
    std::memmove(m_buffer.data(), m_buffer.data() + headBytes, bodyBytes);
    m_buffer.resize(bodyBytes);
    HttpTrafficCounters::receivedBodyBytes.fetch_add(size);
    readBody(bodyBytes);
}

void Connection::handleWebSocketUpgrade()
{
    // From here the socket belongs to a WebSocket session or gets one reply: no deadline any more.
    cancelDeadline();
    const HttpRoute* route = m_routes ? m_routes->findWebSocketRoute(m_request) : nullptr;
    if (!route || !route->webSocketHandler)
    {
        log(Debug, "Cannot find a handler");
        replyStock(404);
        return;
    }
    auto secure = std::dynamic_pointer_cast<SslStream>(m_stream);
    if (!secure)
    {
        // WebSocket sessions run over TLS only; a plain listener has no stream to hand over.
        log(Debug, "WebSocket upgrade needs a TLS connection");
        replyStock(404);
        return;
    }
    if (!admittedByGuard())
        return;
    auto upgrade = parseWebSocketUpgrade(m_headBytes);
    m_headBytes.clear();
    try
    {
        WebSocketRouteResult result = route->webSocketHandler(m_request, secure);
        if (auto* reply = std::get_if<HttpReply>(&result))
        {
            replyOnce(std::move(*reply));
            return;
        }
        auto& session = std::get<std::shared_ptr<websocket::ServerSession>>(result);
        if (!session)
        {
            replyStock(500);
            return;
        }
        // The session answers the upgrade and owns the socket from now on.
        m_replied.store(true);
        session->doAccept(std::move(*upgrade));
    }
    catch (const std::exception& e)
    {
        logException(Error, e, "HTTP error 500");
        replyStock(500);
    }
}

bool Connection::admittedByGuard()
{
    if (!m_guard)
        return true;
    try
    {
        if (m_guard->admits(m_request, RequestPeer{m_peerAddress, m_stream->peerCertificateNames()}))
            return true;
        replyStock(403);
    }
    catch (const std::exception& e)
    {
        // A guard that cannot decide lets nothing through.
        logException(Error, e, "HTTP error 500");
        replyStock(500);
    }
    return false;
}

bool Connection::readBodySize(std::uint64_t& size)
{
    // Digits only, and every Content-Length field the same: a client and the server must never disagree
    // on where the body ends.
    std::optional<std::uint64_t> agreed;
    for (const auto& [name, value] : m_request.headers)
    {
        if (!utils::equalsIgnoringAsciiCase(name, "Content-Length"))
            continue;
        const char* problem = nullptr;
        std::uint64_t parsed = 0;
        if (!isDecimal(value))
            problem = "Content-Length is not a decimal number";
        else if (value.size() > kContentLengthMaxDigits)
            problem = "Content-Length is too long";
        else
            parsed = std::stoull(value);
        if (!problem && agreed && *agreed != parsed)
            problem = "Content-Length fields differ";
        if (problem)
        {
            logException(Debug, std::invalid_argument(problem), "Incorrect body size in request");
            replyStock(400);
            return false;
        }
        agreed = parsed;
    }
    size = agreed.value_or(0);
    return true;
}

bool Connection::reserveBody(std::size_t bytes)
{
    // The buffer grows by doubling, never past the announced size. Every byte of it, the head buffer it
    // started as included, counts against the listener's budget, so past the budget new bodies are refused.
    const std::size_t capacity = m_buffer.capacity();
    const std::size_t whole = static_cast<std::size_t>(m_contentLength) + 1;
    const std::size_t wanted = bytes <= capacity ? capacity : std::max(bytes, std::min(capacity * 2, whole));
    if (m_limits.bodies && wanted > m_bodyBudgetTaken)
    {
        if (!m_limits.bodies->tryTake(wanted - m_bodyBudgetTaken))
        {
            std::uint64_t suppressed = 0;
            if (m_limits.bodies->shouldReportRefusal(suppressed))
                log(Error, fmt::format("Request bodies hold {} of {} bytes; a body is refused ({} more since the "
                                       "last report)",
                                       m_limits.bodies->used(), m_limits.bodies->limit(), suppressed));
            replyStock(503);
            return false;
        }
        m_bodyBudgetTaken = wanted;
    }
    if (wanted == capacity)
        return true;
    try
    {
        m_buffer.reserve(wanted);
    }
    catch (const std::exception& e)
    {
        logException(Error, e, fmt::format("Can't alloc {}", m_contentLength));
        replyStock(400);
        return false;
    }
    return true;
}

void Connection::readBody(std::size_t received)
{
    const auto size = static_cast<std::size_t>(m_contentLength);
    // Fill the room the buffer has, or ask for as much as has come already, whichever is more: memory
    // follows the data, and a client that announces a large body and sends little makes the server hold
    // little. The byte kept back is for the NUL that ends the body.
    const std::size_t room = m_buffer.capacity() - received - 1;
    const std::size_t step = std::min({size - received, kBodyReadStep, std::max(room, received)});
    if (!reserveBody(received + step + 1))
        return;
    m_buffer.resize(received + step + 1);
    if (step == 0)
    {
        m_buffer[size] = 0;
        // A small body that came with the head sits in the head's buffer: a handler that keeps the request
        // waiting (an agent's status poll) keeps only the body's bytes, not the whole buffer.
        if (m_buffer.capacity() > 2 * (size + 1))
            m_buffer.shrink_to_fit();
        dispatchRequest({m_buffer.data(), size});
        return;
    }
    m_stream->readSome(boost::asio::buffer(m_buffer.data() + received, step),
                       [self = shared_from_this(), received](const boost::system::error_code& error, std::size_t n) {
                           self->handleBodyRead(error, received, n);
                       });
}

void Connection::handleBodyRead(const boost::system::error_code& error, std::size_t alreadyReceived,
                                std::size_t transferred)
{
    const std::size_t total = alreadyReceived + transferred;
    if (error)
    {
        logErrorCode(Debug, error,
                     fmt::format("Failed to read the message body. Expected body size is {}. Received {}",
                                 m_contentLength, total));
        cancelDeadline();
        closeStream();
        return;
    }
    readBody(total);
}

void Connection::dispatchRequest(HttpRequestBodyView body)
{
    // The budget bounds bodies that are still coming; a whole one belongs to its handler, whose waiting
    // (a long poll, say) must not hold new bodies back.
    giveBodyBudgetBack();
    // Never inline: the handler runs on any worker thread, off the stream's strand.
    boost::asio::post(*m_ioContext, [self = shared_from_this(), body] {
        // The connection lets go of its handler once called: a connection that outlives the request (a waiting
        // poll, a registration queued on another thread) must not keep the handler's owner alive, or that owner
        // would end wherever the connection's last holder lets go, perhaps on a thread of its own that it joins.
        // Taken before the call, so a reply sent meanwhile and the next request's route cannot meet it.
        const HttpRouteCallable handler = std::move(self->m_handler);
        self->m_handler = nullptr;
        self->callGuarded([&] { return handler(self->m_request, body, self); }, body);
    });
}

void Connection::replyAsync(IAsyncReply& reply)
{
    const HttpRequestBodyView body = reply.getBody();
    callGuarded([&] { return reply.getReply(body); }, body);
}

template <typename Producer>
void Connection::callGuarded(Producer&& producer, HttpRequestBodyView body)
{
    try
    {
        try
        {
            HttpReply reply = producer();
            if (isLoggedErrorStatus(reply.status))
                log(Error, fmt::format("HTTP error {}", reply.status));
            if (reply.status == 102)
            {
                watchForPeerClose();
                return;
            }
            replyOnce(std::move(reply));
        }
        catch (const dbc::SQLException& e)
        {
            if (e.isConnectionLost(false) && dbc::FailFast::onThisThread())
            {
                // The agents' listener: the database is away for now, and the agent asks again later.
                logException(Error, e, "HTTP error 503");
                replyOnce(replyForErrorCode(utils::ErrorCode::Unavailable));
            }
            else if (e.isConnectionLost(true))
            {
                logException(Error, e, "HTTP error 500");
                replyOnce(HttpReply::htmlReply(500, "SqlError"));
            }
            else if (e.isQueryTimeout())
            {
                logException(Error, e, "HTTP error 408");
                replyOnce(makeTimeoutReply(408));
            }
            else
            {
                throw;
            }
        }
    }
    catch (const HttpErrorLocalized& e)
    {
        log(Debug, fmt::format("HTTP error {}. {}: {}", e.status(), e.what(), e.body()));
        replyOnce(HttpReply::jsonReply(e.status(), e.body()));
    }
    catch (const HttpError& e)
    {
        logException(Error, e, fmt::format("HTTP error {}", e.status()));
        replyOnce(HttpReply::stockReply(e.status()));
    }
    catch (const api_helper::ApiError& e)
    {
        // The REST API's refusals carry their own status and tell the client why, as {"code", "error"}. A refused
        // request is the client's to mend: only the server's own failures are errors for the operator.
        const std::string context = fmt::format("HTTP error {} while processing API requests", e.status());
        const int level = e.status() >= 500 ? Error : Info;
        if (e.detail().empty())
            logException(level, e, context);
        else
            logException(level, std::runtime_error(fmt::format("{}: {}", e.what(), e.detail())), context);
        const std::string_view message = *e.what() != '\0' ? std::string_view(e.what()) : "Unknown exception";
        replyOnce(HttpReply::jsonReply(e.status(), fmt::format("{{\"code\": {}, \"error\": \"{}\"}}", e.messageIndex(),
                                                               utils::jsonEscape(message))));
    }
    catch (const utils::JsonParserError& e)
    {
        if (m_reporting.passes(Error))
            log(Error, fmt::format("HTTP error 400. JSON Parser: {}",
                                   describeRequestJsonError(e, m_request.method, body.text())));
        replyOnce(replyForErrorCode(utils::ErrorCode::InvalidInput));
    }
    catch (const utils::DomainError& e)
    {
        // The handler's domain error: its kind decides the status, and the one mapping of the server gives it.
        HttpReply reply = replyForError(e);
        utils::logCaughtException(m_reporting, requestLine(fmt::format("HTTP error {}", reply.status)));
        replyOnce(std::move(reply));
    }
    catch (const std::runtime_error& e)
    {
        logException(Error, e, "HTTP error 500");
        replyOnce(replyForErrorCode(utils::ErrorCode::Internal));
    }
    catch (const std::exception& e)
    {
        if (m_reporting.passes(Debug))
            logException(Debug, e,
                         fmt::format("Connection, unhandled exception {} {}",
                                     utils::escapeForLog(m_request.path, kRequestLogExcerptBytes),
                                     requestBodyForLog(body.text())));
        replyOnce(replyForErrorCode(utils::ErrorCode::Internal));
    }
    catch (...)
    {
        log(Debug, "Connection, unhandled exception of unknown type");
        replyOnce(replyForErrorCode(utils::ErrorCode::Internal));
    }
}

void Connection::reply(const HttpReply& reply)
{
    replyOnce(reply);
}

void Connection::replyOnce(HttpReply reply)
{
    if (m_replied.exchange(true))
        return;
    m_reply = std::move(reply);
    writeReply();
}

void Connection::replyStock(int status)
{
    replyOnce(HttpReply::stockReply(status));
}

void Connection::writeReply()
{
    // A later answer may come from any thread; the stream and the deadline are only touched on the strand.
    boost::asio::dispatch(m_stream->executor(), [self = shared_from_this()] {
        self->cancelDeadline();
        if (!self->m_stream->canReply())
        {
            // A deadline in the middle of a TLS handshake: there is no session to carry a reply, and
            // writing would run beside the handshake's own read. Closing ends the handshake instead.
            self->closeStream();
            return;
        }
        self->m_writeBuffers.clear();
        std::size_t total = 0;
        for (const auto piece : self->m_reply.toBuffers())
        {
            self->m_writeBuffers.emplace_back(piece.data(), piece.size());
            total += piece.size();
        }
        // A small reply goes out here, and the stream's end starts right behind it: a job that answers
        // thousands of waiting polls at once reaches each agent, close_notify included, in one pass of
        // the I/O service rather than one pass a step. An empty socket takes a few kilobytes whole.
        std::size_t writtenNow = 0;
        if (!self->m_waitingReadPending && total <= kImmediateReplyBytes)
        {
            boost::system::error_code error;
            if (self->m_stream->writeNow(self->m_writeBuffers, error, writtenNow))
            {
                if (error != boost::asio::error::would_block)
                {
                    self->handleWrite(error, writtenNow);
                    return;
                }
                // A socket fuller than a new connection's has taken part of the reply: the rest follows as a
                // larger reply does, from the first byte it did not take, rather than the reply ending there.
                self->dropWrittenBytes(writtenNow);
            }
        }
        self->m_stream->write(self->m_writeBuffers,
                              [self, writtenNow](const boost::system::error_code& error, std::size_t bytes) {
                                  self->handleWrite(error, writtenNow + bytes);
                              });
    });
}

void Connection::dropWrittenBytes(std::size_t bytes)
{
    auto it = m_writeBuffers.begin();
    for (; it != m_writeBuffers.end() && bytes >= it->size(); ++it)
        bytes -= it->size();
    if (it != m_writeBuffers.end())
        *it += bytes;
    m_writeBuffers.erase(m_writeBuffers.begin(), it);
}

void Connection::handleWrite(const boost::system::error_code&, std::size_t bytes)
{
    HttpTrafficCounters::sentReplyBytes.fetch_add(bytes);
    if (m_waitingReadPending)
    {
        // The pending read ends first (cancelled here); its completion finishes the stream.
        m_finishAfterWaitingRead = true;
        boost::system::error_code ignored;
        m_stream->socket().cancel(ignored);
        return;
    }
    finishStream();
}

void Connection::finishStream()
{
    // Closed here, not when the last owner lets go: a handler that answered late may keep the
    // connection for a long time, and the descriptor must not wait for it.
    m_stream->finish([self = shared_from_this()] { self->closeStream(); });
}

void Connection::watchForPeerClose()
{
    boost::asio::dispatch(m_stream->executor(), [self = shared_from_this()] {
        if (self->m_watchingForClose || self->m_replied.load() || self->m_stream->isClosed())
            return;
        self->m_watchingForClose = true;
        if (self->m_stream->hasBufferedInput())
        {
            self->readWhileWaiting();
            return;
        }
        // Until the peer sends something, a wait on the socket tells it: unlike a read, it holds nothing of
        // the stream, so the reply is written at once instead of first ending the read.
        self->m_stream->socket().async_wait(
            boost::asio::ip::tcp::socket::wait_read,
            boost::asio::bind_executor(self->m_stream->executor(), [self](const boost::system::error_code& error) {
                self->handleReadable(error);
            }));
    });
}

void Connection::handleReadable(const boost::system::error_code& error)
{
    // Answered meanwhile (the end of the stream reads the peer's close itself), or closed: nothing to watch.
    if (m_replied.load() || m_stream->isClosed() || error == boost::asio::error::operation_aborted)
        return;
    // Data, the end of the stream or an error: the read tells which, and ends the request if the peer left.
    readWhileWaiting();
}

void Connection::readWhileWaiting()
{
    m_waitingReadPending = true;
    m_stream->readSome(boost::asio::buffer(m_waitingReadBuffer),
                       [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                           self->handleWaitingRead(error);
                       });
}

void Connection::handleWaitingRead(const boost::system::error_code& error)
{
    m_waitingReadPending = false;
    if (m_finishAfterWaitingRead)
    {
        m_finishAfterWaitingRead = false;
        finishStream();
        return;
    }
    if (!error)
    {
        // Bytes after the request are never served (one request a connection): they are dropped, and the
        // request goes on waiting.
        if (!m_replied.load() && !m_stream->isClosed())
            readWhileWaiting();
        return;
    }
    // The end of the stream (a half-close included), a reset or a TLS error: nobody is left to read a
    // reply, and a long poll would otherwise hold the socket until its deadline. A reply already under
    // way ends the read itself when it closes the socket, and closes everything then.
    if (m_replied.exchange(true))
        return;
    if (m_logging)
        logErrorCode(Debug, error, "The client left while its request waited");
    cancelDeadline();
    closeStream();
}

void Connection::onDeadline(const boost::system::error_code& error)
{
    if (error)
        return;
    m_deadlineArmed = false;
    if (!m_dataReceived.load())
        log(Debug, "Connection expired without reading any data");
    replyOnce(makeTimeoutReply(m_timeoutStatus.load()));
}

void Connection::cancelDeadline()
{
    if (!m_deadlineArmed)
        return;
    m_deadlineArmed = false;
    m_deadlineTimer.cancel();
}

void Connection::closeStream()
{
    m_stream->close();
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_closedMutex);
        m_closed = true;
        callbacks.swap(m_closedCallbacks);
    }
    for (const auto& callback : callbacks)
        runClosedCallback(callback);
}

void Connection::whenClosed(std::function<void()> callback)
{
    if (!callback)
        return;
    {
        std::lock_guard lock(m_closedMutex);
        if (!m_closed)
        {
            m_closedCallbacks.push_back(std::move(callback));
            return;
        }
    }
    runClosedCallback(callback);
}

void Connection::runClosedCallback(const std::function<void()>& callback)
{
    // The close runs on the stream's strand, in the middle of the listener's own work.
    try
    {
        callback();
    }
    catch (const std::exception& e)
    {
        logException(Error, e, "Connection close callback failed");
    }
    catch (...)
    {
        log(Error, "Connection close callback failed");
    }
}

std::string Connection::remoteAddress()
{
    if (m_stream->isClosed())
        return "unknown";
    // Before start the socket is not shared yet; afterwards only the strand touches it.
    return m_peerAddress.empty() ? remoteAddressOf(m_stream->socket()) : m_peerAddress;
}

std::string Connection::requestLine(std::string_view message)
{
    // Method and target come from the peer: escaped and cut so that they can neither forge nor flood lines.
    return fmt::format("{}. Request {} '{}' from {}", message, utils::escapeForLog(m_request.method, kMethodLogBytes),
                       requestTargetForLog(m_request.uri), m_peerAddress.empty() ? remoteAddress() : m_peerAddress);
}

void Connection::log(int level, std::string_view message)
{
    if (m_reporting.passes(level))
        m_reporting.report(level, requestLine(message));
}

void Connection::logException(int level, const std::exception& e, std::string_view message)
{
    // The "{}. {}" form of logWithException, with the exception's text escaped: handlers' errors may quote
    // the request.
    if (m_reporting.passes(level))
        m_reporting.report(
            level, fmt::format("{}. {}", requestLine(message), utils::escapeForLog(e.what(), kExceptionLogBytes)));
}

void Connection::logErrorCode(int level, const boost::system::error_code& code, std::string_view message)
{
    if (m_reporting.passes(level))
        m_reporting.logErrorCodeFormatted(code, level, "{}", requestLine(message));
}

void Connection::traceRequest()
{
    if (!platform::isTraceEventEnabled(kRequestReadEvent))
        return;
    const auto orNull = [](const std::string& text) { return text.empty() ? std::string("NULL") : text; };
    platform::writeTraceEvent(kRequestReadEvent,
                              {orNull(m_request.method), orNull(m_request.uri), orNull(remoteAddress())});
}

}  // namespace web
