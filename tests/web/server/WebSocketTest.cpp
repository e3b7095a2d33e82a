/*
 * Runs a TLS server with WebSocket routes on loopback and talks to it through a blocking client or
 * with raw request text. The fixture's session handlers run on the server's threads and store what
 * they see in shared state under one mutex. They signal a condition variable, so a test waits for
 * an event before it checks that state. The remaining tests send upgrades that must end in an
 * ordinary HTTP reply, one of them to a server without TLS.
 */
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>

#include "common/utils/TextConversion.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServer.h"
#include "web/server/AsioServerSecure.h"
#include "web/server/WebSocketServerSession.h"

namespace
{

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using httptest::RawReply;
using httptest::roundTrip;

// Written out by hand so that a test can pick the HTTP version, which Beast's client would not
// allow. Connection carries a list and Upgrade has mixed case, so the server must look for the
// token in the list and ignore case.
std::string upgradeRequest(const std::string& path, const std::string& version = "HTTP/1.1")
{
    return "GET " + path + " " + version +
           "\r\nHost: localhost\r\nConnection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

web::HttpRouteCallable plainAnswer(const std::string& text)
{
    return [text](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
        return web::HttpReply(200, text);
    };
}

// A WebSocket client written against Beast's client side, over TLS without certificate checks.
class Client
{
public:
    explicit Client(std::uint16_t port) : m_context(asio::ssl::context::tls_client), m_ws(m_io, m_context)
    {
        m_context.set_verify_mode(asio::ssl::verify_none);
        beast::get_lowest_layer(m_ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        // The TLS handshake has to be complete before handshake() sends the upgrade through the
        // encrypted stream.
        m_ws.next_layer().handshake(asio::ssl::stream_base::client);
    }

    // Returns the error instead of throwing, so a false value means the upgrade was accepted. The
    // server's answer stays in m_response for checks on its headers.
    beast::error_code handshake(const std::string& path)
    {
        beast::error_code error;
        m_ws.handshake(m_response, "localhost", path, error);
        return error;
    }

    // Blocks until one whole message, however many frames it took, or an error has arrived. Check
    // the error first: an empty string is also a valid message.
    std::string read(beast::error_code& error)
    {
        beast::flat_buffer buffer;
        m_ws.read(buffer, error);
        m_lastBinary = m_ws.got_binary();
        return beast::buffers_to_string(buffer.data());
    }

    auto& ws() { return m_ws; }
    const beast::websocket::response_type& response() const { return m_response; }
    bool lastBinary() const { return m_lastBinary; }

private:
    // The order matters: m_ws is built from m_io and m_context, so it must be declared after them
    // and is destroyed before them.
    asio::io_context m_io;
    asio::ssl::context m_context;
    beast::websocket::stream<asio::ssl::stream<tcp::socket>> m_ws;
    beast::websocket::response_type m_response;
    bool m_lastBinary = false;
};

class WebSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        web::SecureListenerConfiguration c;
        c.threadCount = [] { return 2u; };
        c.connectionTimeout = 20;
        c.certificate = utils::ConfiguredFile::namedFile(utils::toWide(certificates.serverPkcs12), u"/");
        c.certificatePassword = "secret";
        server = std::make_unique<web::AsioServerSecure>(log, c, nullptr, vqtest::realTime(), "SecureFrontendServer");
        server->addWebSocketRoute(
            "/WS/ECHO", {}, [](const web::HttpRequest&, const std::shared_ptr<web::SslStream>& stream) {
                return web::WebSocketRouteResult(
                    std::make_shared<websocket::ServerSession>("echo", std::move(stream->stream()), stream->strand()));
            });
        server->addWebSocketRoute(
            "/WS/KEPT/(\\w+)", {"NAME"},
            [this](const web::HttpRequest& request, const std::shared_ptr<web::SslStream>& stream) {
                // The name is what the route's group captured: "/WS/KEPT/agent" gives a session
                // named "agent".
                auto session = std::make_shared<websocket::ServerSession>(
                    request.arguments.at(0).second, std::move(stream->stream()), stream->strand());
                // Answers one message with a send for each character, started back to back, so
                // "abcdef" comes back as six messages whose order can be checked.
                session->setMessageHandler([](std::shared_ptr<websocket::Session> self, std::string& message) {
                    for (char c : message)
                        self->send(std::string(1, c));
                });
                session->setDisconnectHandler(
                    [this](std::shared_ptr<websocket::Session>, boost::system::error_code error) {
                        std::lock_guard lock(mutex);
                        disconnects.push_back(error);
                        changed.notify_all();
                    });
                session->setOpenHandler([this](std::shared_ptr<websocket::Session> self) {
                    std::lock_guard lock(mutex);
                    // The cast is sound because this handler is set only on the ServerSession made
                    // above. The kept reference lets a test query the session after its connection
                    // has closed.
                    kept = std::static_pointer_cast<websocket::ServerSession>(self);
                    changed.notify_all();
                });
                return web::WebSocketRouteResult(session);
            });
        server->addWebSocketRoute("/WS/REFUSE", {},
                                  [](const web::HttpRequest&, const std::shared_ptr<web::SslStream>&) {
                                      return web::WebSocketRouteResult(web::HttpReply::stockReply(403));
                                  });
        // Matches any GET below /WS/, so the body "ordinary" shows that a request was treated as
        // plain HTTP and not as an upgrade.
        server->addRoute("GET", "/WS/(.*)", {"ANY"}, plainAnswer("ordinary"));
        ASSERT_TRUE(server->start());
        port = server->localPort();
    }

    // The predicate runs with the mutex held, so it may read the shared state but must not lock
    // the mutex itself. The result is false if it still fails after 20 seconds.
    template <typename Predicate>
    bool waitFor(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), predicate);
    }

    vqtest::TempDir dir;
    httptest::TestCertificates certificates{dir.path()};
    vqtest::RecordingReporter log;
    std::unique_ptr<web::AsioServerSecure> server;
    std::uint16_t port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<websocket::ServerSession> kept;
    std::vector<boost::system::error_code> disconnects;
};

