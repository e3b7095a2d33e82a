#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "common/utils/TextConversion.h"
#include "support/Eventually.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServerSecure.h"
#include "web/server/TlsSocket.h"

namespace
{

using httptest::RawReply;
using httptest::roundTrip;

int connectedSocket(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server ended the connection (its end of stream or a reset), not a time-out of ours.
bool endedByTheServer(int fd)
{
    timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
        if (got < 0)
            return false;
    }
}

// A client that speaks TLS straight on a blocking socket, keeping nothing but the library's session.
class BareTlsClient
{
public:
    BareTlsClient(SSL_CTX* context, std::uint16_t port) : m_fd(connectedSocket(port))
    {
        if (m_fd < 0)
            return;
        m_ssl = SSL_new(context);
        SSL_set_fd(m_ssl, m_fd);
        m_ready = SSL_connect(m_ssl) == 1;
    }
    ~BareTlsClient()
    {
        SSL_free(m_ssl);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BareTlsClient(const BareTlsClient&) = delete;
    BareTlsClient& operator=(const BareTlsClient&) = delete;

    bool send(const std::string& bytes)
    {
        std::size_t written = 0;
        return m_ready && SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size();
    }

    // Reads to the end of the stream; `goodbye` tells whether the server ended it with close_notify (which
    // lets the client resume the session on its next connection).
    std::string readAll(bool& goodbye)
    {
        std::string text;
        char buffer[4096];
        std::size_t read = 0;
        int result = 0;
        while ((result = SSL_read_ex(m_ssl, buffer, sizeof buffer, &read)) == 1)
            text.append(buffer, read);
        goodbye = SSL_get_error(m_ssl, result) == SSL_ERROR_ZERO_RETURN;
        return text;
    }

    int fd() const { return m_fd; }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_ready = false;
};

std::size_t heapInUse()
{
    return ::mallinfo2().uordblks;
}

class TlsSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.addRoute(
            "GET", "/later",
            [this](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
                std::lock_guard lock(mutex);
                waiting.push_back(std::move(connection));
                return web::HttpReply(102, "");
            });
        server.addRoute(
            "GET", "/big",
            [this](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
                connection->whenClosed([this] { bigClosed.store(true); });
                return web::HttpReply(200, std::string(16 * 1024 * 1024, 'x'));
            });
        server.addRoute("GET", "/now",
                        [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                            return web::HttpReply(200, "now");
                        });
        ASSERT_TRUE(server.start());
        port = server.localPort();
        SSL_CTX_set_mode(clientContext.get(), SSL_MODE_RELEASE_BUFFERS);
    }

    web::SecureListenerConfiguration configuration()
    {
        web::SecureListenerConfiguration c;
        c.threadCount = [] { return 2u; };
        c.connectionTimeout = 60;
        c.certificate = utils::ConfiguredFile::namedFile(utils::toWide(certificates.serverPkcs12), u"/");
        c.certificatePassword = "secret";
        return c;
    }

    std::size_t waitingCount()
    {
        std::lock_guard lock(mutex);
        return waiting.size();
    }

    vqtest::TempDir dir;
    httptest::TestCertificates certificates{dir.path()};
    vqtest::RecordingReporter log;
    web::AsioServerSecure server{log, configuration(), nullptr, vqtest::realTime(), "S"};
    std::uint16_t port = 0;
    std::mutex mutex;
    std::vector<std::shared_ptr<web::IConnection>> waiting;
    std::atomic<bool> bigClosed{false};
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> clientContext{SSL_CTX_new(TLS_client_method()), &SSL_CTX_free};
};

