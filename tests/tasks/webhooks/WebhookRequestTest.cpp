/*
 * Checks how a webhook address and a hook id become an HTTP request, a text for the log and an
 * endpoint to connect to. A full address here is host, path and query followed by a colon and the
 * port, so the port stands at the very end and not behind the host. The tests are tables of such
 * addresses with the result, or the exception, that each must give.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/vocabulary/units/WebhookAddress.h"
#include "tasks/webhooks/WebhookRequest.h"

namespace
{

// The path moves into the request line and Host gets host and port: receiver/in/alerts:8443 gives
// POST /in/alerts and Host: receiver:8443. An address without a path asks for /, and an empty hook
// id leaves its header out.
TEST(WebhookRequest, HeadIsBuiltFromTheAddressWithHeadersInNameOrder)
{
    struct Case
    {
        const char* address;
        const char* hookId;
        const char* body;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"receiver/in/alerts:8443", "hook-7", R"({"a": 1})",
         "POST /in/alerts HTTP/1.1\r\nConnection: close\r\nContent-Length: 8\r\nContent-Type: application/json\r\n"
         "Host: receiver:8443\r\nx-vqserver-web-hook-id: hook-7\r\n\r\n{\"a\": 1}"},
        {"receiver:443", "", "",
         "POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n"
         "Content-Type: application/json\r\nHost: receiver:443\r\n\r\n"},
        // The length counts bytes, not characters.
        {"hooks.example/a?b=c:9000", "", "\xc3\xa9",
         "POST /a?b=c HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\nContent-Type: application/json\r\n"
         "Host: hooks.example:9000\r\n\r\n\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webhooks::buildWebhookRequest(c.address, c.hookId, c.body), c.expected) << c.address;
}

// A single CR or LF in the address or the hook id makes the build throw, as it would otherwise
// begin a header line of its own. In the third address \r is the escape for CR, so the break sits
// inside the host name.
TEST(WebhookRequest, LineBreaksNeverReachTheHead)
{
    struct Case
    {
        const char* address;
        const char* hookId;
    };
    for (const Case& c : std::vector<Case>{{"receiver/in\r\nX-Evil: 1:443", ""},
                                           {"receiver/in\nX-Evil: 1:443", ""},
                                           {"rece\river/in:443", ""},
                                           {"receiver/in:443", "id\r\nX-Evil: 1"},
                                           {"receiver/in:443", "id\n"}})
    {
        EXPECT_THROW(webhooks::buildWebhookRequest(c.address, c.hookId, "{}"), std::runtime_error)
            << c.address << " " << c.hookId;
    }
}

TEST(WebhookRequest, LogLinesNameSchemeHostAndPortOnly)
{
    struct Case
    {
        const char* address;
        const char* logged;
    };
    for (const Case& c : std::vector<Case>{
             {"receiver/in/alerts:8443", "https://receiver:8443"},
             {"receiver:8443", "https://receiver:8443"},
             {"no-port/x", "https://no-port"},
             {"hooks.example/services/T0KEN/B1/x?token=s3cret&sig=abc:443", "https://hooks.example:443"},
             {"hooks.example?token=s3cret", "https://hooks.example"},
             // User information before the host: its password is neither host nor port.
             {"user:pa55@hooks.example/x:443", "https://hooks.example:443"},
             {"user:12345@hooks.example/x", "https://hooks.example"},
             {"hooks.example/x:443abc", "https://hooks.example:443"},
             {"bad\nhost/x:1", "https://bad\\nhost:1"},
         })
    {
        EXPECT_EQ(utils::webhookLogForm(c.address), c.logged) << c.address;
    }
}

// Leading digits are enough for a port, so 80abc gives 80. Text without leading digits, 0, a
// negative number and 70000, which is above 65535, all fall back to 443.
TEST(WebhookRequest, EndpointIsTheHostBeforeAnyPathAndTheLeadingPortNumber)
{
    struct Case
    {
        const char* before;
        const char* after;
        const char* host;
        std::uint16_t port;
    };
    for (const Case& c : std::vector<Case>{{"receiver/in/alerts", "8443", "receiver", 8443},
                                           {"receiver?x", "80abc", "receiver", 80},
                                           {"receiver#frag", "8080", "receiver", 8080},
                                           {"receiver/x", "abc", "receiver", 443},
                                           {"receiver", "", "receiver", 443},
                                           {"receiver", "70000", "receiver", 443},
                                           {"receiver", "0", "receiver", 443},
                                           {"receiver", "-5", "receiver", 443}})
    {
        const auto endpoint = webhooks::webhookEndpoint(c.before, c.after);
        EXPECT_EQ(endpoint.host, c.host) << c.before << ":" << c.after;
        EXPECT_EQ(endpoint.port, c.port) << c.before << ":" << c.after;
    }
}

}  // namespace
