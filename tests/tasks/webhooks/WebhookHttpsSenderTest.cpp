#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "WebhookReceiverPeer.h"
#include "common/http/HttpsClientSession.h"
#include "support/FloodingPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/webhooks/WebhookHttpsSender.h"
#include "tasks/webhooks/WebhooksReceiver.h"

namespace
{

// A port on 127.0.0.1 that nothing listens on: bound, never listened to, so connections are refused.
class ClosedPort
{
public:
    ClosedPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(m_socket); }
    std::uint16_t port() const { return m_port; }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

class WebhookDelivery : public ::testing::Test
{
protected:
    // Clients that trust the receiver's certificate (or nothing at all).
    webhooks::WebhookHttpsSender sender(std::string trusted)
    {
        return webhooks::WebhookHttpsSender(
            log, [trusted](IReporting& sink, const std::string& host, std::uint16_t port) {
                auto client = std::make_unique<http::HttpsClientSession>(sink, host, port, trusted);
                client->setStepDeadline(utils::Ticks(20 * utils::kTicksPerSecond));
                return client;
            });
    }

    webhooks::WebhooksReceiver receiverAt(std::uint16_t port, const std::string& hookId = "")
    {
        webhooks::WebhooksReceiver receiver;
        receiver.id = 1;
        receiver.address = "localhost/in/alerts:" + std::to_string(port);
        receiver.registrationAddress = "localhost/hello:" + std::to_string(port);
        receiver.hookId = hookId;
        return receiver;
    }

    bool logged(int level, const std::string& text) const
    {
        for (const auto& line : log.lines())
            if (line.first == level && line.second == text)
                return true;
        return false;
    }

