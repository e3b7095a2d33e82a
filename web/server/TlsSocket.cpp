#include "web/server/TlsSocket.h"

#include <cerrno>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/tls/OpenSslError.h"

namespace web
{

TlsSocket::~TlsSocket() = default;

void TlsSocket::SessionFree::operator()(ssl_st* ssl) const noexcept
{
    SSL_free(ssl);
}

ssl_st* TlsSocket::newSession(ssl_ctx_st* context)
{
    SSL* ssl = SSL_new(context);
    if (ssl == nullptr)
        cert::throwOpenSslError("Cannot create a TLS session");
    // Partial writes let a write complete a record at a time, as a stream's write_some does; a retried write
    // may come from another copy of the same bytes.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    SSL_set_accept_state(ssl);
    return ssl;
}

void TlsSocket::attachSocket()
{
    boost::system::error_code error;
    m_socket.non_blocking(true, error);
    // A session that cannot reach its socket fails its handshake at the first step.
    if (error || SSL_set_fd(m_ssl.get(), static_cast<int>(m_socket.native_handle())) != 1)
    {
        ERR_clear_error();
        m_broken = true;
    }
}

TlsSocket::Step TlsSocket::handshakeStep()
{
    // Once the socket is closed its descriptor may already serve another connection: the library must
    // never touch it again.
    if (!m_socket.is_open() || m_broken)
        return {Wait::None, boost::asio::error::bad_descriptor, 0};
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl.get());
    if (result == 1)
        return {};
    return failed(result);
}

template <typename Buffer, typename Transfer>
TlsSocket::Step TlsSocket::transferStep(Buffer buffer, Transfer transfer)
{
    if (!m_socket.is_open())
        return {Wait::None, boost::asio::error::bad_descriptor, 0};
    if (buffer.size() == 0)
        return {};
    ERR_clear_error();
    std::size_t done = 0;
    const int result = transfer(m_ssl.get(), buffer.data(), buffer.size(), &done);
    if (result == 1)
        return {Wait::None, {}, done};
    return failed(result);
}

TlsSocket::Step TlsSocket::readStep(boost::asio::mutable_buffer buffer)
{
    return transferStep(buffer, SSL_read_ex);
}

TlsSocket::Step TlsSocket::writeStep(boost::asio::const_buffer buffer)
{
    return transferStep(buffer, SSL_write_ex);
}

TlsSocket::Step TlsSocket::shutdownStep()
{
    if (!m_socket.is_open() || m_broken)
        return {Wait::None, boost::asio::error::bad_descriptor, 0};
    ERR_clear_error();
    int result = SSL_shutdown(m_ssl.get());
    // 0: our close_notify went; the second call waits for the peer's.
    if (result == 0)
    {
        ERR_clear_error();
        result = SSL_shutdown(m_ssl.get());
    }
    if (result == 1)
        return {};
    return failed(result);
}

TlsSocket::Step TlsSocket::failed(int result)
{
    const int systemError = errno;
    const int reason = SSL_get_error(m_ssl.get(), result);
    switch (reason)
    {
    case SSL_ERROR_WANT_READ:
        return {Wait::Readable, {}, 0};
    case SSL_ERROR_WANT_WRITE:
        return {Wait::Writable, {}, 0};
    case SSL_ERROR_ZERO_RETURN:
        ERR_clear_error();
        return {Wait::None, boost::asio::error::eof, 0};
    default:
        break;
    }
    m_broken = true;
    const unsigned long earliest = ERR_get_error();
    ERR_clear_error();
    const bool endOfStream =
        ERR_GET_LIB(earliest) == ERR_LIB_SSL && ERR_GET_REASON(earliest) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
    if (earliest != 0 && !endOfStream)
        return {Wait::None,
                boost::system::error_code(static_cast<int>(earliest), boost::asio::error::get_ssl_category()), 0};
    if (earliest == 0 && reason == SSL_ERROR_SYSCALL && systemError != 0)
        return {Wait::None, boost::system::error_code(systemError, boost::system::system_category()), 0};
    // The peer ended the connection without its close_notify.
    return {Wait::None, boost::asio::ssl::error::stream_truncated, 0};
}

bool TlsSocket::writeNow(boost::asio::const_buffer buffer, boost::system::error_code& error, std::size_t& written)
{
    written = 0;
    while (written < buffer.size())
    {
        const Step step = writeStep(buffer + written);
        if (step.wait != Wait::None)
        {
            error = boost::asio::error::would_block;
            return false;
        }
        if (step.error)
        {
            error = step.error;
            return false;
        }
        written += step.bytes;
    }
    error = {};
    return true;
}

bool TlsSocket::hasBufferedInput() const noexcept
{
    return m_ssl && SSL_has_pending(m_ssl.get()) == 1;
}

void teardown(boost::beast::role_type role, TlsSocket& stream, boost::system::error_code& error)
{
    error = {};
    SSL* ssl = stream.native_handle();
    if (ssl != nullptr && stream.next_layer().is_open())
    {
        ERR_clear_error();
        if (SSL_shutdown(ssl) < 0)
            error = boost::asio::error::would_block;
        ERR_clear_error();
    }
    boost::system::error_code socketError;
    boost::beast::websocket::teardown(role, stream.next_layer(), error ? socketError : error);
}

}  // namespace web
