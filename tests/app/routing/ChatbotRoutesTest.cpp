// The assistant's routes on a real listener on 127.0.0.1 over the incidents area's fake, forwarding to a
// stand-in assistant service over verified TLS.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/routing/ServerSettingsRoutes.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/Incident.h"
#include "support/FakeIncidentsData.h"
#include "support/HttpTestPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"
#include "web/assistant/ChatbotHandler.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/server/AsioServer.h"

namespace
{

// The identity given to the handler; the service must receive it as vqcUuid.
constexpr const char* kInstance = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
constexpr const char* kIncidentUuid = "11111111-2222-3333-4444-555555555555";
// The visibility rule in bind() admits alice to group 7 alone, so an incident of group 8 is hidden
// from her.
constexpr std::int32_t kAliceGroup = 7;
constexpr std::int32_t kOtherGroup = 8;

// Grants every route right, so a refusal in these tests comes from the handler's own checks and
// not from missing rights.
class AnyRight : public web::IAuthorizationProvider
{
public:
    bool authorize(const jwt::Token::UserUuid&, const std::string&, std::span<const taliso::AccessRight>) override
    {
        return true;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

// The stored incidents as the area reads them: each with its access group, some linked to a cloud incident.
class ChatbotIncidents : public vqtest::FakeIncidentsData
{
public:
    std::optional<da::Incident> getIncident(std::int32_t id) override
    {
        script.call<std::optional<da::Incident>>("getIncident");
        const auto found = groups.find(id);
        if (found == groups.end())
            return std::nullopt;
        da::Incident incident;
        incident.name = "incident";
        incident.accessGroup = found->second;
        return incident;
    }
    // The links are keyed by UUID, so this direction walks the map until a local id matches. An
    // incident without a link gives nullopt, which the route turns into 404.
    std::optional<kelvo_incidents::IncidentId> getIncidentKelvoUuidByDbId(std::int32_t id) override
    {
        script.call<std::optional<kelvo_incidents::IncidentId>>("getIncidentKelvoUuidByDbId");
        for (const auto& [uuid, local] : links)
            if (local == id)
                return kelvo_incidents::IncidentId{utils::parseUuid(uuid), boost::uuids::uuid{}};
        return std::nullopt;
    }
    // Looks the UUID up by its text, so the keys of `links` must be spelled exactly as
    // toUuidString writes them.
    std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& uuid) override
    {
        script.call<std::optional<std::int32_t>>("getIncidentDbIdByKelvoUuid");
        const auto found = links.find(utils::toUuidString(uuid));
        return found == links.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
    }

    // Access group by local incident id; an id that is absent here does not exist.
    std::map<std::int32_t, std::int32_t> groups;
    // Local incident id by the text of the cloud UUID.
    std::map<std::string, std::int32_t> links;
};

// A request goes from post() to the listener, through the gate to the ChatbotHandler, which looks
// the incident up in `incidents` and forwards the question to `peer`. The peer echoes what it was
// sent, so a test can compare the forwarded body word for word.
class ChatbotRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three incidents, each differing in one respect: 41 is in alice's group and linked, 42 is
        // linked but in the other group, 43 is in alice's group but has no link.
        incidents->groups = {{visibleId, kAliceGroup}, {hiddenId, kOtherGroup}, {unmappedId, kAliceGroup}};
        incidents->links = {{kIncidentUuid, visibleId}, {"99999999-2222-3333-4444-555555555555", hiddenId}};
        bind(settings(), utils::parseUuid(kInstance));
    }

    // Stops the listener while the gate, the stores and the fakes its routes use still exist.
    void TearDown() override { server->stop(); }

    web::ChatbotHandler::AssistantSettings settings() const
    {
        web::ChatbotHandler::AssistantSettings s;
        s.host = "127.0.0.1";
        s.port = peer.port();
        s.trustedCertificates = tls.ca();
        return s;
    }