    vqtest::RecordingReporter log;
    whtest::WebhookReceiverPeer peer;
    const webhooks::WebhookPayload payload{R"({"eventType": "incident_created"})", "created incident id 17"};
};

TEST_F(WebhookDelivery, AcceptedEventIsOnePostWithTheReceiversHeaders)
{
    auto delivery = sender(peer.certificate());
    auto receiver = receiverAt(peer.port(), "hook-7");
    ASSERT_TRUE(delivery.sendEvent(receiver, payload));
    const std::string request = peer.request(0);
    EXPECT_EQ(whtest::headOf(request), "POST /in/alerts HTTP/1.1\r\nConnection: close\r\nContent-Length: 33\r\n"
                                       "Content-Type: application/json\r\nHost: localhost:" +
                                           std::to_string(peer.port()) + "\r\nx-vqserver-web-hook-id: hook-7\r\n");
    EXPECT_EQ(whtest::bodyOf(request), payload.body);
    const std::string where = "https://localhost:" + std::to_string(peer.port());
    EXPECT_TRUE(logged(Debug, "Webhooks: sending to '" + where + "' ok. Status: 200. Detail: created incident id 17"));
    EXPECT_TRUE(receiver.httpsClient) << "the client of the last request stays with the receiver";
}

TEST_F(WebhookDelivery, StatusesDecideAcceptanceDifferentlyForEventsAndTheFirstContact)
{
    struct Case
    {
        const char* plan;
        bool event;
        bool information;
    };
    for (const Case& c : std::vector<Case>{{R"({"default": {"status": 200}})", true, true},
                                           {R"({"default": {"status": 204}})", true, false},
                                           {R"({"default": {"status": 299}})", true, false},
                                           {R"({"default": {"status": 301}})", false, false},
                                           {R"({"default": {"status": 500}})", false, false},
                                           {R"({"default": {"status": 200, "after": "truncate"}})", true, true},
                                           {R"({"default": {"after": "drop"}})", false, false}})
    {
        peer.plan(c.plan);
        auto delivery = sender(peer.certificate());
        auto receiver = receiverAt(peer.port());
        EXPECT_EQ(delivery.sendEvent(receiver, payload), c.event) << c.plan;
        EXPECT_EQ(delivery.sendInformation(receiver, "{}"), c.information) << c.plan;
    }
    // The first contact goes to the registration address.
    EXPECT_EQ(whtest::headOf(peer.request(1)).substr(0, 22), "POST /hello HTTP/1.1\r\n");
}

TEST_F(WebhookDelivery, RefusedEventIsLoggedWithItsStatus)
{
    peer.plan(R"({"default": {"status": 500}})");
    auto delivery = sender(peer.certificate());
    auto receiver = receiverAt(peer.port());
    EXPECT_FALSE(delivery.sendEvent(receiver, payload));
    const std::string where = "https://localhost:" + std::to_string(peer.port());
    EXPECT_TRUE(logged(Info, "Webhooks: sending to '" + where +
                                 "' failed. Status: 500. Detail: created incident id 17. Error: 0: Success"));
}

TEST_F(WebhookDelivery, UnreachableOrUntrustedReceiverIsNotDelivered)
{
    ClosedPort closed;
    auto delivery = sender(peer.certificate());
    auto receiver = receiverAt(closed.port());
    EXPECT_FALSE(delivery.sendEvent(receiver, payload));
    EXPECT_TRUE(log.contains("Webhooks: https connection error: "));
    EXPECT_TRUE(logged(Info, "Webhooks: message was not delivered to: 'https://localhost:" +
                                 std::to_string(closed.port()) + "' (created incident id 17)"));
    EXPECT_FALSE(delivery.sendInformation(receiver, "{}"));

    // A receiver whose certificate is trusted by nobody gets no body.
    log.clear();
    vqtest::TempDir empty{"vq-no-trust"};
    auto distrustful = sender(empty.path().string());
    auto trusted = receiverAt(peer.port());
    EXPECT_FALSE(distrustful.sendEvent(trusted, payload));
    EXPECT_TRUE(log.contains("Webhooks: https connection error: "));
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(WebhookDelivery, AddressesThatAreNotHostPathAndPortAreNotContacted)
{
    auto delivery = sender(peer.certificate());
    for (const std::string& address :
         {"localhost/in:alerts:" + std::to_string(peer.port()), std::string("localhost/in")})
    {
        log.clear();
        auto receiver = receiverAt(peer.port());
        receiver.address = address;
        EXPECT_FALSE(delivery.sendEvent(receiver, payload)) << address;
        EXPECT_TRUE(log.contains("Webhooks: message was not delivered to: ") &&
                    log.contains("(created incident id 17)"))
            << address;
        EXPECT_FALSE(log.contains("https connection error")) << address;
    }
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(WebhookDelivery, HookIdWithALineBreakNeverLeavesTheServer)
{
    auto delivery = sender(peer.certificate());
    auto receiver = receiverAt(peer.port(), "hook\r\nX-Injected: yes");
    EXPECT_FALSE(delivery.sendEvent(receiver, payload));
    EXPECT_TRUE(log.contains("Webhooks: message was not delivered to: 'https://localhost:" +
                             std::to_string(peer.port()) + "' (Webhook request refused: line break in the hook id)"));
    EXPECT_THROW(delivery.sendInformation(receiver, "{}"), std::runtime_error);
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(WebhookDelivery, TokensInTheAddressNeverReachTheLog)
{
    // Receivers take their secret in the path or the query; every outcome's line names scheme, host and port.
    const std::string port = std::to_string(peer.port());
    const std::string tokened = "localhost/hooks/T0KEN-PATH-123/in?token=T0KEN-QUERY-456&x=1:" + port;
    struct Case
    {
        const char* plan;
        bool delivered;
        const char* line;
    };
    for (const Case& c : std::vector<Case>{{R"({"default": {"status": 200}})", true, "' ok. Status: 200."},
                                           {R"({"default": {"status": 500}})", false, "' failed. Status: 500."}})
    {
        log.clear();
        peer.plan(c.plan);
        auto delivery = sender(peer.certificate());
        auto receiver = receiverAt(peer.port());
        receiver.address = tokened;
        EXPECT_EQ(delivery.sendEvent(receiver, payload), c.delivered) << c.plan;
        EXPECT_TRUE(log.contains("Webhooks: sending to 'https://localhost:" + port + c.line)) << c.plan;
        EXPECT_FALSE(log.contains("T0KEN")) << c.plan;
    }
    // The receiver still got the whole target.
    EXPECT_EQ(
        whtest::headOf(peer.request(0)).rfind("POST /hooks/T0KEN-PATH-123/in?token=T0KEN-QUERY-456&x=1 HTTP/1.1", 0),
        0u);

    // Not delivered: unreachable, and refused before sending.
    log.clear();
    ClosedPort closed;
    auto delivery = sender(peer.certificate());
    auto unreachable = receiverAt(closed.port());
    unreachable.address = "localhost/hooks/T0KEN-PATH-123?token=T0KEN-QUERY-456:" + std::to_string(closed.port());
    EXPECT_FALSE(delivery.sendEvent(unreachable, payload));
    auto refused = receiverAt(peer.port(), "hook\r\nX-Injected: yes");
    refused.address = tokened;
    EXPECT_FALSE(delivery.sendEvent(refused, payload));
    EXPECT_TRUE(log.contains(
        "Webhooks: message was not delivered to: 'https://localhost:" + std::to_string(closed.port()) + "'"));
    EXPECT_TRUE(log.contains("Webhooks: message was not delivered to: 'https://localhost:" + port + "'"));
    EXPECT_FALSE(log.contains("T0KEN"));
}

// A receiver's reply is bounded: a header block or a body that never ends fails the delivery with its error,
// and the receiver gets to send little more than the limits and what the kernel buffers, not its flood.
TEST_F(WebhookDelivery, FloodingRepliesFailTheDeliveryBeforeTheyAreHeld)
{
    vqtest::TempDir dir("vq-webhook-flood");
    vqtest::LocalTlsFiles tls(dir.path());
    const http::ReplyLimits limits{4096, 65536};
    struct Case
    {
        const char* name;
        std::string prefix;
        std::string filler;
        const char* error;
    };
    const Case cases[] = {
        {"a header block that never ends", "HTTP/1.1 200 OK\r\n", vqtest::FloodingPeer::headerLine(),
         "Http reply header block is larger than the limit"},
        {"a chunked body that never ends", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         "4000\r\n" + std::string(0x4000, 'c') + "\r\n", "Http reply body is larger than the limit"},
        {"a body of 300 MB announced", "HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\n\r\n", std::string(65536, 'b'),
         "Http reply body is larger than the limit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.clear();
        vqtest::FloodingPeer flood(c.prefix, c.filler, &tls);
        webhooks::WebhookHttpsSender delivery(
            log,
            [&tls](IReporting& sink, const std::string& host, std::uint16_t port) {
                auto client = std::make_unique<http::HttpsClientSession>(sink, host, port, tls.ca());
                client->setStepDeadline(utils::Ticks(20 * utils::kTicksPerSecond));
                return client;
            },
            limits);
        auto receiver = receiverAt(flood.port());
        EXPECT_FALSE(delivery.sendEvent(receiver, payload));
        EXPECT_TRUE(log.contains(c.error));
        ASSERT_TRUE(receiver.httpsClient);
        EXPECT_LE(receiver.httpsClient->reply().body.size(), limits.bodyBytes);
        EXPECT_LT(flood.sentOnLastConnection(), vqtest::FloodingPeer::kHeldBound);
    }
}

}  // namespace
