#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "web/api/ApiError.h"
#include "web/api/FilterExpression.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/server/AsioServer.h"

namespace api_error_reply_test
{

using utils::JsonValue;

// A list route of the public API as the handlers are built: query string, filter, grid request. What
// it refuses reaches the client through the connection.
class ApiErrorReplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.connectionTimeout = 20;
        configuration.connectionBufferMaxSize = 1 << 20;
        configuration.requestBodiesMaxMemory = 1 << 24;
        m_server =
            std::make_unique<web::AsioServer>(m_log, configuration, nullptr, vqtest::realTime(), "ApiTestServer");
        m_server->addRoute(
            "GET", "/api/v1/hosts(\\?.*)?", {"QUERY"},
            [](const web::HttpRequest& request, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                static constexpr std::array<std::string_view, 2> fields{"NAME", "SEVERITY"};
                static const std::vector<std::string> defaults{"id", "name"};
                std::string query;
                request.getParameter(query, "QUERY");
                const auto parameters = api_helper::parseQueryParameters(query);
                const std::string tree = api_helper::filterToJson(parameters.filter.value_or(""), fields);
                return web::HttpReply::jsonReply(200, api_helper::buildGridRequestJson(parameters, tree, defaults, {}));
            });
        // A refusal without a text of its own, and a failure whose text is the server's business.
        m_server->addRoute("GET", "/api/v1/fails/(\\w+)", {"HOW"},
                           [](const web::HttpRequest& request, web::HttpRequestBodyView,
                              std::shared_ptr<web::IConnection>) -> web::HttpReply {
                               std::string how;
                               request.getParameter(how, "HOW");
                               if (how == "bare")
                                   throw api_helper::ApiError(500, 24);
                               throw std::runtime_error("table secret_things is corrupt");
                           });
        ASSERT_TRUE(m_server->start());
        m_port = m_server->localPort();
    }

    httptest::RawReply get(const std::string& target)
    {
        return httptest::roundTrip(m_port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }

    vqtest::RecordingReporter m_log{0};
    std::unique_ptr<web::AsioServer> m_server;
    std::uint16_t m_port = 0;
};

TEST_F(ApiErrorReplyTest, AcceptedQueryBecomesAGridRequest)
{
    const auto reply = get("/api/v1/hosts?$filter=severity%20ge%202%20and%20name%20like%20%22web%25%22&$top=5");
    ASSERT_EQ(reply.status(), 200) << reply.bytes;
    const auto root = JsonValue::parseTextDefault(reply.body());
    EXPECT_EQ(JsonValue::findPath(root, "top")->asInt(), 5);
    EXPECT_EQ(JsonValue::findPath(root, "localFilters.filterTree.AND.0.SEVERITY.GE")->asInt(), 2);
    EXPECT_EQ(JsonValue::findPath(root, "localFilters.filterTree.AND.1.NAME.LIKE")->asString(), "WEB%");
}

TEST_F(ApiErrorReplyTest, RefusalsAnswerWithTheirStatusCodeAndMessage)
{
    struct Case
    {
        std::string target;
        std::int64_t code;
        std::string error;  // the start of the message
    };
    const std::vector<Case> cases{
        {"/api/v1/hosts?$bogus=1", 2, "Query contains unrecognized parameters"},
        {"/api/v1/hosts?$top=many", 8, "Incorrect query type"},
        {"/api/v1/hosts?$orderBy=name", 6, "'$orderBy' requires two args"},
        {"/api/v1/hosts?$filter=name%20eq%20%22a%22%20or%201=1", 2, "Query contains unrecognized parameters"},
        {"/api/v1/hosts?$filter=name%20eq%20%22a%22)%20or%20(1", 18, "Filter is invalid"},
        {"/api/v1/hosts?$accessGroup=", 11, "Incorrect access group"},
    };
    for (const auto& c : cases)
    {
        const auto reply = get(c.target);
        EXPECT_EQ(reply.status(), 400) << c.target;
        EXPECT_EQ(reply.header("Content-Type"), "application/json") << c.target;
        const auto body = JsonValue::parseTextDefault(reply.body());
        EXPECT_EQ(JsonValue::findPath(body, "code")->asInt(), c.code) << c.target;
        EXPECT_TRUE(JsonValue::findPath(body, "error")->asString().starts_with(c.error))
            << c.target << ": " << reply.body();
    }
    // A refusal is the client's to mend: logged, but not as an error the operator must act on.
    for (const auto& [level, text] : m_log.lines())
        if (text.find("HTTP error 400 while processing API requests") != std::string::npos)
            EXPECT_EQ(level, Info) << text;
    EXPECT_TRUE(m_log.contains("HTTP error 400 while processing API requests"));
}

// The client is told the table's words for an invalid filter; what the parser found goes to the log. A filter
// over a column the list lacks is a malformed request: the stock page, no API body.
TEST_F(ApiErrorReplyTest, FilterRefusalsKeepTheParsersDetailInTheLog)
{
    const auto invalid = get("/api/v1/hosts?$filter=name%20eq%20%22a%22%20and");
    EXPECT_EQ(invalid.status(), 400);
    EXPECT_EQ(invalid.body(), R"({"code": 18, "error": "Filter is invalid"})");
    EXPECT_TRUE(m_log.contains("Filter is invalid: cannot parse at offset"));

    const auto unknown = get("/api/v1/hosts?$filter=secret%20eq%201");
    EXPECT_EQ(unknown.status(), 400);
    EXPECT_NE(unknown.header("Content-Type"), "application/json");
    EXPECT_EQ(unknown.body().find("\"code\""), std::string::npos) << unknown.body();
    EXPECT_TRUE(m_log.contains("'SECRET' doesn't exist"));
}

// A refusal without a message still tells the client something; any other failure answers the stock page and
// keeps its text in the log.
TEST_F(ApiErrorReplyTest, FailuresNeverEchoTheirTextButAlwaysSaySomething)
{
    const auto bare = get("/api/v1/fails/bare");
    EXPECT_EQ(bare.status(), 500);
    const auto body = JsonValue::parseTextDefault(bare.body());
    EXPECT_EQ(JsonValue::findPath(body, "code")->asInt(), 24);
    EXPECT_EQ(JsonValue::findPath(body, "error")->asString(), "Unknown exception");
    bool loggedAsError = false;
    for (const auto& [level, text] : m_log.lines())
        loggedAsError |=
            level == Error && text.find("HTTP error 500 while processing API requests") != std::string::npos;
    EXPECT_TRUE(loggedAsError);

    const auto failed = get("/api/v1/fails/other");
    EXPECT_EQ(failed.status(), 500);
    EXPECT_EQ(failed.body().find("secret_things"), std::string::npos) << failed.body();
    EXPECT_TRUE(m_log.contains("secret_things"));
}

}  // namespace api_error_reply_test
