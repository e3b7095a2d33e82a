/*
 * Puts a bare TCP socket behind the stream interface, so reads and writes reach it directly, with
 * no handshake or encryption between. What is not overridden here keeps the interface's own
 * behaviour.
 */
#pragma once

#include "web/server/IStreamProtocol.h"

namespace web
{

// The plain transport of an HTTP listener.
class TcpStream : public IStreamProtocol
{
public:
    explicit TcpStream(boost::asio::io_context& ioContext);

    void start(boost::asio::mutable_buffer buffer, Completion completion) override;
    void readSome(boost::asio::mutable_buffer buffer, Completion completion) override;
    void read(boost::asio::mutable_buffer buffer, Completion completion) override;
    void write(std::vector<boost::asio::const_buffer> buffers, Completion completion) override;
    bool writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                  std::size_t& bytes) override;
    void shutdown() override;
    boost::asio::ip::tcp::socket& socket() override { return m_socket; }
    const Executor& executor() const override { return m_strand; }
    bool isSecure() const noexcept override { return false; }

private:
    // Declared before the socket, which is built from it: members are initialised in this order.
    Executor m_strand;
    boost::asio::ip::tcp::socket m_socket;
};

}  // namespace web
