#include "web/server/SslStream.h"

#include <string>

#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "common/reporting/IReporting.h"
#include "common/tls/CertificateText.h"

namespace web
{

SslStream::SslStream(boost::asio::io_context& ioContext, boost::asio::ssl::context& context, IReporting& reporting)
    : m_strand(boost::asio::make_strand(ioContext)), m_stream(m_strand, context.native_handle()), m_reporting(reporting)
{
}

void SslStream::start(boost::asio::mutable_buffer buffer, Completion completion)
{
    m_stream.async_handshake(
        [this, buffer, completion = std::move(completion)](const boost::system::error_code& error) {
            if (error)
            {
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

bool SslStream::writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                         std::size_t& bytes)
{
    // Before TLS 1.3 a peer may renegotiate, and a write could then have to read first: only the
    // asynchronous path can wait for that.
    if (!m_handshakeDone || m_stream.native_handle() == nullptr ||
        SSL_version(m_stream.native_handle()) < TLS1_3_VERSION)
        return false;
    // One record for the whole reply, held until the stream's end sends it with the close_notify behind it:
    // a reply in pieces (status line, each header, the body) made a record and a send of each, and an agent's
    // answered poll cost a dozen segments where one does.
    std::size_t total = 0;
    for (const boost::asio::const_buffer& buffer : buffers)
        total += buffer.size();
    if (total > TlsSocket::kMostHeldBytes)
        return false;
    std::string whole;
    whole.reserve(total);
    for (const boost::asio::const_buffer& buffer : buffers)
        whole.append(static_cast<const char*>(buffer.data()), buffer.size());
    m_stream.holdWrites();
    // Held, the write never waits for the socket; the shutdown's step does, should the socket be full.
    m_stream.writeNow(boost::asio::buffer(whole), error, bytes);
    return true;
}

bool SslStream::hasBufferedInput() const
{
    // Records taken from the socket and not yet read: a close_notify sent right after the request lands there.
    return m_handshakeDone && m_stream.hasBufferedInput();
}

void SslStream::shutdown()
{
    boost::system::error_code ignored;
    socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
}

void SslStream::finish(std::function<void()> done)
{
    if (!m_handshakeDone || m_stream.native_handle() == nullptr)
    {
        shutdown();
        done();
        return;
    }
    // `done` holds the connection, and with it this stream: it runs only once the shutdown's own completion
    // has, so that the stream never goes while the shutdown still uses it. A peer that never answers the
    // close_notify must not keep the socket: the timer closes it, and the shutdown then completes.
    struct Ending
    {
        explicit Ending(const Executor& strand) : timer(strand) {}
        boost::asio::steady_timer timer;
        std::function<void()> done;
        bool ended = false;
    };
    auto ending = std::make_shared<Ending>(m_strand);
    ending->done = std::move(done);
    ending->timer.expires_after(kCloseNotifyWait);
    ending->timer.async_wait([this, ending](const boost::system::error_code& error) {
        // After the end, this stream may be gone: only the shared state is read then.
        if (error || ending->ended)
            return;
        // Closed rather than cancelled: no later step of the shutdown can wait on the socket again.
        boost::system::error_code ignored;
        socket().close(ignored);
    });
    // Completes when the peer's close_notify or the end of its stream arrives, with an error, or cancelled.
    m_stream.async_shutdown([this, ending](const boost::system::error_code&) {
        ending->ended = true;
        ending->timer.cancel();
        shutdown();
        std::function<void()> finished = std::move(ending->done);
        finished();
    });
}

std::vector<std::string> SslStream::peerCertificateNames() const
{
    if (!m_handshakeDone)
        return {};
    SSL* ssl = m_stream.native_handle();
    if (ssl == nullptr)
        return {};
    // A listener that asks for no client certificate verifies nothing: only a verified one names anybody.
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr || (SSL_get_verify_mode(ssl) & SSL_VERIFY_PEER) == 0 ||
        SSL_get_verify_result(ssl) != X509_V_OK)
        return {};
    return cert::holderNames(certificate);
}

}  // namespace web
