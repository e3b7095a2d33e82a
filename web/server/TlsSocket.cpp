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
//
// While the socket holds its writes, what the library writes (and flushes) stays in the output's buffer, and
// the step of the socket that held them sends it all with one send: a handshake's flight and the tickets
// behind it, or a reply and the close_notify behind it, then cost the peer one segment and us one call
// rather than one for each record.
TlsSocket::Output& outputOf(BIO* bio)
{
    return *static_cast<TlsSocket::Output*>(BIO_get_data(bio));
}

bool worthRetrying(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Sends what the output holds, as far as the socket takes it: 0 once all went, else errno of the send that
// stopped (EAGAIN when the socket is full).
int sendHeldBytes(TlsSocket::Output& output)
{
    while (!output.held.empty())
    {
        const ssize_t sent = ::send(output.descriptor, output.held.data(), output.held.size(), MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        output.held.erase(0, static_cast<std::size_t>(sent));
    }
    return 0;
}

int socketWrite(BIO* bio, const char* data, int length)
{
    BIO_clear_retry_flags(bio);
    TlsSocket::Output& output = outputOf(bio);
    if (output.holding && output.held.size() + static_cast<std::size_t>(length) <= TlsSocket::kMostHeldBytes)
    {
        output.held.append(data, static_cast<std::size_t>(length));
        return length;
    }
    // Bytes held earlier go first, so that the peer gets the records in the order they were made.
    if (const int error = sendHeldBytes(output); error != 0)
    {
        if (worthRetrying(error))
            BIO_set_retry_write(bio);
        errno = error;
        return -1;
    }
    const ssize_t sent = ::send(output.descriptor, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && worthRetrying(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    const ssize_t got = ::recv(outputOf(bio).descriptor, data, static_cast<std::size_t>(length), 0);
    if (got < 0 && worthRetrying(errno))
        BIO_set_retry_read(bio);
    else if (got == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    return static_cast<int>(got);
}

long socketControl(BIO* bio, int command, long, void* argument)
{
    TlsSocket::Output& output = outputOf(bio);
    switch (command)
    {
    case BIO_CTRL_FLUSH:
        // The library flushes after each flight and alert; held bytes wait for the end of the step.
        if (output.holding || output.held.empty())
            return 1;
        if (const int error = sendHeldBytes(output); error != 0)
        {
            BIO_clear_retry_flags(bio);
            if (worthRetrying(error))
                BIO_set_retry_write(bio);
            errno = error;
            return 0;
        }
        return 1;
    case BIO_CTRL_WPENDING:
        return static_cast<long>(output.held.size());
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    case BIO_C_GET_FD:
        if (argument != nullptr)
            *static_cast<int*>(argument) = output.descriptor;
        return output.descriptor;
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

// A BIO on the socket's output, or null when the library cannot make one.
BIO* socketBio(TlsSocket::Output& output)
{
    BIO_METHOD* method = socketMethod();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio != nullptr)
        BIO_set_data(bio, &output);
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
    // Each read takes whatever the socket holds, not a record's header and then its body: a client's second
    // flight and its request (three records in a segment), or its close_notify and end of stream, then cost
    // one call each instead of two a record. The buffer still goes once its bytes have been read.
    SSL_set_read_ahead(ssl, 1);
    SSL_set_accept_state(ssl);
    return ssl;
}

void TlsSocket::attachSocket()
{
    boost::system::error_code error;
    m_socket.non_blocking(true, error);
    // A session that cannot reach its socket fails its handshake at the first step.
    m_output->descriptor = static_cast<int>(m_socket.native_handle());
    BIO* bio = error ? nullptr : socketBio(*m_output);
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
    if (const Step held = sendHeld(); held.wait != Wait::None || held.error)
        return held;
    // The server's flight, and after the client's Finished the session tickets, leave in one send each.
    m_output->holding = true;
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl.get());
    const Step step = result == 1 ? Step{} : failed(result);
    return afterHeld(step);
}

TlsSocket::Step TlsSocket::sendHeld()
{
    m_output->holding = false;
    const int error = sendHeldBytes(*m_output);
    if (error == 0)
        return {};
    if (worthRetrying(error))
        return {Wait::Writable, {}, 0};
    m_broken = true;
    return {Wait::None, boost::system::error_code(error, boost::system::system_category()), 0};
}

TlsSocket::Step TlsSocket::afterHeld(const Step& step)
{
    const Step sent = sendHeld();
    // A failed step keeps its own error; one that went well waits until the socket has taken what it wrote.
    if (step.error || (sent.wait == Wait::None && !sent.error))
        return step;
    return sent;
}

void TlsSocket::holdWrites() noexcept
{
    m_output->holding = true;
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
    // What an earlier step left held goes first: until it has, the peer has nothing to answer.
    if (!m_socket.is_open())
        return {Wait::None, boost::asio::error::bad_descriptor, 0};
    if (const Step held = sendHeld(); held.wait != Wait::None || held.error)
        return held;
    return transferStep(buffer, SSL_read_ex);
}

TlsSocket::Step TlsSocket::writeStep(boost::asio::const_buffer buffer)
{
    // Held bytes need no step of their own here: the socket's BIO sends them ahead of the new record.
    return transferStep(buffer, SSL_write_ex);
}

TlsSocket::Step TlsSocket::shutdownStep()
{
    if (!m_socket.is_open() || m_broken)
        return {Wait::None, boost::asio::error::bad_descriptor, 0};
    // Our close_notify joins what the session holds (a reply written just before): one send carries both.
    m_output->holding = true;
    ERR_clear_error();
    int result = SSL_shutdown(m_ssl.get());
    // 0: our close_notify went; the second call waits for the peer's, once the socket has taken ours.
    if (result == 0)
    {
        if (const Step sent = sendHeld(); sent.wait != Wait::None || sent.error)
            return sent;
        ERR_clear_error();
        result = SSL_shutdown(m_ssl.get());
        return result == 1 ? Step{} : failed(result);
    }
    return afterHeld(result == 1 ? Step{} : failed(result));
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
