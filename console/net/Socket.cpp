#include "console/net/Socket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include "console/net/BoundedStep.h"

namespace utils
{

struct Socket::State
{
    State(std::string host, std::uint16_t port, std::int64_t timeout)
        : host(std::move(host)), port(port), limit(socket_steps::stepLimit(timeout))
    {
    }

    std::string host;
    std::uint16_t port;
    std::chrono::nanoseconds limit;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket{io};
};

Socket::Socket(std::string host, std::uint16_t port, std::int64_t timeout)
    : m_state(std::make_unique<State>(std::move(host), port, timeout))
{
}

Socket::~Socket()
{
    boost::system::error_code ignored;
    m_state->socket.close(ignored);
}

std::error_code Socket::connect()
{
    return socket_steps::connectTcp(m_state->io, m_state->socket, m_state->host, m_state->port, m_state->limit);
}

std::error_code Socket::write(const std::string& data)
{
    return socket_steps::runBoundedStep(m_state->io, m_state->socket, m_state->limit, [&](auto handler) {
        boost::asio::async_write(m_state->socket, boost::asio::buffer(data), std::move(handler));
    });
}

}  // namespace utils
