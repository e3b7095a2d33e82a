#include "common/http/HttpsClientSession.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/system_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/http/HttpConnectionErrCategory.h"
#include "common/http/HttpError.h"
#include "common/http/HttpRequestBuilder.h"
#include "common/http/RequestHeader.h"
#include "common/http/TrustedCertificates.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslError.h"
#include "common/tls/Rfc2818Wrapper.h"

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

namespace http
{

namespace
{

bool sessionHostIsLiteral(const std::string& host)
{
    error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

// now + ticks on the system clock, saturating at its largest value. Read from the system clock itself, not
// from a time source: the asio timer that waits for it runs on that clock.
std::chrono::system_clock::time_point sessionDeadlineAfter(std::int64_t ticks)
{
    using Clock = std::chrono::system_clock;
    const auto now = Clock::now();
    const auto room = std::chrono::duration_cast<utils::Ticks>(Clock::time_point::max() - now).count();
    if (ticks >= room)
        return Clock::time_point::max();
    return now + std::chrono::duration_cast<Clock::duration>(utils::Ticks(std::max<std::int64_t>(ticks, 0)));
}

ssl::context makeClientContext()
{
    try
    {
        ssl::context context(ssl::context::tls_client);
        context.set_options(ssl::context::no_compression);
        SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
        return context;
    }
    catch (const boost::system::system_error& e)
    {
        throw boost::system::system_error(e.code(), "context");
    }
}

}  // namespace

struct ProxyRecord
{
    std::string address;
    std::uint16_t port = 0;
    std::string user;
    std::string password;
};

// The TCP side of the client: socket, deadline and proxy.
struct HttpClientConnection
{
    BufferedMessage<Response> proxyReply;
    IReporting& reporting;
    std::string host;
    std::uint16_t port;
    asio::io_context io;
    tcp::socket socket{io};
    asio::system_timer deadline{io};
    std::optional<ProxyRecord> proxy;
    bool directFallback = false;
    bool throughProxy = false;
    std::int64_t stepDeadline = HttpsClientSession::kDefaultStepDeadline;

    HttpClientConnection(IReporting& sink, std::string hostName, std::uint16_t portNumber)
        : reporting(sink), host(std::move(hostName)), port(portNumber)
    {
    }

    // Bounds the next step: when the time has passed, the socket is closed, which ends the pending
    // operation as aborted. Arming again replaces the previous wait.
    void armDeadline(std::optional<std::int64_t> duration = std::nullopt)
    {
        deadline.expires_at(sessionDeadlineAfter(duration.value_or(stepDeadline)));
        deadline.async_wait([this](const error_code& error) {
            if (error == asio::error::operation_aborted)
                return;
            // The timer's own clock: the expiry is compared exactly as the timer saw it.
            if (deadline.expiry() > std::chrono::system_clock::now())
                return;  // re-armed by a later step
            error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
        });
    }

    void cancelDeadline() { deadline.cancel(); }

    void run()
    {
        io.restart();
        io.run();
    }

    void resolveAndConnect(const std::string& name, std::uint16_t portNumber, error_code& result)
    {
        armDeadline();
        tcp::resolver resolver(io);
        error_code error;
        const auto endpoints = resolver.resolve(name, std::to_string(portNumber), error);
        if (error)
        {
            cancelDeadline();
            run();
            result = error;
            return;
        }
        if (endpoints.empty())
        {
            cancelDeadline();
            run();
            result = asio::error::not_found;
            return;
        }
        asio::async_connect(socket, endpoints, [this, &result](const error_code& error, const tcp::endpoint&) {
            cancelDeadline();
            result = error;
        });
        run();
    }

    void writeAll(std::string_view text, error_code& result)
    {
        armDeadline();
        asio::async_write(socket, asio::buffer(text.data(), text.size()),
                          [this, &result](const error_code& error, std::size_t) {
                              cancelDeadline();
                              result = error;
                          });
        run();
    }
};

// Reads from `stream` and feeds the bytes to `message` until it is complete (or, with stopAtHeaders,
// until the header block of a 2xx reply is complete) or the parser refuses them.
template <typename Stream>
class ReplyReader
{
public:
    ReplyReader(Stream& stream, HttpClientConnection& connection, Message& message, bool stopAtHeaders)
        : m_stream(stream), m_connection(connection), m_message(message), m_stopAtHeaders(stopAtHeaders)
    {
    }