    // Builds the gate, the listener and the handler anew, so a test can change the service's
    // settings or this server's identity midway. A nullopt `assistant` means that no service is
    // configured.
    void bind(std::optional<web::ChatbotHandler::AssistantSettings> assistant, const boost::uuids::uuid& instance)
    {
        // The running listener's routes were bound to the current gate, so it has to stop before
        // that gate is replaced.
        if (server)
            server->stop();
        gate =
            std::make_shared<web::RequestAuthHandler>(log, &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        web::ListenerConfiguration listener;
        listener.threadCount = [] { return 2u; };
        listener.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(log, listener, nullptr, vqtest::realTime(), "ConsoleServer");
        application::ServerSettingsHandlers handlers;
        handlers.chatbot = std::make_shared<web::ChatbotHandler>(
            log, [this] { return incidents; }, std::move(assistant), instance);
        // alice sees the incidents of her group; bob sees none.
        handlers.chatbot->setIncidentVisibility([](const jwt::Token& token, std::int32_t group) {
            // Both conditions must hold: bob fails the first for every group, alice fails the
            // second for group 8.
            return utils::toUuidString(token.getUserUuid().uuid()) == webtest::aliceUuid && group == kAliceGroup;
        });
        application::addServerSettingsRoutes(*server, *gate, audit, nullptr, handlers);
        ASSERT_TRUE(server->start());
    }

    httptest::RawReply post(const char* path, const std::string& body, const char* user = webtest::aliceUuid)
    {
        // The port is read for each request, since bind() may have put a new listener in place.
        // Content-Length counts the bytes of the body, so an empty body is announced as 0.
        return httptest::roundTrip(server->localPort(),
                                   fmt::format("POST {} HTTP/1.1\r\nHost: console\r\nAuthorization: Bearer {}\r\n"
                                               "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                                               path, webtest::userToken(user), body.size(), body));
    }

    // What the stand-in service received, from its echo.
    static std::string received(const httptest::RawReply& reply)
    {
        // Needs a JSON object with a text member `received`, so the callers assert status 200
        // before they read the echo.
        return utils::JsonValue::parseTextDefault(reply.body())->asObject().find("received")->asString();
    }

    vqtest::RecordingReporter log;
    std::shared_ptr<ChatbotIncidents> incidents = std::make_shared<ChatbotIncidents>();
    vqtest::TempDir dir;
    vqtest::LocalTlsFiles tls{dir.path()};
    // Members are initialised in the order they are declared: `tls` needs the folder of `dir`, and
    // the peer needs the certificate and key of `tls`. Moving one of them up would hand it
    // something not yet built.
    vqtest::ScriptPeer peer{{"/usr/bin/python3", std::string(VQ_SOURCE_DIR) + "/tests/web/assistant/assistant_peer.py",
                             tls.certificate(), tls.key()}};
    std::int32_t visibleId = 41;
    std::int32_t hiddenId = 42;
    std::int32_t unmappedId = 43;
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);
    webtest::FakeAuthentication authentication;
    AnyRight authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::unique_ptr<web::AsioServer> server;
};

TEST_F(ChatbotRoutesTest, QuestionsAboutAVisibleIncidentAreForwarded)
{
    // The caller names only the local id 41; the handler adds the cloud UUID from the link. The
    // null chatUuid is left out of the forwarded body.
    const httptest::RawReply byId =
        post("/FRONTEND/CHATBOT/INCIDENT",
             fmt::format(R"({{"incidentId": {}, "question": "why?", "chatUuid": null}})", visibleId));
    ASSERT_EQ(byId.status(), 200) << byId.bytes;
    EXPECT_EQ(received(byId),
              fmt::format(R"({{"vqcUuid": "{}","incidentId": {},"incidentUuid": "{}","question": "why?"}})", kInstance,
                          visibleId, kIncidentUuid));

    // The same incident named by its UUID: the handler finds local id 41, so the service gets both
    // identities either way. A chatUuid and a locale that are given are passed on, and the body is
    // written anew, without the line break and spaces of the request.
    const httptest::RawReply byUuid =
        post("/FRONTEND/CHATBOT/INCIDENT", fmt::format(R"({{"incidentId": "{}", "question": "q", "chatUuid": "c1",
                                                          "locale": "en-US"}})",
                                                       kIncidentUuid));
    ASSERT_EQ(byUuid.status(), 200) << byUuid.bytes;
    EXPECT_EQ(received(byUuid),
              fmt::format(R"({{"vqcUuid": "{}","chatUuid": "c1","incidentId": {},"incidentUuid": "{}","question": "q",)"
                          R"("locale": "en-US"}})",
                          kInstance, visibleId, kIncidentUuid));

    // The availability answer of the service is passed on as it came.
    const httptest::RawReply available =
        post("/FRONTEND/CHATBOT/AVAILABILITY", fmt::format(R"({{"incidentId": {}}})", visibleId));
    EXPECT_EQ(available.status(), 200);
    EXPECT_EQ(available.body(), "");
}

