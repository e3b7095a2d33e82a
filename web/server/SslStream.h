#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/ssl/context.hpp>

#include "web/server/IStreamProtocol.h"
#include "web/server/TlsSocket.h"

class IReporting;

namespace web
{

// The TLS transport of an HTTPS listener. A WebSocket route takes the TLS stream over by move (the
// object is empty afterwards) and keeps using the strand.
class SslStream : public IStreamProtocol
{
public:
    using Stream = TlsSocket;

    SslStream(boost::asio::io_context& ioContext, boost::asio::ssl::context& context, IReporting& reporting);

    // The server side of the handshake, then the first read. A failed handshake reaches the completion
    // with zero bytes and is logged at Debug afterwards.
    void start(boost::asio::mutable_buffer buffer, Completion completion) override;
    void readSome(boost::asio::mutable_buffer buffer, Completion completion) override;
    void read(boost::asio::mutable_buffer buffer, Completion completion) override;
    void write(std::vector<boost::asio::const_buffer> buffers, Completion completion) override;
    bool writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                  std::size_t& bytes) override;
    bool hasBufferedInput() const override;
    void shutdown() override;
    void finish(std::function<void()> done) override;

    // How long the end of a stream waits for the peer's close_notify. A peer still sending a request body that
    // was answered early (a refused upload) reads nothing until the wait ends, so it stays short.
    static constexpr std::chrono::milliseconds kCloseNotifyWait{500};
    boost::asio::ip::tcp::socket& socket() override { return m_stream.next_layer(); }
    const Executor& executor() const override { return m_strand; }
    bool isSecure() const noexcept override { return true; }
    bool canReply() const noexcept override { return m_handshakeDone; }
    std::vector<std::string> peerCertificateNames() const override;

    Stream& stream() { return m_stream; }
    const Executor& strand() const { return m_strand; }

private:
    Executor m_strand;
    Stream m_stream;
    IReporting& m_reporting;
    bool m_handshakeDone = false;  // touched on the strand only
};

}  // namespace web
