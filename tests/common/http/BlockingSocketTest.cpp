/*
 * Runs the blocking plain and TLS sockets against a separate scripted peer process. A script is a
 * JSON list whose entries say what the peer sends and what it does afterwards, and its records
 * show what reached it. The tests connect, write a request and read the response, covering where a
 * response ends, which route a proxy setting leads to, how the peer's certificate is checked and
 * how long a stalled peer can hold the caller. The TLS tests share a fixture that owns the
 * certificates, the context and the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/context.hpp>

#include "PeerProcess.h"
#include "common/http/Socket.h"
#include "common/http/SslSocket.h"
#include "common/tls/Rfc2818Wrapper.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using boost::system::error_code;
using vqtest::jsonText;
using vqtest::PeerProcess;

constexpr std::int64_t kShortTimeout = 3'000'000;  // 0.3 s
constexpr std::int64_t kTimeout = 50'000'000;      // 5 s

// Builds one script entry: read the request head, send the reply, then close or hold the
// connection. A non-empty send2 is sent 300 ms later, which lets a test tell waiting for more
// bytes from returning at once.
std::string socketEntry(const std::string& send, const std::string& after = "close", const std::string& send2 = "")
{
    std::string text = "{\"read\": \"head\", \"send\": " + jsonText(send) + ", \"after\": \"" + after + "\"";
    if (!send2.empty())
        text += ", \"send2\": " + jsonText(send2) + ", \"delay_ms\": 300";
    return text + "}";
}

http::ProxySettings proxyAt(std::uint16_t port, bool fallback = false)
{
    http::ProxySettings proxy;
    proxy.enabled = true;
    proxy.address = "127.0.0.1";
    proxy.port = port;
    proxy.user = "u";
    // Decides what happens when the proxy cannot be reached: fail, or try the server directly.
    proxy.useDirectConnectionIfServerNotAvailable = fallback;
    return proxy;
}

TEST(BlockingSocket, ReadResponseStopsWhereTheResponseSaysItEnds)
{
    const std::string head0 = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    const std::string noLength = "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\n";
    const std::string longer = "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabcdef";
    const std::string later = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    const std::string shortBody = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab";
    struct Case
    {
        const char* name;
        std::string entry;
        std::int64_t timeout;
        error_code expected;
        std::string response;
    };
    const error_code badMessage = boost::system::errc::make_error_code(boost::system::errc::bad_message);
    // Most peers hold the connection open after replying, so the reader has to find the end from
    // the header block, not from a close. "late" must not be waited for because no length
    // announces it, whereas "hello" must be, as five bytes were promised. With a length of 3 the
    // surplus "def" stays in the response.
    const std::vector<Case> cases = {
        {"length 0 completes at the blank line", socketEntry(head0, "hold"), kTimeout, {}, head0},
        {"without a length: what came with the header block",
         socketEntry(noLength, "hold", "late"),
         kTimeout,
         {},
         noLength},
        {"extra bytes are kept", socketEntry(longer, "hold"), kTimeout, {}, longer},
        {"a body that comes later is waited for", socketEntry(later, "hold", "hello"), kTimeout, {}, later + "hello"},
        {"a body cut short by the peer", socketEntry(shortBody, "close"), kTimeout, boost::asio::error::eof, ""},
        {"not a response", socketEntry("SSH-2.0-OpenSSH\r\n\r\n", "hold"), kTimeout, badMessage, ""},
        {"a silent server", socketEntry("", "hold"), kShortTimeout, boost::asio::error::operation_aborted, ""},
    };
    // Joins the entries in the order of the cases. The connections below are made one after
    // another in that same order, so each case meets its own entry.
    std::string script = "[";
    for (const auto& c : cases)
        script += (script.size() > 1 ? "," : "") + c.entry;
    PeerProcess server(script + "]");

    for (const auto& c : cases)
    {
        utils::Socket socket("127.0.0.1", server.port(), c.timeout);
        // The calls return an error code that converts to false on success, so ASSERT_FALSE means
        // that the connection was made.
        ASSERT_FALSE(socket.connect()) << c.name;
        ASSERT_FALSE(socket.write("GET / HTTP/1.0\r\nHost: x\r\n\r\n")) << c.name;
        std::string response;
        const auto start = std::chrono::steady_clock::now();
        const error_code error = socket.readResponse(response);
        EXPECT_EQ(error, c.expected) << c.name << ": " << error.message();
        // The failing cases leave the expected response empty, and what the buffer holds after an
        // error is not checked.
        if (!c.response.empty())
        {
            EXPECT_EQ(response, c.response) << c.name;
        }
        // Four seconds is less than the 5 s limit, so a read that ended just because its time ran
        // out would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.name;
    }
    const auto records = server.records();
    ASSERT_EQ(records.size(), cases.size());
    EXPECT_EQ(records[0].bytes, "GET / HTTP/1.0\r\nHost: x\r\n\r\n");
}

TEST(BlockingSocket, ProxyChoiceOfThePlainSocket)
{
    PeerProcess server("[" + socketEntry("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") + "]");
    // Nothing listens on this port, so a connection attempt is refused at once, which plays the
    // part of a proxy that is down.
    const std::uint16_t deadPort = vqtest::unusedPort();

    utils::Socket defaults("127.0.0.1", server.port(), 0);
    // A timeout of 0 is replaced by a default, not kept as zero.
    EXPECT_EQ(defaults.timeout(), 3'000);
    EXPECT_FALSE(defaults.isSecure());

    {
        utils::Socket socket("127.0.0.1", server.port(), kTimeout);
        auto proxy = proxyAt(deadPort);
        // With the proxy disabled its dead address must not be tried at all.
        proxy.enabled = false;
        socket.setProxy(proxy);
        EXPECT_FALSE(socket.connect());
        EXPECT_FALSE(socket.viaProxy());
    }
    {
        utils::Socket socket("127.0.0.1", server.port(), kTimeout);
        socket.setProxy(proxyAt(deadPort));
        EXPECT_EQ(socket.connect(), boost::asio::error::connection_refused);
        // The proxy remains the chosen route even though connecting to it failed, because no
        // fallback was allowed.
        EXPECT_TRUE(socket.viaProxy());
    }
    {
        utils::Socket socket("127.0.0.1", server.port(), kTimeout);
        socket.setProxy(proxyAt(deadPort, true));
        EXPECT_FALSE(socket.connect());
        // After falling back the socket reports the direct route, so viaProxy tells what was
        // really used.
        EXPECT_FALSE(socket.viaProxy());
    }
}

class SslSocketTest : public ::testing::Test
{
protected:
    SslSocketTest()
    {
        context.set_verify_mode(boost::asio::ssl::verify_peer);
        context.load_verify_file(tls.ca());
    }

    std::unique_ptr<utils::SslSocket> makeSocket(const std::string& host, std::uint16_t port,
                                                 std::int64_t timeout = kTimeout)
    {
        auto socket = std::make_unique<utils::SslSocket>(host, port, context, timeout);
        // Has to be set before connect, since the TLS handshake runs inside it. The given log
        // receives the reason for a refusal.
        socket->setPeerVerification(utils::Rfc2818Wrapper(log, host, host));
        return socket;
    }

    // The directory is declared before the certificate files because these are created in it, and
    // members are built in order of declaration and destroyed in reverse.
    vqtest::TempDir dir{"vq-ssl-socket"};
    vqtest::LocalTlsFiles tls{dir.path()};
    vqtest::RecordingReporter log;
    boost::asio::ssl::context context{boost::asio::ssl::context::tls_client};
};

TEST_F(SslSocketTest, ExchangeAndServerName)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    PeerProcess server("[" + socketEntry(reply) + "]", &tls);
    for (const char* host : {"localhost", "127.0.0.1"})
    {
        auto socket = makeSocket(host, server.port());
        EXPECT_TRUE(socket->isSecure());
        ASSERT_FALSE(socket->connect()) << host;
        ASSERT_FALSE(socket->write("GET / HTTP/1.0\r\n\r\n"));
        std::string response;
        EXPECT_FALSE(socket->readResponse(response));
        EXPECT_EQ(response, reply);
    }
    const auto records = server.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].serverName, "localhost");
    // Server name indication carries host names and not IP literals, so the second connection
    // sends none, which the peer records as "-".
    EXPECT_EQ(records[1].serverName, "-");

    // The peer check refuses a certificate that names another host.
    PeerProcess elsewhere("[" + socketEntry(reply) + "]", &tls, false, true);
    auto wrongName = makeSocket("localhost", elsewhere.port());
    EXPECT_TRUE(wrongName->connect());
    EXPECT_TRUE(log.contains("does not match"));
    // The client gave up during the handshake, so no request was recorded.
    EXPECT_TRUE(elsewhere.records().empty());
}

TEST_F(SslSocketTest, TunnelThroughAProxy)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    PeerProcess server("[" + socketEntry(reply) + "]", &tls);
    {
        // The third argument makes this peer act as a proxy, which answers CONNECT and then passes
        // the bytes on to the TLS server.
        PeerProcess proxy("[{\"status\": \"200 Connection established\"}]", nullptr, true);
        auto socket = makeSocket("localhost", server.port());
        socket->setProxy(proxyAt(proxy.port()));
        ASSERT_FALSE(socket->connect());
        EXPECT_TRUE(socket->viaProxy());
        ASSERT_FALSE(socket->write("GET / HTTP/1.0\r\n\r\n"));
        std::string response;
        EXPECT_FALSE(socket->readResponse(response));
        EXPECT_EQ(response, reply);
        const std::string authority = "localhost:" + std::to_string(server.port());
        ASSERT_EQ(proxy.records().size(), 1u);
        // The user is "u" and no password is set, so the credentials are "u:", which is "dTo=" in
        // Base64.
        EXPECT_EQ(proxy.records()[0].bytes, "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                                "\r\nProxy-Authorization: Basic dTo=\r\n\r\n");
    }
    {
        PeerProcess proxy(
            "[{\"status\": \"407 Proxy Authentication Required\", \"extra\": \"Content-Length: 0\\r\\n\"}]", nullptr,
            true);
        auto socket = makeSocket("localhost", server.port());
        socket->setProxy(proxyAt(proxy.port()));
        // A refusal by the proxy must end the connect with an error, not start a handshake over a
        // tunnel that was not opened.
        EXPECT_EQ(socket->connect(), boost::system::errc::make_error_code(boost::system::errc::bad_message));
    }
    // Still one record, from the first block: the refused tunnel did not reach the server.
    EXPECT_EQ(server.records().size(), 1u);
}

TEST_F(SslSocketTest, HandshakeAndTimedReadsAreBounded)
{
    {
        // This peer takes the TCP connection but does not answer the handshake, so it is the
        // socket's own limit of 0.3 s that must end the wait.
        PeerProcess silent("[{\"handshake\": false}]", &tls);
        auto socket = makeSocket("localhost", silent.port(), kShortTimeout);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(socket->connect(), boost::asio::error::timed_out);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }

    PeerProcess server("[" + socketEntry("HTTP/1.0 200 OK\r\nX: y\r\n\r\nbody", "hold") + "]", &tls);
    auto socket = makeSocket("localhost", server.port());
    ASSERT_FALSE(socket->connect());
    ASSERT_FALSE(socket->write("GET / HTTP/1.0\r\n\r\n"));
    std::string buffer;
    error_code error;
    socket->readUntil(buffer, "\r\n\r\n", kTimeout, error);
    EXPECT_FALSE(error) << error.message();
    // readUntil may take in bytes beyond the delimiter, so just the part up to and including the
    // blank line is compared.
    EXPECT_EQ(buffer.substr(0, buffer.find("\r\n\r\n") + 4), "HTTP/1.0 200 OK\r\nX: y\r\n\r\n");
    const auto count = socket->readAll(buffer, kShortTimeout, error);
    EXPECT_EQ(error, boost::asio::error::timed_out);
    // The body had already come in with the header block, so readAll adds nothing, and the held
    // connection makes it end by its timeout with the buffer unchanged.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer, "HTTP/1.0 200 OK\r\nX: y\r\n\r\nbody");
}

}  // namespace
