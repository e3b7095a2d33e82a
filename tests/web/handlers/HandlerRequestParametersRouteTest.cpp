/*
 * Runs the paging and JSON body helpers inside a route on a real listener, with a handler that
 * echoes the offset and count it worked out. Each case posts a page in the path and an optional
 * body, then checks the status and the reply text. The handler catches nothing, so the error cases
 * also show how the listener answers when a helper throws.
 */
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/server/AsioServer.h"

namespace
{

// A list route as the handlers read their paging: what a client sends and what it gets back, through a
// real listener, including the replies to requests that cannot be served.
TEST(HandlerRequestParametersRouteTest, ListRequestsAndTheirErrorReplies)
{
    vqtest::RecordingReporter log;
    web::ListenerConfiguration configuration;
    configuration.threadCount = [] { return 1u; };
    web::AsioServer server(log, configuration, nullptr, vqtest::realTime(), "ConsoleServer");
    // The pattern lets through an empty page, a leading minus and letters, so that values such as
    // "-1" and "x1" reach getPaging and are refused there rather than failing to match a route.
    server.addRoute(
        "POST", "/FRONTEND/LIST/(-?[0-9A-Za-z+]*)", {"PAGE"},
        [](const web::HttpRequest& request, web::HttpRequestBodyView body, std::shared_ptr<web::IConnection>) {
            // The body is parsed before paging is read, and an exception from either call leaves
            // the lambda and becomes the listener's 400 reply.
            const auto paging = web::getPaging(request, web::parseJsonBody(body));
            // Doubled braces are how fmt writes a literal brace.
            return web::HttpReply::jsonReply(
                200, fmt::format(R"({{"offset": {}, "count": {}}})", paging.offset, paging.count));
        });
    ASSERT_TRUE(server.start());

    struct Case
    {
        const char* what;
        std::string page;
        std::string body;
        int status;
        std::string reply;  // for 200
    };
    // Page 3 with a page size of 25 starts at 3 * 25 = 75, and with no body the page size is 100.
    // The case past 64 bits multiplies 99999999999999999 by 100000, about 10^22, whereas a signed
    // 64-bit integer ends near 9.2 * 10^18.
    const std::vector<Case> cases = {
        {"page of a page size", "3", R"({"pageSize": 25})", 200, R"({"offset": 75, "count": 25})"},
        {"wrapped body", "1", R"({"body": {"skip": 5, "top": 7}})", 200, R"({"offset": 5, "count": 7})"},
        {"no body", "", "", 200, R"({"offset": 0, "count": 100})"},
        {"negative page", "-1", "", 400, ""},
        {"page that is no number", "x1", "", 400, ""},
        {"offset past 64 bits", "99999999999999999", R"({"pageSize": 100000})", 400, ""},
        {"negative page size", "0", R"({"pageSize": -1})", 400, ""},
        {"skip without top", "0", R"({"skip": 5})", 400, ""},
        {"no JSON", "0", "{pageSize", 400, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Content-Length is taken from the body itself, so a case without a body sends 0.
        const auto reply = httptest::roundTrip(
            server.localPort(),
            fmt::format("POST /FRONTEND/LIST/{} HTTP/1.1\r\nHost: h\r\nContent-Length: {}\r\n\r\n{}", c.page,
                        c.body.size(), c.body));
        EXPECT_EQ(reply.status(), c.status) << reply.bytes;
        // Error replies must carry the stock text for their status, not the message of the
        // exception behind them.
        if (c.status == 200)
            EXPECT_EQ(reply.body(), c.reply);
        else
            EXPECT_EQ(reply.body(), web::HttpReply::stockContent(c.status));
    }
}

}  // namespace
