/*
 * Runs a chatbot request handler against a scripted TLS peer on the loopback address and checks
 * what reaches the caller. The fixture hands the peer's port and CA to the handler as settings and
 * supplies a builder callback that turns the parsed request into the body to send. The tests call
 * forward() and look at the reply, the recorded log lines and the counters of builder runs and
 * created data-access objects. A separate table test writes variants of server.ini and checks
 * which settings are read from them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "web/assistant/ChatbotHandler.h"
#include <boost/system/system_error.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "support/FakeDataAccessFactory.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"
#include "web/http/HttpReply.h"

namespace
{

// An absent header gives an empty string, so the comparison fails instead of front() being called
// on an empty list. A second value would go unnoticed.
std::string contentType(const web::HttpReply& reply)
{
    const auto values = reply.getHeaderValues("Content-Type");
    return values.empty() ? std::string() : values.front();
}

// Members are built in declaration order and later ones need earlier ones: tls gets the path of
// dir, peer gets the files of tls, and factory gets catalogue and dataLog. Destruction runs in
// reverse, so the directory outlives the peer.
class ChatbotHandlerTest : public ::testing::Test
{
protected:
    // The port comes from the running peer and is not fixed. Fields not set here, such as
    // securityLevel, keep their defaults.
    web::ChatbotHandler::AssistantSettings settings()
    {
        web::ChatbotHandler::AssistantSettings s;
        s.host = "127.0.0.1";
        s.port = peer.port();
        s.trustedCertificates = tls.ca();
        return s;
    }

    // The builder sends the console's "question" and the instance identifier.
    web::ChatbotHandler::BodyBuilder builder()
    {
        // The lambda captures this, so it must not outlive the fixture. find("question") is
        // dereferenced unchecked and its text is inserted without JSON escaping, so a request that
        // gets this far needs a plain string there.
        return [this](std::string& body, const utils::JsonObject& request, const boost::uuids::uuid& instance,
                      da::IIncidentsData&) {
            // Lets a test prove that a refused request never got as far as the builder.
            ++built;
            body = "{\"question\": \"" + request.find("question")->asString() + "\", \"instance\": \"" +
                   utils::toUuidString(instance) + "\"}";
        };
    }

    vqtest::TempDir dir;
    vqtest::LocalTlsFiles tls{dir.path()};
    vqtest::ScriptPeer peer{{"/usr/bin/python3", std::string(VQ_SOURCE_DIR) + "/tests/web/assistant/assistant_peer.py",
                             tls.certificate(), tls.key()}};
    // Debug is the level at which the exchange with the service is logged.
    vqtest::RecordingReporter log{Debug};
    // Data-access objects that are handed to the builder and never reach a database here.
    vqtest::RecordingReporter dataLog;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::FakeDataAccessFactory factory{nullptr, *catalogue, dataLog};
    const boost::uuids::uuid instance = utils::parseUuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    int built = 0;
};

// Covers requests that end before the builder runs: no settings give 503, an empty body gives 400,
// and a body that is not a JSON object throws to the caller. "42" is valid JSON but a number, so
// parsing alone is not enough.
TEST_F(ChatbotHandlerTest, NotConfiguredOrEmptyRequestsAreAnsweredHere)
{
    web::ChatbotHandler unconfigured(log, da::supplyDataArea<da::IIncidentsData>(factory), std::nullopt, instance);
    web::HttpReply reply;
    unconfigured.forward(reply, "{\"question\": \"x\"}", "/chat/v1/incident", builder());
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(contentType(reply), "text/html");
    EXPECT_EQ(reply.joinedContent(), std::string(web::HttpReply::stockContent(503)));

    web::ChatbotHandler handler(log, da::supplyDataArea<da::IIncidentsData>(factory), settings(), instance);
    // The reply still holds the 503 from above, so this also shows that status and content are
    // replaced, not appended to.
    handler.forward(reply, "", "/chat/v1/incident", builder());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.joinedContent(), std::string(web::HttpReply::stockContent(400)));
    EXPECT_THROW(handler.forward(reply, "not json", "/chat/v1/incident", builder()), utils::JsonParserError);
    EXPECT_THROW(handler.forward(reply, "42", "/chat/v1/incident", builder()), utils::JsonParserError);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ChatbotHandlerTest, TheServiceAnswerIsPassedOnUnchanged)
{
    web::ChatbotHandler handler(log, da::supplyDataArea<da::IIncidentsData>(factory), settings(), instance);
    web::HttpReply reply;
    handler.forward(reply, "{\"question\": \"why\"}", "/chat/v1/incident", builder());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(contentType(reply), "application/json");
    const std::string sent = "{\"question\": \"why\", \"instance\": \"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\"}";
    // The peer's answer carries the received body as a JSON string, hence the double escaping in
    // this literal.
    const std::string answer = "{\"received\": \"{\\\"question\\\": \\\"why\\\", \\\"instance\\\": "
                               "\\\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\\\"}\",\r\n\"type\": \"application/json\"}";
    EXPECT_EQ(reply.joinedContent(), answer);
    EXPECT_EQ(factory.created, 1);

    // The exchange is logged on one line: the CR LF of the answer became two blanks.
    std::string oneLine = answer;
    // Two characters give way to two blanks, so the length stays the same. The CR LF must be
    // present, since replace() at npos would throw.
    oneLine.replace(oneLine.find("\r\n"), 2, "  ");
    const auto lines = log.lines();
    // ASSERT, because lines[0] below would read past the end of an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Debug);
    EXPECT_EQ(lines[0].second, "AIChatbot: Request: " + sent + ", Response: status: 200, body: " + oneLine);
}

// A 200 with nothing in it is passed on as it is, still with the JSON content type, while a 404
// from the service turns into the stock 503 page.
TEST_F(ChatbotHandlerTest, AnEmptyAnswerAndAnErrorStatus)
{
    web::ChatbotHandler handler(log, da::supplyDataArea<da::IIncidentsData>(factory), settings(), instance);
    web::HttpReply reply;
    handler.forward(reply, "{\"question\": \"up?\"}", "/chat/v1/incident/checkAvailability", builder());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(contentType(reply), "application/json");
    EXPECT_EQ(reply.joinedContent(), "");

    // The service's own error and its body stay with the service.
    handler.forward(reply, "{\"question\": \"rate\"}", "/chat/v1/incident/rate", builder());
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.joinedContent(), std::string(web::HttpReply::stockContent(503)));
    // The log keeps the real status, which the caller sees only as 503, but not the text of the
    // error body.
    EXPECT_TRUE(log.contains("Response: status: 404, body: "));
    EXPECT_FALSE(log.contains("not here"));
}

TEST_F(ChatbotHandlerTest, AboveDebugNothingIsLogged)
{
    vqtest::RecordingReporter quiet{Info};
    web::ChatbotHandler handler(quiet, da::supplyDataArea<da::IIncidentsData>(factory), settings(), instance);
    web::HttpReply reply;
    handler.forward(reply, "{\"question\": \"why\"}", "/chat/v1/incident", builder());
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(quiet.lines().empty());
}

// A failed connection leaves forward() as an exception and is not turned into a 503 here, so the
// caller has to handle it. Only the port differs from the working settings.
TEST_F(ChatbotHandlerTest, AServiceThatCannotBeReachedIsAnErrorOfTheRoute)
{
    auto unreachable = settings();
    unreachable.port = 1;  // nothing listens there
    web::ChatbotHandler handler(log, da::supplyDataArea<da::IIncidentsData>(factory), unreachable, instance);
    web::HttpReply reply;
    EXPECT_THROW(handler.forward(reply, "{\"question\": \"why\"}", "/chat/v1/incident", builder()),
                 boost::system::system_error);
}

}  // namespace

namespace
{

// The assistant's settings as the server reads them at start; the security level by its names too.
TEST(ChatbotSettingsTest, SettingsAreReadWithTheSecurityLevelsNames)
{
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    struct Case
    {
        const char* lines;
        bool configured;
        // Compared as an optional: nullopt demands that no level was set, which is not the same as
        // level zero.
        std::optional<int> level;
    };
    // Without an address there is no assistant at all; an address alone is enough, and the level
    // is optional.
    const Case cases[] = {
        {"", false, std::nullopt},
        {"[Server]\nChatbotServerAddress=assistant.test\n", true, std::nullopt},
        {"[Server]\nChatbotServerAddress=assistant.test\n[Common]\nOpenSslSecurityLevel=Level1WithSha1\n", true,
         1 | 0x400},
        {"[Server]\nChatbotServerAddress=assistant.test\n[Common]\nOpenSslSecurityLevel=3\n", true, 3},
    };
    for (const Case& c : cases)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the manager opens it. Opening truncates, so nothing of the previous case survives.
        std::ofstream(dir.path() / "server.ini") << c.lines;
        const utils::ConfigurationManager configuration(log, dir.path() / "server.ini",
                                                        utils::ConfigurationManager::Role::Server);
        const std::optional<web::ChatbotHandler::AssistantSettings> settings =
            web::ChatbotHandler::readSettings(configuration);
        ASSERT_EQ(settings.has_value(), c.configured) << c.lines;
        if (!settings)
            continue;
        EXPECT_EQ(settings->host, "assistant.test");
        // No case sets a port, so 443 is the default that readSettings() fills in.
        EXPECT_EQ(settings->port, 443);
        EXPECT_EQ(settings->securityLevel, c.level) << c.lines;
    }
}

}  // namespace
