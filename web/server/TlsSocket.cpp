#include "web/server/TlsSocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/tls/OpenSslError.h"

namespace web
{

namespace
{

// The library's own socket BIO writes with write(2): a write to a peer that has gone raises SIGPIPE, whose
// default action ends the whole server. This one sends with MSG_NOSIGNAL, so a gone peer is an EPIPE that
// fails its own connection alone. It never closes the descriptor: the socket object owns it.
int descriptorOf(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool worthRetrying(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int socketWrite(BIO* bio, const char* data, int length)
{
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(descriptorOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && worthRetrying(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    const ssize_t got = ::recv(descriptorOf(bio), data, static_cast<std::size_t>(length), 0);
    if (got < 0 && worthRetrying(errno))
        BIO_set_retry_read(bio);
    else if (got == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    return static_cast<int>(got);
}

long socketControl(BIO* bio, int command, long, void* argument)
{
    switch (command)
    {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    case BIO_C_GET_FD:
        if (argument != nullptr)
            *static_cast<int*>(argument) = descriptorOf(bio);
        return descriptorOf(bio);
    default:
        return 0;
    }
}

int socketCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* makeSocketMethod()
{
    const int index = BIO_get_new_index();
    if (index == -1)
        return nullptr;
    BIO_METHOD* method = BIO_meth_new(index | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "socket without SIGPIPE");
    if (method == nullptr || BIO_meth_set_write(method, socketWrite) != 1 ||
        BIO_meth_set_read(method, socketRead) != 1 || BIO_meth_set_ctrl(method, socketControl) != 1 ||
        BIO_meth_set_create(method, socketCreate) != 1)
    {
        BIO_meth_free(method);
        return nullptr;
    }
    return method;
}

// Made once and kept for the process: every session's BIO refers to it.
BIO_METHOD* socketMethod()
{
    static BIO_METHOD* const method = makeSocketMethod();
    return method;
}

// A BIO on the descriptor, or null when the library cannot make one.
BIO* socketBio(int descriptor)
{
    BIO_METHOD* method = socketMethod();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio != nullptr)
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)));
    return bio;
}

}  // namespace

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
    BIO* bio = error ? nullptr : socketBio(static_cast<int>(m_socket.native_handle()));
    if (bio == nullptr)
    {
        ERR_clear_error();
        m_broken = true;
        return;
    }
    // The session owns the BIO from here and frees it with itself.
    SSL_set_bio(m_ssl.get(), bio, bio);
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
