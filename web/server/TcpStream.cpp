/*
 * Moves plain bytes over one TCP socket built on its own strand, where completions run by default.
 * With no handshake to wait for, start is simply the first read.
 */
#include "web/server/TcpStream.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace web
{

TcpStream::TcpStream(boost::asio::io_context& ioContext)
    : m_strand(boost::asio::make_strand(ioContext)), m_socket(m_strand)
{
}

void TcpStream::start(boost::asio::mutable_buffer buffer, Completion completion)
{
    readSome(buffer, std::move(completion));
}

void TcpStream::readSome(boost::asio::mutable_buffer buffer, Completion completion)
{
    m_socket.async_read_some(buffer, std::move(completion));
}

void TcpStream::read(boost::asio::mutable_buffer buffer, Completion completion)
{
    // transfer_all reads in steps of at most 65536 bytes.
    boost::asio::async_read(m_socket, buffer, boost::asio::transfer_all(), std::move(completion));
}

void TcpStream::write(std::vector<boost::asio::const_buffer> buffers, Completion completion)
{
    boost::asio::async_write(m_socket, std::move(buffers), std::move(completion));
}

bool TcpStream::writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                         std::size_t& bytes)
{
    // Never blocks the thread: a full socket answers would_block instead.
    m_socket.non_blocking(true, error);
    if (error)
        return false;
    // The caller must look at error even when the answer is true: a full socket leaves would_block
    // there, and in bytes the part already taken.
    bytes = boost::asio::write(m_socket, buffers, error);
    boost::system::error_code ignored;
    // A separate error code keeps the write's own result in error.
    m_socket.non_blocking(false, ignored);
    return true;
}

void TcpStream::shutdown()
{
    boost::system::error_code ignored;
    m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
}

}  // namespace web
