/*
 * Listens on a loopback port and, on a thread of its own, takes clients one at a time, reads a
 * request and then writes the prefix and the repeated filler until the cap, a failed write or the
 * destructor stops it. The constructor does all the setup and starts the thread last. The thread
 * hands its results to the test through two atomics, the bytes sent and the number of ended
 * connections.
 */
#include "support/FloodingPeer.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <stdexcept>

#include "support/Eventually.h"
#include "support/LocalTlsFiles.h"

namespace vqtest
{

struct FloodingPeer::Tls
{
    SSL_CTX* context = nullptr;
    // Also runs when the constructor throws over a bad certificate, as m_tls is a finished member
    // by then.
    ~Tls()
    {
        if (context != nullptr)
            SSL_CTX_free(context);
    }
};

namespace
{

// One connection's stream, plain or TLS, over a socket whose reads and writes give up after a while, so a
// client that neither reads nor closes cannot hold the peer.
class Stream
{
public:
    Stream(int fd, SSL_CTX* context) : m_fd(fd)
    {
        // Ten seconds for each socket call, set before SSL_accept so that a client that stays
        // silent in the handshake is given up too.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const int sendBuffer = 16 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        if (context != nullptr)
        {
            m_ssl = SSL_new(context);
            SSL_set_fd(m_ssl, fd);
            m_ok = SSL_accept(m_ssl) == 1;
        }
    }
    ~Stream()
    {
        if (m_ssl != nullptr)
            SSL_free(m_ssl);
        // The OpenSSL error queue belongs to the thread, so errors of this connection would
        // otherwise be seen by the next. SSL_set_fd does not hand over the descriptor, hence the
        // close.
        ERR_clear_error();
        ::close(m_fd);
    }

    bool ok() const { return m_ok; }

    long read(char* data, std::size_t size)
    {
        if (m_ssl != nullptr)
            return SSL_read(m_ssl, data, static_cast<int>(size));
        return ::recv(m_fd, data, size, 0);
    }
    long write(const char* data, std::size_t size)
    {
        if (m_ssl != nullptr)
            return SSL_write(m_ssl, data, static_cast<int>(size));
        // The flag covers plain sends; SSL_write has no such flag and relies on the signal mask
        // that serve sets.
        return ::send(m_fd, data, size, MSG_NOSIGNAL);
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_ok = true;
};

// The request's head and, when it announces one, its body: the client has finished writing before the
// flood starts.
void readRequest(Stream& stream)
{
    std::string data;
    char buffer[16384];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
    {
        const long n = stream.read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: ", "CONTENT-LENGTH: "})
        if (const auto at = data.find(name); at != std::string::npos && at < headEnd)
            length = std::stoul(data.substr(at + std::char_traits<char>::length(name)));
    // Body bytes that came with the head count too: a head of 100 bytes before its blank line and
    // a length of 20 need 124 bytes in all.
    while (data.size() < headEnd + 4 + length)
    {
        const long n = stream.read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

FloodingPeer::FloodingPeer(std::string prefix, std::string filler, const LocalTlsFiles* tls, std::size_t cap)
    : m_prefix(std::move(prefix)), m_filler(std::move(filler)), m_cap(cap)
{
    // With an empty filler serveOne would have zero bytes to write after the prefix, and the flood
    // would stop there.
    if (m_filler.empty())
        throw std::invalid_argument("the filler must not be empty");
    if (tls != nullptr)
    {
        m_tls = std::make_unique<Tls>();
        m_tls->context = SSL_CTX_new(TLS_server_method());
        if (m_tls->context == nullptr ||
            SSL_CTX_use_certificate_chain_file(m_tls->context, tls->certificate().c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tls->context, tls->key().c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the flooding peer cannot load its certificate");
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the flooding peer cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FloodingPeer::~FloodingPeer()
{
    // The flag comes first, so that a flood under way stops before its next write; the shutdown
    // then wakes a thread waiting in accept4, and the join waits for serveOne to end.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    m_thread.join();
}

std::size_t FloodingPeer::sentOnLastConnection() const
{
    eventually([this] { return m_ended.load() > 0; });
    return m_lastSent.load();
}

void FloodingPeer::serve()
{
    // Writing to a client that has gone must fail with EPIPE here, not end the test process: the signal
    // of this thread's writes stays blocked.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!m_stopping)
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        serveOne(client);
    }
}

void FloodingPeer::serveOne(int client)
{
    std::size_t sent = 0;
    {
        Stream stream(client, m_tls ? m_tls->context : nullptr);
        if (stream.ok())
        {
            readRequest(stream);
            std::size_t offset = 0;
            const std::string* piece = &m_prefix;
            while (sent < m_cap && !m_stopping)
            {
                // With a prefix of 100 bytes, a filler of 1000 and a cap of 1500, full writes send
                // 100, 1000 and 400 bytes. An empty prefix switches to the filler at once.
                if (offset == piece->size())
                {
                    piece = &m_filler;
                    offset = 0;
                }
                const std::size_t count = std::min(piece->size() - offset, m_cap - sent);
                const long n = stream.write(piece->data() + offset, count);
                if (n <= 0)
                    break;
                offset += static_cast<std::size_t>(n);
                sent += static_cast<std::size_t>(n);
            }
        }
    }
    // Stored after the socket is closed and before the count goes up, so a reader that sees
    // m_ended above zero finds the bytes in place. A failed handshake counts as a connection with
    // 0 bytes.
    m_lastSent = sent;
    ++m_ended;
}

}  // namespace vqtest
