/*
 * Sends raw HTTP requests for the audit link route to a real listener and compares the redirect or
 * error reply that comes back, so parsing, routing and link building are tested together. The
 * fixture builds and starts the server before each of its tests, and the tests reach it only
 * through its request helper. The Host header sent there comes back as the base of the expected
 * links. A last test needs no server and calls the query string and link builders directly.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/JsonObject.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "web/handlers/AuditLinkHandler.h"
#include "web/handlers/ConsoleLinks.h"
#include "web/server/AsioServer.h"

namespace
{

// The address the link should carry: the request's Host, as the listener's own resolver would give it.
class HandlerLinksHostBaseUrl : public web::IPublicBaseUrl
{
public:
    std::string baseUrl(const web::HttpRequest& request) const override
    {
        const std::string* host = request.findHeader("Host");
        return "https://" + (host ? *host : std::string("fallback.example:8443"));
    }
};

// A console listener on 127.0.0.1 with the audit link route as the route table registers it.
class HandlerAuditLinkFixture : public ::testing::Test
{
protected:
    // Routes are added before the listener starts, and the tests ask for its port only after that.
    void SetUp() override
    {
        web::ListenerConfiguration configuration;
        // The thread count is given as a callable, here one that yields a single thread.
        configuration.threadCount = [] { return 1u; };
        m_server =
            std::make_unique<web::AsioServer>(m_log, configuration, nullptr, vqtest::realTime(), "ConsoleServer");
        // The route's lambda captures this shared pointer by value, so the handler outlives SetUp
        // for as long as the route is held.
        auto handler = std::make_shared<web::AuditLinkHandler>(m_baseUrl);
        m_server->addRoute(web::AuditLinkHandler::routeMethods, web::AuditLinkHandler::routePath,
                           web::AuditLinkHandler::routeCaptures(),
                           [handler](const web::HttpRequest& request, web::HttpRequestBodyView,
                                     std::shared_ptr<web::IConnection>) { return handler->handleAuditLink(request); });
        // A fatal failure here makes GoogleTest skip the test body, so no request is sent to a
        // listener that did not start.
        ASSERT_TRUE(m_server->start());
    }

    // The target goes into the request line unchanged, so callers must percent-encode it
    // themselves; a raw space would end the target early. No body and no Content-Length are sent,
    // even when the method is POST.
    httptest::RawReply get(const std::string& target, const std::string& method = "GET")
    {
        return httptest::roundTrip(m_server->localPort(),
                                   method + " " + target + " HTTP/1.1\r\nHost: console.example:8443\r\n\r\n");
    }

    // The link as a browser reads it: the query split and decoded by Python's standard library.
    static std::string decodedQuery(const std::string& link)
    {
        std::string output;
        // The link stands between single quotes in the command, so it must contain none itself.
        // Blank values are kept, so "ott=" would appear as an empty string instead of vanishing,
        // and the sorted keys make the output independent of parameter order.
        const int code = httptest::runCommand(
            "/usr/bin/python3 -c 'import json, sys, urllib.parse; "
            "print(json.dumps(dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(sys.argv[1]).query, "
            "keep_blank_values=True)), sort_keys=True))' '" +
                link + "'",
            output);
        // This is EXPECT rather than ASSERT because GoogleTest's fatal assertions can only be used
        // in functions returning void.
        EXPECT_EQ(code, 0) << output;
        // Python's print ends its output with a newline, which is not part of the JSON text.
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    }

private:
    vqtest::RecordingReporter m_log;
    HandlerLinksHostBaseUrl m_baseUrl;
    // Declared last and therefore destroyed first, so the server is gone before the reporter and
    // the base URL resolver it was set up with.
    std::unique_ptr<web::AsioServer> m_server;
};

// GET and POST must both answer 302 with an empty body and the same Location.
TEST_F(HandlerAuditLinkFixture, RedirectsToTheAuditPage)
{
    struct Case
    {
        const char* what;
        std::string target;
        std::string location;
    };
    // The expected links fix the parameter order: ott comes before locale even when the request
    // names locale first. The filter ACTION EQ LOGIN turns into {"AHOPERATION": {"EQ": 40}} and is
    // then percent-encoded; %20 and + both count as spaces, and lower case gives the same result.
    // In the last case %26, %3D and %23 are encoded again, since a bare & or # would cut the ott
    // value short.
    const std::vector<Case> cases = {
        {"no query", "/FRONTEND/AUDITLINK", "https://console.example:8443/console/audit"},
        {"ott then locale", "/FRONTEND/AUDITLINK?locale=ja-jp&ott=abc123",
         "https://console.example:8443/console/audit?ott=abc123&locale=ja-jp"},
        {"empty filter is no filter", "/FRONTEND/AUDITLINK?$filter=&ott=x",
         "https://console.example:8443/console/audit?ott=x"},
        {"filter", "/FRONTEND/AUDITLINK?$filter=ACTION%20EQ%20LOGIN",
         "https://console.example:8443/console/audit?filters=%7B%22AHOPERATION%22%3A%20%7B%22EQ%22%3A%2040%7D%7D"},
        {"lower-case filter", "/FRONTEND/AUDITLINK?$filter=action+eq+login",
         "https://console.example:8443/console/audit?filters=%7B%22AHOPERATION%22%3A%20%7B%22EQ%22%3A%2040%7D%7D"},
        {"encoded separators stay in the value", "/FRONTEND/AUDITLINK?ott=a%26b%3Dc%23d",
         "https://console.example:8443/console/audit?ott=a%26b%3Dc%23d"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const std::string method : {"GET", "POST"})
        {
            const auto reply = get(c.target, method);
            EXPECT_EQ(reply.status(), 302);
            // The header lookup gives an optional, so a missing Location fails the comparison too.
            EXPECT_EQ(reply.header("Location"), c.location);
            EXPECT_EQ(reply.body(), "");
        }
    }
}

// Follows one request through the redirect and back through an independent decoder, so that an
// encoding error cannot be hidden by a matching error in the project's own decoding.
TEST_F(HandlerAuditLinkFixture, TheConsoleReadsTheSameTexts)
{
    const auto reply = get("/FRONTEND/AUDITLINK?$filter=STATUS+EQ+SUCCESS+AND+ACTION+EQ+LOGIN+OR+USER+EQ+%22adm%26n%22"
                           "&ott=o%2Bt%20t&locale=en-us");
    ASSERT_EQ(reply.status(), 302);
    const auto link = reply.header("Location").value_or("");
    // Line breaks, spaces, quotes and braces may appear in the link only in percent-encoded form.
    EXPECT_EQ(link.find_first_of("\r\n \"{}"), std::string::npos) << link;

    const auto query = utils::JsonValue::parseTextDefault(decodedQuery(link));
    std::string filters;
    utils::JsonObject::getString(query, "filters", filters);
    // AND binds tighter than OR, so the first two conditions form one AND group beside the USER
    // condition. The user value arrives as adm&n and leaves in upper case. The comparison is by
    // text, so spacing counts as well, including the missing space after the commas between list
    // items.
    EXPECT_EQ(filters, R"({"OR": [{"AND": [{"AHSTATUS": {"EQ": 0}},{"AHOPERATION": {"EQ": 40}}]},)"
                       R"({"AHUSER": {"EQ": "ADM&N"}}]})");
    // The filters text is JSON the console can read.
    EXPECT_NO_THROW(utils::JsonValue::parseTextDefault(filters));
    std::string ott;
    utils::JsonObject::getString(query, "ott", ott);
    // The request's o%2Bt%20t means "o+t t"; the encoded plus must stay a plus and not become a
    // space.
    EXPECT_EQ(ott, "o+t t");
}

// A refused query must give a 400 with a JSON body and no redirect at all. Filter errors share
// code 18, while a repeated parameter name is reported as a query error with code 2.
TEST_F(HandlerAuditLinkFixture, RefusedQueriesGetTheApiErrorReply)
{
    struct Case
    {
        const char* what;
        std::string target;
        std::string body;
    };
    const std::string invalidFilter = R"({"code": 18, "error": "Filter is invalid"})";
    const std::vector<Case> cases = {
        {"no such operation", "/FRONTEND/AUDITLINK?$filter=ACTION%20EQ%20LOGGEDIN", invalidFilter},
        {"operator outside the list", "/FRONTEND/AUDITLINK?$filter=ACTION%20XX%20LOGIN", invalidFilter},
        {"field outside the list", "/FRONTEND/AUDITLINK?$filter=PASSWORD%20EQ%20%221%22", invalidFilter},
        {"dangling AND", "/FRONTEND/AUDITLINK?$filter=USER%20EQ%20%22A%22%20AND", invalidFilter},
        {"unbalanced parenthesis", "/FRONTEND/AUDITLINK?$filter=(STATUS%20EQ%20SUCCESS", invalidFilter},
        {"SQL in a value", "/FRONTEND/AUDITLINK?$filter=USER%20EQ%20%22x%22%20OR%201=1%20--", invalidFilter},
        {"a name given twice", "/FRONTEND/AUDITLINK?ott=a&ott=b",
         R"({"code": 2, "error": "Query contains unrecognized parameters"})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto reply = get(c.target);
        EXPECT_EQ(reply.status(), 400);
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
        EXPECT_EQ(reply.body(), c.body);
        // With no Location header, a client has no partly built link to follow.
        EXPECT_FALSE(reply.header("Location"));
    }
}

// Checks the builders without a server, mainly the difference between an absent value and an empty
// one.
TEST(HandlerConsoleLinksTest, QueryStringsAndLinks)
{
    // Parameters without a value are left out, and when none remain the URL gets no question mark
    // either.
    const std::vector<web::NamedQueryParameter> none{{"a", std::nullopt}, {"b", std::nullopt}};
    EXPECT_EQ(web::buildQueryString("https://h/p", none), "https://h/p");
    // Names are encoded as well as values: "c d" becomes c%20d. Encoding works on bytes, so é, two
    // bytes in UTF-8, becomes %C3%A9.
    const std::vector<web::NamedQueryParameter> some{{"a", "1"}, {"b", std::nullopt}, {"c d", "x y&z=é"}};
    EXPECT_EQ(web::buildQueryString("https://h/p", some), "https://h/p?a=1&c%20d=x%20y%26z%3D%C3%A9");
    // These are the characters that need no escaping in a URL, so they must pass through
    // unchanged.
    EXPECT_EQ(web::percentEncodeQueryComponent("AZaz09-._~"), "AZaz09-._~");

    // A Host value with line breaks cannot split the Location header; the filter's own line breaks go.
    EXPECT_EQ(web::buildConsoleLink("{\r\n\"A\": 1\r\n}", std::nullopt, std::string("en\r\nX: y"), "audit",
                                    "https://evil\r\nSet-Cookie: a=b"),
              "https://evilSet-Cookie: a=b/console/audit?filters=%7B%22A%22%3A%201%7D&locale=en%0D%0AX%3A%20y");
    // An empty filter text means no filter, but an ott that is present and empty is still written
    // as "ott=". Only std::nullopt leaves it out.
    EXPECT_EQ(web::buildConsoleLink("", std::string(""), std::nullopt, "incidents", "https://h"),
              "https://h/console/incidents?ott=");
}

}  // namespace
