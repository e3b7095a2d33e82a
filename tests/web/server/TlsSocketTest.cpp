#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "common/utils/TextConversion.h"
#include "support/Eventually.h"
#include "support/HttpTestPeer.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServerSecure.h"

namespace
{

using httptest::RawReply;
using httptest::roundTrip;

// A client that speaks TLS straight on a blocking socket, keeping nothing but the library's session.
class BareTlsClient
{
public:
    BareTlsClient(SSL_CTX* context, std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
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

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_ready = false;
};

std::size_t heapInUse()
{
    return ::mallinfo2().uordblks;
}

// Most of the agents' connections wait for a late reply (their status poll) for minutes. The TLS session of
// such a connection must hold no record buffers of its own, or ten thousand agents cost a gigabyte: a
// stream that pairs the session with buffers keeps some 70 KiB per connection, however idle.
TEST(TlsSocketTest, ConnectionsWaitingForALateReplyHoldNoRecordBuffersAndStillGetTheirReply)
{
    vqtest::TempDir dir;
    httptest::TestCertificates certificates{dir.path()};
    vqtest::RecordingReporter log;
    web::SecureListenerConfiguration c;
    c.threadCount = [] { return 2u; };
    c.connectionTimeout = 60;
    c.certificate = utils::ConfiguredFile::namedFile(utils::toWide(certificates.serverPkcs12), u"/");
    c.certificatePassword = "secret";
    web::AsioServerSecure server(log, c, nullptr, "S");
    std::mutex mutex;
    std::vector<std::shared_ptr<web::IConnection>> waiting;
    server.addRoute(
        "GET", "/later",
        [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
            std::lock_guard lock(mutex);
            waiting.push_back(std::move(connection));
            return web::HttpReply(102, "");
        });
    server.addRoute("GET", "/now",
                    [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                        return web::HttpReply(200, "now");
                    });
    ASSERT_TRUE(server.start());
    // The listener's own first allocations (threads, contexts) come before the count.
    ASSERT_EQ(roundTrip(server.localPort(), "GET /now HTTP/1.1\r\n\r\n", true).body(), "now");

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    SSL_CTX_set_mode(context.get(), SSL_MODE_RELEASE_BUFFERS);
    constexpr std::size_t kClients = 64;
    const std::size_t before = heapInUse();
    std::vector<std::unique_ptr<BareTlsClient>> clients;
    for (std::size_t i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<BareTlsClient>(context.get(), server.localPort()));
        ASSERT_TRUE(clients.back()->send("GET /later HTTP/1.1\r\n\r\n")) << i;
    }
    ASSERT_TRUE(vqtest::eventually([&] {
        std::lock_guard lock(mutex);
        return waiting.size() == kClients;
    }));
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

}  // namespace