TEST_F(WebSocketTest, ASessionWithoutHandlersEchoesBinaryMessages)
{
    Client client(port);
    ASSERT_FALSE(client.handshake("/WS/ECHO"));
    const std::string server(client.response()[beast::http::field::server]);
    EXPECT_EQ(server, std::string(BOOST_BEAST_VERSION_STRING) + " advanced-server");
    // The client sends text on purpose: the echo is expected to be binary whatever type came in.
    client.ws().text(true);
    // Covers an empty message and one of 70000 bytes, which Beast by default splits into several
    // frames that the receiver must join.
    for (const std::string& message : std::vector<std::string>{"hello", "", std::string(70000, 'z')})
    {
        client.ws().write(asio::buffer(message));
        beast::error_code error;
        EXPECT_EQ(client.read(error), message);
        EXPECT_FALSE(error) << error.message();
        EXPECT_TRUE(client.lastBinary());
    }
}

TEST_F(WebSocketTest, MessagesLeaveInSendOrderAndCloseEndsTheSessionOnce)
{
    Client client(port);
    ASSERT_FALSE(client.handshake("/WS/KEPT/agent"));
    // The client's handshake can return before the open handler has run on a server thread, so
    // kept may still be null here.
    ASSERT_TRUE(waitFor([this] { return kept != nullptr; }));
    EXPECT_EQ(kept->name(), "agent");
    EXPECT_TRUE(kept->isOpen());

    client.ws().write(asio::buffer(std::string("abcdef")));
    std::string received;
    beast::error_code error;
    for (int i = 0; i < 6 && !error; ++i)
        received += client.read(error);
    EXPECT_EQ(received, "abcdef");

    kept->close(1000);
    // The repeated close must neither fail nor produce a second disconnect, which the count at the
    // end checks.
    kept->close(1000);
    // Beast handles the close frame inside a read: it answers the frame and reports error::closed,
    // after which reason() holds the code.
    client.read(error);
    EXPECT_EQ(error, beast::websocket::error::closed);
    EXPECT_EQ(client.ws().reason().code, 1000);
    ASSERT_TRUE(waitFor([this] { return !disconnects.empty(); }));
    EXPECT_FALSE(kept->isOpen());
    // Sending on a closed session must do nothing harmful.
    kept->send("after close");
    std::lock_guard lock(mutex);
    EXPECT_EQ(disconnects.size(), 1u);
}