    void run(error_code& result)
    {
        m_message.renew();
        m_parseResult = boost::system::errc::make_error_code(boost::system::errc::no_message_available);
        m_connection.armDeadline();
        readMore(result);
        m_connection.run();
        if (!result)
            result = m_parseResult;
    }

private:
    void readMore(error_code& result)
    {
        m_stream.async_read_some(asio::buffer(m_buffer), [this, &result](const error_code& error, std::size_t size) {
            if (size > 0 && feed(size))
            {
                m_connection.cancelDeadline();
                result = {};
                return;
            }
            if (error)
            {
                m_connection.cancelDeadline();
                result = error;
                return;
            }
            readMore(result);
        });
    }

    // True when the read is decided.
    bool feed(std::size_t size)
    {
        try
        {
            m_message.parse(m_buffer.data(), size);
        }
        catch (const TooLarge& e)
        {
            m_parseResult = makeErrorCode(e);
            return true;
        }
        catch (const Error&)
        {
            m_parseResult = boost::system::errc::make_error_code(boost::system::errc::bad_message);
            return true;
        }
        const int status = m_message.statusCode();
        if (m_message.isComplete() ||
            (m_stopAtHeaders && m_message.isHeaderComplete() && status >= 200 && status <= 299))
        {
            m_parseResult = {};
            return true;
        }
        return false;
    }

    Stream& m_stream;
    HttpClientConnection& m_connection;
    Message& m_message;
    bool m_stopAtHeaders;
    error_code m_parseResult;
    // On the heap: callers may run on threads with small stacks.
    std::vector<char> m_buffer = std::vector<char>(65'536);
};

struct HttpsClientSession::Impl
{
    HttpClientConnection connection;
    std::string certificatePath;
    ssl::context context;
    // Made when the connection starts: an SSL object copies the context's settings when it is created,
    // and callers adjust the context after construction.
    std::optional<ssl::stream<tcp::socket&>> stream;

    Impl(IReporting& reporting, std::string host, std::uint16_t port, std::string path)
        : connection(reporting, std::move(host), port), certificatePath(std::move(path)), context(makeClientContext())
    {
    }

    ssl::stream<tcp::socket&>& tlsStream()
    {
        if (!stream)
        {
            stream.emplace(connection.socket, context);
            const std::string& hostName = connection.host;
            if (!sessionHostIsLiteral(hostName) &&
                SSL_set_tlsext_host_name(stream->native_handle(), hostName.c_str()) != 1)
            {
                ERR_clear_error();
                reporting().error("Failed to set SNI in https client");
            }
        }
        return *stream;
    }

