#include "console/net/SslSocket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "console/net/BoundedStep.h"

namespace utils
{

struct SslSocket::State
{
    State(std::string host, std::uint16_t port, boost::asio::ssl::context& context, std::int64_t timeout)
        : host(std::move(host)), port(port), limit(socket_steps::stepLimit(timeout)), stream(io, context)
    {
    }

    boost::asio::ip::tcp::socket& socket() { return stream.next_layer(); }

    std::string host;
    std::uint16_t port;
    std::chrono::nanoseconds limit;
    boost::asio::io_context io;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream;
    bool established = false;
};

namespace
{

bool isAddressLiteral(const std::string& host)
{
    boost::system::error_code code;
    boost::asio::ip::make_address(host, code);
    return !code;
}

}  // namespace

SslSocket::SslSocket(std::string host, std::uint16_t port, boost::asio::ssl::context& context, std::int64_t timeout)
    : m_state(std::make_unique<State>(std::move(host), port, context, timeout))
{
}

SslSocket::~SslSocket()
{
    State& state = *m_state;
    if (state.established)
    {
        // Our close alert, then the peer's; a peer that just closes (end of file) counts as a clean close.
        socket_steps::runBoundedStep(state.io, state.socket(), state.limit,
                                     [&](auto handler) { state.stream.async_shutdown(std::move(handler)); });
    }
    boost::system::error_code ignored;
    state.socket().close(ignored);
}

std::error_code SslSocket::connect()
{
    State& state = *m_state;
    if (const auto code = socket_steps::connectTcp(state.io, state.socket(), state.host, state.port, state.limit))
        return code;

    if (!isAddressLiteral(state.host) && SSL_set_tlsext_host_name(state.stream.native_handle(), state.host.c_str()) != 1)
        return std::make_error_code(std::errc::invalid_argument);

    // OpenSSL's handshake cannot be cancelled in the middle: at the limit the socket under it is closed.
    boost::asio::steady_timer timer(state.io);
    timer.expires_after(state.limit);
    bool finished = false;
    boost::system::error_code result;
    timer.async_wait([&](const boost::system::error_code& code) {
        if (code || finished)
            return;
        boost::system::error_code ignored;
        state.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        state.socket().close(ignored);
    });
    state.stream.async_handshake(boost::asio::ssl::stream_base::client, [&](const boost::system::error_code& code) {
        finished = true;
        timer.cancel();
        result = code == boost::asio::error::operation_aborted ? boost::system::error_code(boost::asio::error::timed_out)
                                                               : code;
    });
    state.io.restart();
    state.io.run();
    state.established = !result;
    return result;
}

std::error_code SslSocket::write(const std::string& data)
{
    State& state = *m_state;
    return socket_steps::runBoundedStep(state.io, state.socket(), state.limit, [&](auto handler) {
        boost::asio::async_write(state.stream, boost::asio::buffer(data), std::move(handler));
    });
}

}  // namespace utils