TEST_F(ChatbotRoutesTest, IncidentsTheCallerCannotSeeAreNotAskedAbout)
{
    struct Case
    {
        std::string body;
        const char* user;
        int status;
        const char* why;
    };
    // The first six cases share status 404, so a caller cannot tell a hidden incident from one
    // that does not exist. Incident 42 has a link, which leaves its group as the only reason for
    // refusal; 43 has the right group, which leaves the missing link. The last four fail on the
    // body itself and get 400.
    const Case cases[] = {
        {fmt::format(R"({{"incidentId": {}, "question": "q"}})", visibleId), webtest::bobUuid, 404, "not bob's"},
        {fmt::format(R"({{"incidentId": {}, "question": "q"}})", hiddenId), webtest::aliceUuid, 404, "other group"},
        {R"({"incidentId": "99999999-2222-3333-4444-555555555555", "question": "q"})", webtest::aliceUuid, 404,
         "other group by UUID"},
        {R"({"incidentId": "abcdefab-2222-3333-4444-555555555555", "question": "q"})", webtest::aliceUuid, 404,
         "not stored here"},
        {fmt::format(R"({{"incidentId": {}, "question": "q"}})", unmappedId), webtest::aliceUuid, 404,
         "no cloud identity"},
        {R"({"incidentId": 99999, "question": "q"})", webtest::aliceUuid, 404, "no such incident"},
        {R"({"incidentId": true, "question": "q"})", webtest::aliceUuid, 400, "wrong kind"},
        {fmt::format(R"({{"incidentId": {}}})", visibleId), webtest::aliceUuid, 400, "no question"},
        {"", webtest::aliceUuid, 400, "no body"},
        {"[1]", webtest::aliceUuid, 400, "not an object"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post("/FRONTEND/CHATBOT/INCIDENT", c.body, c.user).status(), c.status) << c.why;
}

TEST_F(ChatbotRoutesTest, RatingsAndTheServicesRefusals)
{
    // The stand-in knows no rating path: its 404 reaches the console as 503, without its body.
    const httptest::RawReply rated =
        post("/FRONTEND/CHATBOT/RATE", R"({"chatUuid": "c", "responseUuid": "r", "thumbsUp": false})");
    // A 404 passed through unchanged would read as if the console's own route were missing.
    EXPECT_EQ(rated.status(), 503);
    EXPECT_EQ(rated.body().find("not here"), std::string::npos);
    // Without thumbsUp the status is 400 and not the 503 above, so the body is refused before the
    // service's answer can matter.
    EXPECT_EQ(post("/FRONTEND/CHATBOT/RATE", R"({"chatUuid": "c", "responseUuid": "r"})").status(), 400);
}

TEST_F(ChatbotRoutesTest, UnconfiguredOrUntrustedServiceIsNotAsked)
{
    // The question is one that succeeds under the settings of SetUp, so each refusal below comes
    // from what bind() changed.
    const std::string question = fmt::format(R"({{"incidentId": {}, "question": "q"}})", visibleId);
    // Without this server's identity.
    bind(settings(), boost::uuids::uuid{});
    EXPECT_EQ(post("/FRONTEND/CHATBOT/INCIDENT", question).status(), 503);
    // Now the identity is present and the service's settings are absent; the answer is the same
    // 503.
    bind(std::nullopt, utils::parseUuid(kInstance));
    EXPECT_EQ(post("/FRONTEND/CHATBOT/AVAILABILITY", question).status(), 503);
    // A service whose certificate the machine does not trust is never sent the question.
    web::ChatbotHandler::AssistantSettings untrusted = settings();
    // Host and port stay right and only the trusted authority is taken away, so the connection
    // fails on the certificate check.
    untrusted.trustedCertificates.clear();
    bind(untrusted, utils::parseUuid(kInstance));
    // A failed connection gives 500, apart from the 503 of a service that is not configured.
    EXPECT_EQ(post("/FRONTEND/CHATBOT/INCIDENT", question).status(), 500);
}

}  // namespace