// Most of the agents' connections wait for a late reply (their status poll) for minutes. The TLS session of
// such a connection must hold no record buffers of its own, or ten thousand agents cost a gigabyte: a
// stream that pairs the session with buffers keeps some 70 KiB per connection, however idle.
TEST_F(TlsSocketTest, ConnectionsWaitingForALateReplyHoldNoRecordBuffersAndStillGetTheirReply)
{
    // The listener's own first allocations (threads, contexts) come before the count.
    ASSERT_EQ(roundTrip(port, "GET /now HTTP/1.1\r\n\r\n", true).body(), "now");

    constexpr std::size_t kClients = 64;
    const std::size_t before = heapInUse();
    std::vector<std::unique_ptr<BareTlsClient>> clients;
    for (std::size_t i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<BareTlsClient>(clientContext.get(), port));
        ASSERT_TRUE(clients.back()->send("GET /later HTTP/1.1\r\n\r\n")) << i;
    }
    ASSERT_TRUE(vqtest::eventually([&] { return waitingCount() == kClients; }));
    // Both ends of each connection are in this process: the client's session, the server's session, its
    // connection and the request it keeps come to about 36 KiB; the server's stream with buffers of its own
    // came to about 104 KiB.
    const double perConnection = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / kClients;
    EXPECT_LT(perConnection, 48.0 * 1024) << fmt::format("{:.0f} bytes per waiting connection", perConnection);

    // The sessions still work after their wait: every client gets its late reply.
    {
        std::lock_guard lock(mutex);
        for (const auto& connection : waiting)
            connection->reply(web::HttpReply(200, "late"));
    }
    for (std::size_t i = 0; i < kClients; ++i)
    {
        bool goodbye = false;
        const std::string reply = clients[i]->readAll(goodbye);
        EXPECT_EQ(reply.substr(0, 15), "HTTP/1.0 200 OK") << i;
        EXPECT_EQ(reply.substr(reply.size() - 4), "late") << i;
        EXPECT_TRUE(goodbye) << i;
    }
}