    IReporting& reporting() const { return connection.reporting; }
};

HttpsClientSession::HttpsClientSession(IReporting& reporting, std::string host, std::uint16_t port)
    : HttpsClientSession(reporting, std::move(host), port, std::string())
{
}

HttpsClientSession::HttpsClientSession(IReporting& reporting, std::string host, std::uint16_t port,
                                       std::string certificatePath)
    : m_impl(std::make_unique<Impl>(reporting, std::move(host), port, std::move(certificatePath)))
{
    setReplyLimits(ReplyLimits{});
    Impl& impl = *m_impl;
    IReporting& sink = impl.reporting();
    const std::string& hostName = impl.connection.host;

    impl.context.set_verify_mode(ssl::verify_peer);
    utils::setPeerVerification(impl.context, utils::Rfc2818Wrapper(sink, hostName, hostName));

    installTrustedCertificates(impl.context.native_handle(), impl.certificatePath, sink);
}

HttpsClientSession::~HttpsClientSession()
{
    // Queued handlers refer to members; let them finish first.
    try
    {
        m_impl->connection.run();
    }
    catch (...)
    {
    }
}

ssl_ctx_st* HttpsClientSession::nativeContext()
{
    return m_impl->context.native_handle();
}

const std::string& HttpsClientSession::host() const noexcept
{
    return m_impl->connection.host;
}

std::uint16_t HttpsClientSession::port() const noexcept
{
    return m_impl->connection.port;
}

void HttpsClientSession::setStepDeadline(utils::Ticks deadline)
{
    m_impl->connection.stepDeadline = deadline.count();
}

void HttpsClientSession::setReplyLimits(const ReplyLimits& limits)
{
    m_reply.setLimits(limits);
    m_impl->connection.proxyReply.setLimits(limits);
}

void HttpsClientSession::setProxyConfiguration(const ProxySettings& proxy)
{
    if (!proxy.enabled)
        return;
    HttpClientConnection& connection = m_impl->connection;
    connection.proxy = ProxyRecord{proxy.address, proxy.port, proxy.user, proxy.password};
    connection.directFallback = proxy.useDirectConnectionIfServerNotAvailable;
    if (proxy.address.empty() || proxy.port == 0)
        throw boost::system::system_error(makeErrorCode(EmptyProxyAddress), "setProxyConfiguration");
}

void HttpsClientSession::establishConnection(error_code& error)
{
    Impl& impl = *m_impl;
    HttpClientConnection& connection = impl.connection;
    error = {};

    bool connected = false;
    if (connection.proxy)
    {
        connection.resolveAndConnect(connection.proxy->address, connection.proxy->port, error);
        if (!error)
        {
            connection.throughProxy = true;
            connected = true;
        }
        else if (!connection.directFallback)
        {
            return;
        }
        else
        {
            error_code ignored;
            connection.socket.close(ignored);
        }
    }
    if (!connected)
    {
        connection.resolveAndConnect(connection.host, connection.port, error);
        if (error)
            return;
    }

    if (connection.throughProxy)
    {
        RequestHeader tunnel;
        tunnel.method = Method::Connect;
        tunnel.target = fmt::format("{}:{}", connection.host, connection.port);
        tunnel.versionMinor = 1;
        setHeader(tunnel.fields, "Host", tunnel.target);
        setHeader(tunnel.fields, "Proxy-Authorization",
                  basicCredentials(connection.proxy->user, connection.proxy->password));
        connection.writeAll(tunnel.toString(), error);
        if (error)
            return;

        ReplyReader<tcp::socket> reader(connection.socket, connection, connection.proxyReply, true);
        reader.run(error);
        if (error)
            return;
        if (connection.proxyReply.statusCode() != 200)
        {
            error = boost::system::errc::make_error_code(boost::system::errc::bad_message);
            return;
        }
    }

    connection.armDeadline();
    impl.tlsStream().async_handshake(ssl::stream_base::client, [&connection, &error](const error_code& result) {
        connection.cancelDeadline();
        error = result;
    });
    connection.run();
}

void HttpsClientSession::connect()
{
    error_code error;
    establishConnection(error);
    if (error && error != ssl::error::stream_truncated)
        throw boost::system::system_error(error, "connect");
}

void HttpsClientSession::sendRequest(Method method, std::string_view target, error_code& error,
                                     std::optional<std::string>& body)
{
    RequestHeader header;
    header.method = method;
    header.target.assign(target);
    header.versionMinor = 1;
    setHeader(header.fields, "Host", fmt::format("{}:{}", m_impl->connection.host, m_impl->connection.port));
    setHeader(header.fields, "Connection", "close");
    if (body)
        setHeader(header.fields, "Content-Length", std::to_string(body->size()));
    if (contentType == JsonContent)
        setHeader(header.fields, "Content-Type", "application/json");
    std::string text = header.toString();
    if (body)
        text += *body;
    writeRequest(text, error);
    body.reset();
}

void HttpsClientSession::sendRequest(Method method, std::string_view target, error_code& error)
{
    std::optional<std::string> noBody;
    sendRequest(method, target, error, noBody);
}

void HttpsClientSession::sendRequest(Method method, std::string_view target, std::optional<std::string>& body)
{
    error_code error;
    sendRequest(method, target, error, body);
    if (error && error != ssl::error::stream_truncated)
        throw boost::system::system_error(error, "sendRequest");
}

void HttpsClientSession::writeRequest(std::string_view text, error_code& error)
{
    HttpClientConnection& connection = m_impl->connection;
    error = {};
    connection.armDeadline();
    asio::async_write(m_impl->tlsStream(), asio::buffer(text.data(), text.size()),
                      [&connection, &error](const error_code& result, std::size_t) {
                          connection.cancelDeadline();
                          error = result;
                      });
    connection.run();
}

void HttpsClientSession::readReply(error_code& error)
{
    error = {};
    ReplyReader<ssl::stream<tcp::socket&>> reader(m_impl->tlsStream(), m_impl->connection, m_reply, false);
    reader.run(error);
}

BufferedMessage<Response>& HttpsClientSession::getReply()
{
    error_code error;
    readReply(error);
    if (error && error != ssl::error::stream_truncated)
        throw boost::system::system_error(error, "getReply");
    return m_reply;
}

BufferedMessage<Response>& HttpsClientSession::getReply(error_code& error)
{
    readReply(error);
    return m_reply;
}

void HttpsClientSession::close()
{
    HttpClientConnection& connection = m_impl->connection;
    if (!m_impl->stream)
        return;
    connection.armDeadline(kCloseDeadline);
    m_impl->stream->async_shutdown([&connection](const error_code& result) {
        connection.cancelDeadline();
        if (result == asio::error::operation_aborted)
            return;  // the deadline has closed the socket already
        error_code ignored;
        connection.socket.shutdown(tcp::socket::shutdown_both, ignored);
        connection.socket.close(ignored);
    });
    connection.run();
}

}  // namespace http
