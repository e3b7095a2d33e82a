#include "common/http/Socket.h"

#include "common/http/BlockingSteps.h"

namespace utils
{

using blocking::error_code;
using blocking::tcp;

struct Socket::Impl
{
    boost::asio::io_context io;
    tcp::socket socket{io};
};

Socket::Socket(std::string host, std::uint16_t port, std::int64_t timeout)
    : ISocketWrapper(std::move(host), port, timeout), m_impl(std::make_unique<Impl>())
{
}

Socket::~Socket()
{
    error_code ignored;
    m_impl->socket.close(ignored);
}

error_code Socket::connect()
{
    if (m_proxy && m_proxy->enabled)
    {
        const error_code error =
            blocking::tcpConnect(m_impl->io, m_impl->socket, m_proxy->address, m_proxy->port, m_timeout);
        if (!error || !m_proxy->useDirectConnectionIfServerNotAvailable)
        {
            m_viaProxy = true;
            return error;
        }
        error_code ignored;
        m_impl->socket.close(ignored);
    }
    m_viaProxy = false;
    return blocking::tcpConnect(m_impl->io, m_impl->socket, m_host, m_port, m_timeout);
}

error_code Socket::readResponse(std::string& response)
{
    return blocking::readHttpResponse(m_impl->io, m_impl->socket, m_impl->socket, response, m_timeout, m_replyLimits);
}

error_code Socket::write(const std::string& data)
{
    return blocking::writeAll(m_impl->io, m_impl->socket, m_impl->socket, data, m_timeout);
}

}  // namespace utils