// The library reads the peer's bytes straight from the socket: whatever a peer sends in place of TLS, before
// or after the handshake, ends that connection alone, and nobody else's.
TEST_F(TlsSocketTest, APeerThatBreaksTheProtocolLosesItsConnectionAndTheListenerServesOn)
{
    {
        SCOPED_TRACE("plain HTTP in place of the handshake");
        const int fd = connectedSocket(port);
        ASSERT_GE(fd, 0);
        const std::string request = "GET /now HTTP/1.1\r\n\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        EXPECT_TRUE(endedByTheServer(fd));
        ::close(fd);
    }
    {
        SCOPED_TRACE("a handshake record cut short, then the end of the stream");
        const int fd = connectedSocket(port);
        ASSERT_GE(fd, 0);
        const unsigned char start[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03};
        ASSERT_EQ(::send(fd, start, sizeof start, 0), static_cast<ssize_t>(sizeof start));
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(endedByTheServer(fd));
        ::close(fd);
    }
    {
        SCOPED_TRACE("a forged record while the request waits");
        BareTlsClient client(clientContext.get(), port);
        ASSERT_TRUE(client.send("GET /later HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(vqtest::eventually([&] { return waitingCount() == 1; }));
        std::atomic<bool> closed{false};
        {
            std::lock_guard lock(mutex);
            waiting.front()->whenClosed([&closed] { closed.store(true); });
        }
        // Application data the session never sealed: its authentication fails.
        std::vector<unsigned char> forged = {0x17, 0x03, 0x03, 0x00, 0x40};
        forged.resize(5 + 0x40, 0x5a);
        ASSERT_EQ(::send(client.fd(), forged.data(), forged.size(), 0), static_cast<ssize_t>(forged.size()));
        EXPECT_TRUE(endedByTheServer(client.fd()));
        EXPECT_TRUE(vqtest::eventually([&] { return closed.load(); }));
    }
    EXPECT_EQ(roundTrip(port, "GET /now HTTP/1.1\r\n\r\n", true).body(), "now");
}

std::atomic<int> g_brokenPipes{0};

void countBrokenPipe(int)
{
    g_brokenPipes.fetch_add(1);
}

// A write to a peer that has gone raises SIGPIPE unless the sender asks otherwise, and its default action
// ends the whole server: the agent that closes while its reply is on the way must fail its connection alone.
TEST_F(TlsSocketTest, APeerGoneWhileItsReplyIsWrittenNeverRaisesABrokenPipe)
{
    struct sigaction counting
    {
    };
    counting.sa_handler = countBrokenPipe;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous
    {
    };
    ASSERT_EQ(::sigaction(SIGPIPE, &counting, &previous), 0);
    g_brokenPipes.store(0);
    {
        // The client asks for a reply far larger than the sockets' buffers, then closes without reading:
        // its system answers the reply's bytes with a reset, and the server's later writes find it gone.
        BareTlsClient client(clientContext.get(), port);
        ASSERT_TRUE(client.send("GET /big HTTP/1.1\r\n\r\n"));
    }
    EXPECT_TRUE(vqtest::eventually([&] { return bigClosed.load(); }));
    EXPECT_EQ(roundTrip(port, "GET /now HTTP/1.1\r\n\r\n", true).body(), "now");
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(g_brokenPipes.load(), 0) << "a write to the gone peer raised SIGPIPE";
}

// A write that would block leaves part of a record with the library; the session goes on with the rest of the
// same bytes, and the peer gets every byte once, in order.
TEST_F(TlsSocketTest, AfterAWriteThatWouldBlockTheRestOfTheSameBytesArrivesInOrder)
{
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> serverContext{SSL_CTX_new(TLS_server_method()), &SSL_CTX_free};
    ASSERT_EQ(SSL_CTX_use_certificate_file(serverContext.get(), (dir.path() / "server.pem").c_str(), SSL_FILETYPE_PEM),
              1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(serverContext.get(), (dir.path() / "server.key").c_str(), SSL_FILETYPE_PEM),
              1);
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t serverPort = acceptor.local_endpoint().port();

    // Far more than the two sockets' buffers hold while the peer reads nothing.
    std::string data(32 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    std::promise<void> readNow;
    std::string received;
    bool goodbye = false;
    std::thread peer([&, gate = readNow.get_future()]() mutable {
        BareTlsClient client(clientContext.get(), serverPort);
        gate.wait();
        received = client.readAll(goodbye);
    });
    struct Release
    {
        std::promise<void>& gate;
        std::thread& thread;
        ~Release()
        {
            try
            {
                gate.set_value();
            }
            catch (const std::future_error&)
            {
            }
            if (thread.joinable())
                thread.join();
        }
    } releaseAtEnd{readNow, peer};

    web::TlsSocket tls(io.get_executor(), serverContext.get());
    acceptor.accept(tls.next_layer());
    std::optional<boost::system::error_code> handshake;
    tls.async_handshake([&](const boost::system::error_code& error) { handshake = error; });
    io.run_for(std::chrono::seconds(20));
    ASSERT_TRUE(handshake.has_value() && !*handshake) << (handshake ? handshake->message() : "no handshake");

    boost::system::error_code error;
    std::size_t written = 0;
    EXPECT_FALSE(tls.writeNow(boost::asio::buffer(data), error, written));
    ASSERT_EQ(error, boost::asio::error::would_block) << error.message();
    ASSERT_LT(written, data.size());

    readNow.set_value();
    std::optional<boost::system::error_code> rest;
    std::optional<boost::system::error_code> shutdown;
    boost::asio::async_write(tls, boost::asio::buffer(data) + written,
                             [&](const boost::system::error_code& writeError, std::size_t) {
                                 rest = writeError;
                                 tls.async_shutdown([&](const boost::system::error_code& e) { shutdown = e; });
                             });
    io.restart();
    io.run_for(std::chrono::seconds(60));
    ASSERT_TRUE(rest.has_value()) << "the rest was never written";
    EXPECT_FALSE(*rest) << rest->message();
    EXPECT_TRUE(shutdown.has_value());
    peer.join();
    EXPECT_TRUE(goodbye);
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data) << "the bytes arrived out of order or changed";
}

}  // namespace

namespace
{

// The kernel's TCP_INFO goes on past the C library's struct tcp_info (fields are only ever added at its end):
// the count of segments that carried data follows a few more.
struct TcpInfoWithSegments
{
    tcp_info base;
    std::uint64_t pacingRate;
    std::uint64_t maxPacingRate;
    std::uint64_t bytesAcked;
    std::uint64_t bytesReceived;
    std::uint32_t segmentsOut;
    std::uint32_t segmentsIn;
    std::uint32_t notSentBytes;
    std::uint32_t minRtt;
    std::uint32_t dataSegmentsIn;
    std::uint32_t dataSegmentsOut;
};

// Segments with data that the socket has received so far; -1 when the kernel does not say.
int dataSegmentsIn(int fd)
{
    TcpInfoWithSegments info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(TcpInfoWithSegments, dataSegmentsOut))
        return -1;
    return static_cast<int>(info.dataSegmentsIn);
}

std::atomic<int> g_ticketsReceived{0};

int countTicket(SSL*, SSL_SESSION*)
{
    g_ticketsReceived.fetch_add(1);
    return 0;  // the client keeps no reference: the test takes the session from the connection itself
}

// One request on a fresh connection, as an agent polls: the session of the last one resumed when given.
struct Exchange
{
    std::string reply;
    bool goodbye = false;
    bool resumed = false;
    int tickets = 0;
    // Segments with data from the server over the whole connection: handshake, tickets, reply and close.
    int segments = -1;
    std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)> session{nullptr, &SSL_SESSION_free};
};

