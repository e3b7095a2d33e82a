#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "web/server/IStreamProtocol.h"

class IReporting;

namespace web
{

// The TLS transport of an HTTPS listener. The TLS library works on the socket itself (non-blocking, waiting
// for readiness on the strand) rather than through the asio stream's memory pipes: those hold some 68 KiB a
// connection for its whole life, while the library's own record buffers go back to the allocator between
// records, so a connection whose request waits (an agent's status poll) holds only the session's state. A
// WebSocket route takes the TLS session over as an asio stream (stream(); the object is empty afterwards)
// and keeps using the strand.
class SslStream : public IStreamProtocol
{
public:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    SslStream(boost::asio::io_context& ioContext, boost::asio::ssl::context& context, IReporting& reporting);
    ~SslStream() override;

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
    boost::asio::ip::tcp::socket& socket() override;
    const Executor& executor() const override { return m_strand; }
    bool isSecure() const noexcept override { return true; }
    bool canReply() const noexcept override { return m_handshakeDone; }
    std::vector<std::string> peerCertificateNames() const override;

    // The session as an asio stream over the socket, for a WebSocket route to move away: made on the first
    // call, after which this object no longer reads or writes. Called on the strand, with no operation pending.
    Stream& stream();
    const Executor& strand() const { return m_strand; }

private:
    // One call into the TLS library: > 0 done (the bytes for a read or write), otherwise its failure.
    using Step = std::function<int()>;
    using Done = std::function<void(const boost::system::error_code&, int)>;

    // Runs the step until it succeeds or fails, waiting for the socket whenever the library asks to; the
    // completion never runs inside the call.
    void drive(Step step, Done done, bool first);
    void readAll(boost::asio::mutable_buffer buffer, std::size_t received, Completion completion);
    void writeAll(std::size_t piece, std::size_t written, Completion completion);
    boost::system::error_code failureOf(int result) const;

    Executor m_strand;
    boost::asio::ip::tcp::socket m_socket;
    IReporting& m_reporting;
    struct SslFree
    {
        void operator()(SSL* ssl) const;
    };
    std::unique_ptr<SSL, SslFree> m_ssl;
    // What the pending write sends: a small reply's pieces copied into one block (a record each would cost
    // more than the copy), or a large one's own pieces.
    std::vector<unsigned char> m_writeBlock;
    std::vector<boost::asio::const_buffer> m_writePieces;
    std::unique_ptr<Stream> m_takenOver;
    bool m_handshakeDone = false;  // touched on the strand only
};

}  // namespace web