TEST_F(WebSocketTest, ThePeersCloseCodeIsKept)
{
    Client client(port);
    ASSERT_FALSE(client.handshake("/WS/KEPT/frontend"));
    ASSERT_TRUE(waitFor([this] { return kept != nullptr; }));
    // 4001 lies in the range 4000 to 4999 that the protocol leaves to applications, so it cannot
    // be mistaken for a standard code.
    client.ws().close(beast::websocket::close_reason(4001));
    ASSERT_TRUE(waitFor([this] { return !disconnects.empty(); }));
    EXPECT_EQ(kept->peerCloseCode(), 4001);
    std::lock_guard lock(mutex);
    // Even an orderly close reaches the disconnect handler as an error value, not as success.
    EXPECT_EQ(disconnects.front(), beast::websocket::error::closed);
}

TEST_F(WebSocketTest, UpgradesThatDoNotReachASession)
{
    struct Case
    {
        const char* what;
        std::string request;
        int status;
        std::string body;
    };
    // A GET upgrade over HTTP/1.1 that finds no WebSocket route gets 404 and does not fall back to
    // the catch-all. With HTTP/1.0 the same kind of request is a plain GET and does reach it. The
    // POST gets 404 because the catch-all takes GET alone.
    const std::vector<Case> cases = {
        {"refused by its route", upgradeRequest("/WS/REFUSE"), 403, std::string(web::HttpReply::stockContent(403))},
        {"no WebSocket route, though an HTTP route matches", upgradeRequest("/WS/OTHER"), 404,
         std::string(web::HttpReply::stockContent(404))},
        {"HTTP/1.0 is no upgrade", upgradeRequest("/WS/ECHO", "HTTP/1.0"), 200, "ordinary"},
        {"POST is no upgrade", "POST /WS/ECHO HTTP/1.1\r\nConnection: upgrade\r\nUpgrade: websocket\r\n\r\n", 404,
         std::string(web::HttpReply::stockContent(404))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RawReply reply = roundTrip(port, c.request, true);
        EXPECT_EQ(reply.status(), c.status);
        EXPECT_EQ(reply.body(), c.body);
    }
}

// The route is registered and its path matches, yet the reply must be 404. The callback would
// answer 200 and set the flag, so either check exposes a call.
TEST(PlainWebSocketTest, AnUpgradeWithoutTlsIsNotHandedToTheRoute)
{
    vqtest::RecordingReporter log;
    web::ListenerConfiguration c;
    c.threadCount = [] { return 1u; };
    web::AsioServer server(log, c, nullptr, vqtest::realTime(), "UnsecureFrontendServer");
    bool called = false;
    server.addWebSocketRoute("/WS/ECHO", {}, [&](const web::HttpRequest&, const std::shared_ptr<web::SslStream>&) {
        called = true;
        return web::WebSocketRouteResult(web::HttpReply(200, ""));
    });
    ASSERT_TRUE(server.start());
    const RawReply reply = roundTrip(server.localPort(), upgradeRequest("/WS/ECHO"));
    EXPECT_EQ(reply.status(), 404);
    EXPECT_FALSE(called);
}

}  // namespace
