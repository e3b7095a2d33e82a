#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/error_code.hpp>

namespace web
{

// The transport under one connection: plain TCP or TLS. Every completion runs on the stream's strand, on
// the one socket thread whose context the stream was made on, so a connection's reads, its deadline and its
// write never overlap on the stream; nothing run there may block, as the handlers on the worker threads may.
class IStreamProtocol
{
public:
    using Completion = std::function<void(const boost::system::error_code&, std::size_t)>;
    using Executor = boost::asio::strand<boost::asio::io_context::executor_type>;

    virtual ~IStreamProtocol() = default;

    // Begins the connection (the TLS handshake first) and reads the first bytes into the buffer.
    virtual void start(boost::asio::mutable_buffer buffer, Completion completion) = 0;
    // Reads whatever arrives, at most the buffer's size.
    virtual void readSome(boost::asio::mutable_buffer buffer, Completion completion) = 0;
    // Reads until the buffer is full.
    virtual void read(boost::asio::mutable_buffer buffer, Completion completion) = 0;
    // Writes every buffer completely; the buffers must live until the completion runs.
    virtual void write(std::vector<boost::asio::const_buffer> buffers, Completion completion) = 0;
    // Writes a small reply at once, on the strand, without a trip through the I/O service: the socket of a
    // connection that has written nothing yet takes it whole. False: the stream cannot (it has no session
    // yet, or another operation holds it), and the caller writes asynchronously; true: it was written, or
    // failed as error says. would_block is no failure: the socket took the first `bytes` only, and the rest
    // goes next, with write. No read or write of the stream may be pending.
    virtual bool writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                          std::size_t& bytes)
    {
        (void)buffers;
        (void)error;
        (void)bytes;
        return false;
    }
    // Whether bytes of the peer already sit in the stream, read from the socket but not yet by the reader
    // (TLS records taken in with the request): a wait for the socket to become readable would not see them.
    virtual bool hasBufferedInput() const { return false; }
    // Shuts both directions of the TCP socket down; errors are ignored. A TLS stream sends no close message.
    virtual void shutdown() = 0;
    // Ends the stream after the last write: a TLS stream first tells the peer it closes (close_notify),
    // so that the peer may resume its session on its next connection, waiting a short while at most for
    // the peer's answer; then the socket is shut down and `done` runs, on the strand. Called on the strand.
    virtual void finish(std::function<void()> done)
    {
        shutdown();
        done();
    }
    virtual boost::asio::ip::tcp::socket& socket() = 0;

    // The strand every completion of the stream runs on.
    virtual const Executor& executor() const = 0;
    // Whether the stream carries TLS (only such a stream can be handed to a WebSocket route).
    virtual bool isSecure() const noexcept = 0;
    // Whether a reply can be written: a TLS stream whose handshake has not finished cannot carry one.
    // Asked on the strand only.
    virtual bool canReply() const noexcept { return true; }
    // The names of the client certificate the TLS handshake verified (cert::holderNames); empty on a
    // plain stream, before the handshake or without a verified certificate. Asked on the strand only.
    virtual std::vector<std::string> peerCertificateNames() const { return {}; }
    // Shuts the socket down and closes it, ending every pending operation: after the last write of a
    // connection, on its errors and when the listener stops. Called on the strand, or with no thread of the
    // listener running.
    void close();
    // Whether close has run; safe on any thread, unlike asking the socket.
    bool isClosed() const noexcept { return m_closed.load(); }

private:
    std::atomic<bool> m_closed{false};
};

// The peer's IP address without the port (dotted IPv4 or IPv6 text); "unknown" when it cannot be read.
std::string remoteAddressOf(boost::asio::ip::tcp::socket& socket);

}  // namespace web
