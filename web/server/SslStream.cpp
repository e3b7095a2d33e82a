#include "web/server/SslStream.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "common/reporting/IReporting.h"

SslStream::SslStream(boost::asio::io_context& ioContext, boost::asio::ssl::context& context, IReporting& reporting)
    : m_strand(boost::asio::make_strand(ioContext)), m_stream(m_strand, context), m_reporting(reporting)
{
}

void SslStream::start(boost::asio::mutable_buffer buffer, Completion completion)
{
    m_stream.async_handshake(boost::asio::ssl::stream_base::server,
                             [this, buffer, completion = std::move(completion)](const boost::system::error_code& error) {
                                 if (error) {
                                     // The completion holds the connection, which owns this stream.
                                     const std::string peer = remoteAddressOf(socket());
                                     completion(error, 0);
                                     m_reporting.debug("Handshake with remote {} failed. {}", peer, error.message());
                                     return;
                                 }
                                 m_handshakeDone = true;
                                 readSome(buffer, completion);
                             });
}

void SslStream::readSome(boost::asio::mutable_buffer buffer, Completion completion)
{
    m_stream.async_read_some(buffer, std::move(completion));
}

void SslStream::read(boost::asio::mutable_buffer buffer, Completion completion)
{
    boost::asio::async_read(m_stream, buffer, boost::asio::transfer_all(), std::move(completion));
}

void SslStream::write(std::vector<boost::asio::const_buffer> buffers, Completion completion)
{
    boost::asio::async_write(m_stream, std::move(buffers), std::move(completion));
}

void SslStream::shutdown()
{
    boost::system::error_code ignored;
    socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
}