Exchange exchange(SSL_CTX* context, std::uint16_t port, const std::string& request, SSL_SESSION* resume)
{
    Exchange result;
    const int fd = connectedSocket(port);
    if (fd < 0)
        return result;
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (resume != nullptr)
        SSL_set_session(ssl, resume);
    const int ticketsBefore = g_ticketsReceived.load();
    std::size_t written = 0;
    if (SSL_connect(ssl) == 1 && SSL_write_ex(ssl, request.data(), request.size(), &written) == 1)
    {
        char buffer[4096];
        std::size_t read = 0;
        int status = 0;
        while ((status = SSL_read_ex(ssl, buffer, sizeof buffer, &read)) == 1)
            result.reply.append(buffer, read);
        result.goodbye = SSL_get_error(ssl, status) == SSL_ERROR_ZERO_RETURN;
        result.resumed = SSL_session_reused(ssl) == 1;
        result.tickets = g_ticketsReceived.load() - ticketsBefore;
        result.segments = dataSegmentsIn(fd);
        // Ended by the server's close_notify, the session stays one to resume: freed without it, the
        // library would mark it spent.
        SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_SENT_SHUTDOWN);
        result.session.reset(SSL_get1_session(ssl));
    }
    SSL_free(ssl);
    ::close(fd);
    return result;
}

}  // namespace

// An agent's poll is a connection of its own, mostly resumed, mostly ended by the server's deadline with a 408:
// every segment the server sends costs it a call and the loopback's delivery. The handshake's flight, the
// tickets behind it and the reply with its close_notify each go in one segment; a reply in pieces made a
// record and a segment of each piece.
TEST_F(TlsSocketTest, APollCostsTheServerOneSegmentForEachStepOfTheExchange)
{
    web::SecureListenerConfiguration c = configuration();
    c.connectionTimeout = 1;
    web::AsioServerSecure polls(log, c, nullptr, vqtest::realTime(), "Polls");
    polls.addRoute("POST", "/poll",
                   [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                       return web::HttpReply(102, "");
                   });
    polls.addRoute("POST", "/job",
                   [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                       return web::HttpReply(200, R"({"job":"rules"})");
                   });
    ASSERT_TRUE(polls.start());

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> agentContext{SSL_CTX_new(TLS_client_method()), &SSL_CTX_free};
    SSL_CTX_set_session_cache_mode(agentContext.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(agentContext.get(), countTicket);
    // The key share the listener takes at once: the machine's defaults may offer another first, and the
    // listener's request for a second ClientHello would add a segment of its own.
    ASSERT_EQ(SSL_CTX_set1_groups_list(agentContext.get(), "X25519:P-256"), 1);

    struct Case
    {
        const char* what;
        const char* path;
        const char* status;
        const char* bodyEnd;
    };
    const std::vector<Case> cases = {
        {"a poll the deadline answers", "/poll", "HTTP/1.1 408", ""},
        {"a poll a job answers", "/job", "HTTP/1.0 200 OK", R"({"job":"rules"})"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const std::string request = fmt::format("POST {} HTTP/1.1\r\nContent-Length: 2\r\n\r\n{{}}", test.path);
        const Exchange first = exchange(agentContext.get(), polls.localPort(), request, nullptr);
        EXPECT_EQ(first.reply.substr(0, std::string_view(test.status).size()), test.status) << first.reply;
        EXPECT_TRUE(first.reply.ends_with(test.bodyEnd)) << first.reply;
        EXPECT_TRUE(first.goodbye);
        EXPECT_FALSE(first.resumed);
        EXPECT_EQ(first.tickets, 2);
        ASSERT_NE(first.segments, -1) << "the kernel gives no count of data segments";
        // The flight, both tickets together, and the reply with the close_notify.
        EXPECT_LE(first.segments, 3);

        // Each later poll resumes the session the last one left, and still gets its whole reply.
        SSL_SESSION* resume = first.session.get();
        Exchange previous;
        for (int poll = 0; poll < 3; ++poll)
        {
            SCOPED_TRACE(poll);
            Exchange again = exchange(agentContext.get(), polls.localPort(), request, resume);
            EXPECT_EQ(again.reply.substr(0, std::string_view(test.status).size()), test.status) << again.reply;
            EXPECT_TRUE(again.reply.ends_with(test.bodyEnd)) << again.reply;
            EXPECT_TRUE(again.goodbye);
            EXPECT_TRUE(again.resumed);
            // One ticket for the next poll: a session resumed once is spent for the client.
            EXPECT_EQ(again.tickets, 1);
            // The flight, the ticket, and the reply with the close_notify.
            EXPECT_LE(again.segments, 3);
            previous = std::move(again);
            resume = previous.session.get();
        }
    }
}
