/*
 * Starts a real server for each row of a table, sends it one raw GET and compares the reply with
 * the redirect or refusal the row expects. A route matching any path hands the request to a
 * handler built from the row's secure port and public host name. That port shows up only in the
 * Location text: the test connects to the server's own local port and opens nothing on the secure
 * one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "web/server/AsioServer.h"
#include "web/server/RedirectionHandler.h"

namespace
{

TEST(RedirectionHandlerTest, GetsAreSentToTheSecurePort)
{
    struct Case
    {
        const char* what;
        std::uint16_t port;
        std::string head;  // request line and headers, without the final empty line
        int status;
        std::string location;
        std::string publicHostname = {};
    };
    // The port in the Host header is discarded and the handler's own takes its place, left out
    // when it is 443: [::1]:80 with 8443 gives [::1]:8443, console.example:80 with 443 gives plain
    // console.example. A sixth value sets the public name, which replaces an IPv6 literal or an
    // unusable Host but yields to a host name. Without it, an unusable Host gives 400 and a
    // missing one 404.
    const std::vector<Case> cases = {
        {"port 80 dropped, query kept", 443, "GET /a/b?x=1&y=%20 HTTP/1.1\r\nHost: console.example:80", 301,
         "https://console.example/a/b?x=1&y=%20"},
        {"other secure port", 8443, "GET /a?x=1 HTTP/1.1\r\nHost: console.example:80", 301,
         "https://console.example:8443/a?x=1"},
        {"lower-case header name", 443, "GET / HTTP/1.1\r\nhost: srv-1.local", 301, "https://srv-1.local/"},
        {"cut at a slash", 443, "GET /x HTTP/1.1\r\nHost: good.example/evil.example", 301, "https://good.example/x"},
        {"cut at an at sign", 443, "GET /x HTTP/1.1\r\nHost: good.example@evil.example", 301, "https://good.example/x"},
        {"IPv6 literal", 8443, "GET /x HTTP/1.1\r\nHost: [::1]:80", 301, "https://[::1]:8443/x"},
        {"first Host header counts", 443, "GET / HTTP/1.1\r\nHost: one\r\nHost: two", 301, "https://one/"},
        {"no host part", 443, "GET / HTTP/1.1\r\nHost: _x", 400, ""},
        {"no Host header", 443, "GET / HTTP/1.1\r\nAccept: */*", 404, ""},
        {"IPv6 literal with a public name", 8443, "GET /x?y HTTP/1.1\r\nHost: [fe80::1%25eth0]:80", 301,
         "https://console.example:8443/x?y", "console.example"},
        {"no host part with a public name", 443, "GET / HTTP/1.1\r\nHost: _x", 301, "https://console.example/",
         "console.example"},
        {"a host name wins over the public name", 443, "GET / HTTP/1.1\r\nHost: srv-1", 301, "https://srv-1/",
         "console.example"},
    };
    vqtest::RecordingReporter log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 1u; };
        web::AsioServer server(log, configuration, nullptr, vqtest::realTime(), "RedirectionServer");
        // The route's lambda keeps its own reference, so the handler lives as long as the server
        // can call it.
        auto handler = std::make_shared<web::RedirectionHandler>(c.port, c.publicHostname);
        server.addRoute("GET", ".*",
                        [handler](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                  std::shared_ptr<web::IConnection>) { return handler->redirect(request, body); });
        ASSERT_TRUE(server.start());
        // The added bytes end the last header line and then the head.
        const auto reply = httptest::roundTrip(server.localPort(), c.head + "\r\n\r\n");
        EXPECT_EQ(reply.status(), c.status);
        if (c.status == 301)
        {
            EXPECT_EQ(reply.statusLine(), "HTTP/1.0 301 Moved Permanently");
            // Comparing the whole reply also catches an extra header or a body.
            EXPECT_EQ(reply.bytes,
                      "HTTP/1.0 301 Moved Permanently\r\nContent-Length: 0\r\nLocation: " + c.location + "\r\n\r\n");
        }
        else
        {
            EXPECT_EQ(reply.body(), web::HttpReply::stockContent(c.status));
        }
    }
}

}  // namespace
