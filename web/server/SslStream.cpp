#include "web/server/SslStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "common/reporting/IReporting.h"
#include "common/tls/CertificateText.h"

namespace web
{

namespace
{

// A reply up to this size is copied into one block and sent as few records; a larger one is written piece
// by piece from the caller's buffers, which live until the write completes.
constexpr std::size_t kGatheredWriteBytes = 65536;

int sslLength(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

void SslStream::SslFree::operator()(SSL* ssl) const
{
    ::SSL_free(ssl);
}

SslStream::SslStream(boost::asio::io_context& ioContext, boost::asio::ssl::context& context, IReporting& reporting)
    : m_strand(boost::asio::make_strand(ioContext)),
      m_socket(m_strand),
      m_reporting(reporting),
      m_ssl(::SSL_new(context.native_handle()))
{
    if (!m_ssl)
        throw boost::system::system_error(
            boost::system::error_code(static_cast<int>(::ERR_get_error()), boost::asio::error::get_ssl_category()),
            "TLS session");
    // As the asio stream sets them: a write may end after part of its data, and a retried write may come from
    // a moved buffer; idle sessions give their record buffers back.
    ::SSL_set_mode(m_ssl.get(),
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
}

SslStream::~SslStream() = default;

boost::asio::ip::tcp::socket& SslStream::socket()
{
    return m_takenOver ? m_takenOver->next_layer() : m_socket;
}

boost::system::error_code SslStream::failureOf(int reason) const
{
    // Read at once: the error queue and errno belong to the call that just failed.
    const int number = errno;
    const unsigned long queued = ::ERR_get_error();
    ::ERR_clear_error();
    // The same codes as the asio stream gives: the peer's close_notify is the end of the stream, a connection
    // closed without one a truncated stream.
    if (reason == SSL_ERROR_ZERO_RETURN)
        return boost::asio::error::eof;
    if (reason == SSL_ERROR_SSL && ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return boost::asio::ssl::error::stream_truncated;
    if (reason == SSL_ERROR_SSL)
        return {static_cast<int>(queued), boost::asio::error::get_ssl_category()};
    if (reason == SSL_ERROR_SYSCALL)
    {
        if (queued != 0)
            return {static_cast<int>(queued), boost::asio::error::get_ssl_category()};
        if (number == 0)
            return boost::asio::ssl::error::stream_truncated;
        return {number, boost::system::system_category()};
    }
    return boost::asio::ssl::error::unexpected_result;
}

void SslStream::drive(Step step, Done done, bool first)
{
    const auto complete = [this, first](Done finished, const boost::system::error_code& error, int result) {
        // Never inside the call that started the operation: its caller may start the next one from the
        // completion, and a long body would otherwise nest one call a step.
        if (first)
            boost::asio::post(m_strand, [finished = std::move(finished), error, result] { finished(error, result); });
        else
            finished(error, result);
    };
    // A closed socket's number may already belong to another connection: the library must not touch it.
    if (!m_ssl || !m_socket.is_open())
    {
        complete(std::move(done), boost::asio::error::operation_aborted, 0);
        return;
    }
    ::ERR_clear_error();
    errno = 0;
    const int result = step();
    if (result > 0)
    {
        complete(std::move(done), {}, result);
        return;
    }
    const int reason = ::SSL_get_error(m_ssl.get(), result);
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
    {
        const auto wait = reason == SSL_ERROR_WANT_READ ? boost::asio::ip::tcp::socket::wait_read
                                                        : boost::asio::ip::tcp::socket::wait_write;
        m_socket.async_wait(wait,
                            boost::asio::bind_executor(m_strand, [this, step = std::move(step), done = std::move(done)](
                                                                     const boost::system::error_code& error) mutable {
                                if (error)
                                    done(error, 0);
                                else
                                    drive(std::move(step), std::move(done), false);
                            }));
        return;
    }
    complete(std::move(done), failureOf(reason), 0);
}

void SslStream::start(boost::asio::mutable_buffer buffer, Completion completion)
{
    // The socket is open from the accept on; the library reads and writes it without ever blocking.
    boost::system::error_code error;
    m_socket.non_blocking(true, error);
    if (!error && ::SSL_set_fd(m_ssl.get(), m_socket.native_handle()) != 1)
        error = boost::asio::ssl::error::unexpected_result;
    if (error)
    {
        boost::asio::post(m_strand, [completion = std::move(completion), error] { completion(error, 0); });
        return;
    }
    ::SSL_set_accept_state(m_ssl.get());
    drive([this] { return ::SSL_do_handshake(m_ssl.get()); },
          [this, buffer, completion = std::move(completion)](const boost::system::error_code& failure, int) {
              if (failure)
              {
                  // The completion holds the connection, which owns this stream.
                  const std::string peer = remoteAddressOf(socket());
                  completion(failure, 0);
                  m_reporting.debug("Handshake with remote {} failed. {}", peer, failure.message());
                  return;
              }
              m_handshakeDone = true;
              readSome(buffer, completion);
          },
          true);
}

void SslStream::readSome(boost::asio::mutable_buffer buffer, Completion completion)
{
    if (buffer.size() == 0)
    {
        boost::asio::post(m_strand, [completion = std::move(completion)] { completion({}, 0); });
        return;
    }
    drive([this, buffer] { return ::SSL_read(m_ssl.get(), buffer.data(), sslLength(buffer.size())); },
          [completion = std::move(completion)](const boost::system::error_code& error, int bytes) {
              completion(error, error ? 0 : static_cast<std::size_t>(bytes));
          },
          true);
}

void SslStream::read(boost::asio::mutable_buffer buffer, Completion completion)
{
    readAll(buffer, 0, std::move(completion));
}

void SslStream::readAll(boost::asio::mutable_buffer buffer, std::size_t received, Completion completion)
{
    if (received == buffer.size())
    {
        boost::asio::post(m_strand, [completion = std::move(completion), received] { completion({}, received); });
        return;
    }
    readSome(buffer + received, [this, buffer, received, completion = std::move(completion)](
                                    const boost::system::error_code& error, std::size_t bytes) mutable {
        const std::size_t total = received + bytes;
        if (error || total == buffer.size())
            completion(error, total);
        else
            readAll(buffer, total, std::move(completion));
    });
}

void SslStream::write(std::vector<boost::asio::const_buffer> buffers, Completion completion)
{
    std::size_t total = 0;
    for (const auto& piece : buffers)
        total += piece.size();
    m_writePieces.clear();
    if (total <= kGatheredWriteBytes)
    {
        m_writeBlock.resize(total);
        std::size_t at = 0;
        for (const auto& piece : buffers)
        {
            if (piece.size() > 0)
                std::memcpy(m_writeBlock.data() + at, piece.data(), piece.size());
            at += piece.size();
        }
        if (total > 0)
            m_writePieces.emplace_back(m_writeBlock.data(), total);
    }
    else
    {
        for (const auto& piece : buffers)
            if (piece.size() > 0)
                m_writePieces.push_back(piece);
    }
    writeAll(0, 0, std::move(completion));
}

void SslStream::writeAll(std::size_t piece, std::size_t written, Completion completion)
{
    if (piece == m_writePieces.size())
    {
        std::vector<unsigned char>().swap(m_writeBlock);
        m_writePieces.clear();
        boost::asio::post(m_strand, [completion = std::move(completion), written] { completion({}, written); });
        return;
    }
    const boost::asio::const_buffer data = m_writePieces[piece];
    // A retried write must offer the same bytes again: the step always starts where the last one ended.
    std::size_t offset = written;
    for (std::size_t i = 0; i < piece; ++i)
        offset -= m_writePieces[i].size();
    drive(
        [this, data, offset] {
            return ::SSL_write(m_ssl.get(), static_cast<const char*>(data.data()) + offset,
                               sslLength(data.size() - offset));
        },
        [this, piece, written, offset, size = data.size(),
         completion = std::move(completion)](const boost::system::error_code& error, int bytes) mutable {
            const std::size_t total = written + (error ? 0 : static_cast<std::size_t>(bytes));
            if (error)
            {
                std::vector<unsigned char>().swap(m_writeBlock);
                m_writePieces.clear();
                completion(error, total);
                return;
            }
            writeAll(offset + static_cast<std::size_t>(bytes) == size ? piece + 1 : piece, total,
                     std::move(completion));
        },
        true);
}

bool SslStream::writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                         std::size_t& bytes)
{
    // Before TLS 1.3 a peer may renegotiate, and a write could then have to read first: only the
    // asynchronous path can wait for that.
    if (!m_handshakeDone || !m_ssl || !m_socket.is_open() || ::SSL_version(m_ssl.get()) < TLS1_3_VERSION)
        return false;
    std::vector<unsigned char> block;
    for (const auto& piece : buffers)
    {
        const auto* begin = static_cast<const unsigned char*>(piece.data());
        block.insert(block.end(), begin, begin + piece.size());
    }
    // The socket is non-blocking: a full one answers would_block instead of blocking the thread.
    bytes = 0;
    error = {};
    while (bytes < block.size())
    {
        ::ERR_clear_error();
        errno = 0;
        const int result = ::SSL_write(m_ssl.get(), block.data() + bytes, sslLength(block.size() - bytes));
        if (result > 0)
        {
            bytes += static_cast<std::size_t>(result);
            continue;
        }
        const int reason = ::SSL_get_error(m_ssl.get(), result);
        error = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE
                    ? boost::system::error_code(boost::asio::error::would_block)
                    : failureOf(reason);
        break;
    }
    return true;
}

bool SslStream::hasBufferedInput() const
{
    if (!m_handshakeDone || !m_ssl)
        return false;
    // Records the library has taken from the socket and the reader not yet: a close_notify sent right after
    // the request lands there. It reads a record at a time, so nothing else waits outside the socket.
    return ::SSL_has_pending(m_ssl.get()) == 1;
}

void SslStream::shutdown()
{
    boost::system::error_code ignored;
    socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
}

void SslStream::finish(std::function<void()> done)
{
    if (!m_handshakeDone || !m_ssl)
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
    // The first call sends the close_notify; the next ones wait for the peer's, dropping what comes before it.
    drive(
        [this] {
            const int result = ::SSL_shutdown(m_ssl.get());
            return result == 0 ? ::SSL_shutdown(m_ssl.get()) : result;
        },
        [this, ending](const boost::system::error_code&, int) {
            ending->ended = true;
            ending->timer.cancel();
            shutdown();
            std::function<void()> finished = std::move(ending->done);
            finished();
        },
        true);
}

std::vector<std::string> SslStream::peerCertificateNames() const
{
    if (!m_handshakeDone || !m_ssl)
        return {};
    SSL* ssl = m_ssl.get();
    // A listener that asks for no client certificate verifies nothing: only a verified one names anybody.
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr || (SSL_get_verify_mode(ssl) & SSL_VERIFY_PEER) == 0 ||
        SSL_get_verify_result(ssl) != X509_V_OK)
        return {};
    return cert::holderNames(certificate);
}

SslStream::Stream& SslStream::stream()
{
    if (!m_takenOver)
    {
        // The asio stream puts its own pipes between the session and the socket; the session keeps its state,
        // records it has read and not delivered included. It waits on the socket as a blocking one would.
        boost::system::error_code ignored;
        m_socket.non_blocking(false, ignored);
        m_takenOver = std::make_unique<Stream>(std::move(m_socket), m_ssl.release());
    }
    return *m_takenOver;
}

}  // namespace web
