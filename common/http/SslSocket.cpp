#include "common/http/SslSocket.h"

#include <algorithm>
#include <limits>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/system_timer.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/http/BlockingSteps.h"
#include "common/http/HttpRequestBuilder.h"
#include "common/tls/Rfc2818Wrapper.h"
#include "common/utils/Ticks.h"

namespace utils
{

using blocking::error_code;
using blocking::tcp;
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

namespace
{

// How long destruction waits for the peer's closing alert.
constexpr std::int64_t kCloseWait = 5'000'000;

// Read from the system clock itself, not from a time source: the asio timer that waits for the deadline
// runs on that clock.
std::chrono::system_clock::time_point socketDeadline(std::int64_t ticks)
{
    using Clock = std::chrono::system_clock;
    const auto now = Clock::now();
    if (ticks <= 0)
    {
        const auto room = std::chrono::duration_cast<Ticks>(now - Clock::time_point::min()).count();
        return -ticks >= room ? Clock::time_point::min()
                              : now - std::chrono::duration_cast<Clock::duration>(Ticks(-ticks));
    }
    const auto room = std::chrono::duration_cast<Ticks>(Clock::time_point::max() - now).count();
    return ticks >= room ? Clock::time_point::max() : now + std::chrono::duration_cast<Clock::duration>(Ticks(ticks));
}

bool sslHostIsLiteral(const std::string& host)
{
    error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

}  // namespace

struct SslSocket::Impl
{
    asio::io_context io;
    ssl::stream<tcp::socket> stream;
    asio::system_timer timer{io};
    bool handshakeDone = false;

    explicit Impl(ssl::context& context) : stream(io, context) {}

    tcp::socket& socket() { return stream.next_layer(); }

    // On expiry the TCP socket is shut down and closed, which ends the pending operation as aborted.
    void armTimer(std::int64_t timeout)
    {
        timer.expires_at(socketDeadline(timeout));
        timer.async_wait([this](const error_code& error) {
            // The timer's own clock: the expiry is compared exactly as the timer saw it.
            if (error == asio::error::operation_aborted || timer.expiry() > std::chrono::system_clock::now())
                return;
            error_code ignored;
            socket().shutdown(tcp::socket::shutdown_both, ignored);
            socket().close(ignored);
        });
    }

    void run()
    {
        io.restart();
        io.run();
    }

    template <typename Start>
    std::size_t timedRead(std::int64_t timeout, error_code& error, Start start)
    {
        std::size_t count = 0;
        armTimer(timeout);
        start([this, &count, &error](const error_code& result, std::size_t size) {
            if (result == asio::error::operation_aborted)
            {
                error = asio::error::timed_out;
                count = 0;
                return;
            }
            timer.cancel();
            error = result;
            count = size;
        });
        run();
        return count;
    }
};

SslSocket::SslSocket(std::string host, std::uint16_t port, ssl::context& context, std::int64_t timeout)
    : ISocketWrapper(std::move(host), port, timeout), m_impl(std::make_unique<Impl>(context))
{
}

SslSocket::~SslSocket()
{
    Impl& impl = *m_impl;
    if (impl.handshakeDone && impl.socket().is_open())
    {
        // Closing alert both ways, bounded; a peer that just closes counts as a clean end.
        blocking::boundedStep(impl.io, impl.socket(), kCloseWait, [&](auto complete) {
            impl.stream.async_shutdown([complete](const error_code& e) { complete(e); });
        });
    }
    error_code ignored;
    impl.socket().close(ignored);
    impl.timer.cancel();
    impl.run();
}

void SslSocket::setPeerVerification(const Rfc2818Wrapper& verification)
{
    m_impl->stream.set_verify_mode(ssl::verify_peer);
    m_impl->stream.set_verify_callback([verification](bool preverified, ssl::verify_context& context) {
        return verification.verifyCertificate(preverified, context.native_handle());
    });
}

error_code SslSocket::connect()
{
    Impl& impl = *m_impl;
    const bool proxyEnabled = m_proxy && m_proxy->enabled;
    error_code error;
    if (proxyEnabled)
    {
        error = blocking::tcpConnect(impl.io, impl.socket(), m_proxy->address, m_proxy->port, m_timeout);
        if (!error || !m_proxy->useDirectConnectionIfServerNotAvailable)
        {
            m_viaProxy = true;
            if (error)
                return error;
        }
        else
        {
            error_code ignored;
            impl.socket().close(ignored);
            m_viaProxy = false;
            error = blocking::tcpConnect(impl.io, impl.socket(), m_host, m_port, m_timeout);
        }
    }
    else
    {
        m_viaProxy = false;
        error = blocking::tcpConnect(impl.io, impl.socket(), m_host, m_port, m_timeout);
    }
    if (error)
        return error;

    if (proxyEnabled && m_viaProxy)
    {
        http::HttpRequestParameters tunnel;
        tunnel.host = m_host;
        tunnel.port = m_port;
        tunnel.proxy = *m_proxy;
        const std::string request =
            http::buildHttpRequest(tunnel, http::MethodConnect | http::ProxyAuthorization | http::Http11);
        error = blocking::writeAll(impl.io, impl.socket(), impl.socket(), request, m_timeout);
        if (error)
            return error;
        std::string answer;
        error = blocking::readHttpResponse(impl.io, impl.socket(), impl.socket(), answer, m_timeout, m_replyLimits);
        if (error)
            return error;
        http::Response reply;
        try
        {
            reply.parse(answer);
        }
        catch (const http::Error&)
        {
            return boost::system::errc::make_error_code(boost::system::errc::bad_message);
        }
        if (!reply.isHeaderComplete() || reply.statusCode() != 200)
            return boost::system::errc::make_error_code(boost::system::errc::bad_message);
    }

    if (!sslHostIsLiteral(m_host) && SSL_set_tlsext_host_name(impl.stream.native_handle(), m_host.c_str()) != 1)
    {
        ERR_clear_error();
        return asio::error::invalid_argument;
    }

    impl.armTimer(m_timeout);
    impl.stream.async_handshake(ssl::stream_base::client, [&impl, &error](const error_code& result) {
        impl.timer.cancel();
        error = result == asio::error::operation_aborted ? error_code(asio::error::timed_out) : result;
    });
    impl.run();
    impl.handshakeDone = !error;
    return error;
}

error_code SslSocket::readResponse(std::string& response)
{
    return blocking::readHttpResponse(m_impl->io, m_impl->socket(), m_impl->stream, response, m_timeout, m_replyLimits);
}

error_code SslSocket::write(const std::string& data)
{
    return blocking::writeAll(m_impl->io, m_impl->socket(), m_impl->stream, data, m_timeout);
}

std::size_t SslSocket::readUntil(std::string& buffer, std::string_view delimiter, std::int64_t timeout,
                                 error_code& error, std::size_t maxSize)
{
    Impl& impl = *m_impl;
    const std::string wanted(delimiter);
    return impl.timedRead(timeout, error, [&](auto complete) {
        asio::async_read_until(impl.stream, asio::dynamic_buffer(buffer, maxSize), wanted, complete);
    });
}

std::size_t SslSocket::readAll(std::string& buffer, std::int64_t timeout, error_code& error, std::size_t maxSize)
{
    Impl& impl = *m_impl;
    return impl.timedRead(timeout, error, [&](auto complete) {
        asio::async_read(impl.stream, asio::dynamic_buffer(buffer, maxSize), asio::transfer_all(), complete);
    });
}

}  // namespace utils
