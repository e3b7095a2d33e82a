// The console's remote shell routes as the console calls them: over 127.0.0.1 through the login gate, with a
// shell commander that answers the kept connection later, as the real one does from its own thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "tests/app/routing/FrontendOfflineRoutesFixture.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/handlers/IShellCommander.h"
#include "web/handlers/ShellAccessRights.h"
#include "web/handlers/frontend/FrontendShellRoutes.h"

namespace
{

// What the shell commander was asked, one line per call.
class RecordingShell : public web::IShellCommander
{
public:
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    void connect(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid session, User user,
                 utils::Ticks autoLogout, bool liveTerminal) override
    {
        answer(std::move(connection), fmt::format("connect {} {} {} {} {} {}", computerId, text(session),
                                                  text(user.first), user.second, autoLogout.count(), liveTerminal));
    }
    void command(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid, User,
                 std::string command) override
    {
        answer(std::move(connection), fmt::format("command {} [{}]", computerId, command));
    }
    void output(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid, User,
                std::uint64_t lastIdx) override
    {
        answer(std::move(connection), fmt::format("output {} {}", computerId, lastIdx));
    }
    void resize(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid, User, int cols,
                int rows) override
    {
        answer(std::move(connection), fmt::format("resize {} {}x{}", computerId, cols, rows));
    }
    void disconnect(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid, User,
                    bool force) override
    {
        answer(std::move(connection), fmt::format("disconnect {} {}", computerId, force));
    }

private:
    template <typename Tagged>
    static std::string text(const Tagged& uuid)
    {
        return utils::toUuidString(uuid.uuid());
    }

    // The reply goes from another thread after the route has answered 102, as the real broker's does.
    void answer(std::shared_ptr<web::IConnection> connection, std::string call)
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
        }
        std::thread([connection = std::move(connection), call = std::move(call)] {
            connection->reply(web::HttpReply::jsonReply(200, "\"" + call + "\""));
        }).detach();
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class NamedUsers : public web::AuthenticationProvider
{
public:
    jwt::Token createToken(web::AuthenticationInfo&) override { throw Error("no logins here"); }
    std::string getSsoToken(const jwt::Token&) override { return {}; }
    web::AuthenticationInfo registerToken(const jwt::Token&) override { return {}; }
    std::string getUserName(const jwt::Token&) override { return "Alice"; }
    Localization::Language getLanguage(const jwt::Token&) override { return Localization::EN_US; }
    Localization::Language getUserLanguage(const jwt::Token&) override { return Localization::EN_US; }
    bool isQolUser(const jwt::Token&) override { return false; }
    void openSession(const jwt::Token&, web::HttpReply&) override {}
    bool closeSession(const jwt::Token&, web::HttpReply&) override { return false; }
    bool updateSession(const jwt::Token&) override { return true; }
    void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>&) override {}
    void verifyToken(const jwt::Token&) override {}
    bool isTokenActive(const jwt::Token&, bool) override { return true; }
    std::optional<jwt::Token> refreshToken(const jwt::Token&, bool) override { return std::nullopt; }
};

constexpr const char* kSession = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

std::string tokenWithMethods(const char* user, const std::string& amr)
{
    std::string payload = std::string(R"({"sub":")") + user + R"(","sid":")" + kSession + "\"";
    if (!amr.empty())
        payload += R"(,"amr":)" + amr;
    return webtest::makeToken(payload + "}");
}

// alice holds both shell rights everywhere; bob holds them on Lab only, and only the first one on Sales.
class FrontendShellRoutes : public frontendtest::FrontendOfflineRoutesFixture
{
protected:
    FrontendShellRoutes()
    {
        const auto& rights = web::shellAccessRights();
        const auto everywhere = world.rights.users[world.alice].visibleGroups;
        for (const taliso::AccessRight& right : rights)
            world.rights.users[world.alice].groupsOfRight[right] = everywhere;
        world.rights.users[world.bob].groupsOfRight[rights[0]] = {utils::parseUuid(gridcaptest::kLabUuid),
                                                                  utils::parseUuid(gridcaptest::kSalesUuid)};
        world.rights.users[world.bob].groupsOfRight[rights[1]] = {utils::parseUuid(gridcaptest::kLabUuid)};
        configure("");
    }

    // The handler again, over settings of the section [Server].
    void configure(const std::string& serverSettings)
    {
        std::ofstream(temporary.path() / "shell.ini") << "[Server]\n" << serverSettings;
        settings = std::make_unique<utils::ConfigurationManager>(world.reporter(), temporary.path() / "shell.ini",
                                                                 utils::ConfigurationManager::Role::Server);
        web::FrontendConsoleServices services = baseServices(settings.get());
        services.authentication = &names;
        services.shell = &shell;
        rebind(services);
    }

    httptest::RawReply post(const std::string& path, const std::string& body, const std::string& token)
    {
        const std::string request =
            fmt::format("POST {} HTTP/1.1\r\nHost: console\r\nAuthorization: Bearer {}\r\nContent-Type: "
                        "application/json\r\nContent-Length: {}\r\n\r\n{}",
                        path, token, body.size(), body);
        return httptest::roundTrip(server->localPort(), request);
    }

    std::string tfa(const char* user = webtest::aliceUuid) { return tokenWithMethods(user, R"(["pwd","tfa"])"); }

    RecordingShell shell;
    NamedUsers names;
    std::unique_ptr<utils::ConfigurationManager> settings;
};

TEST_F(FrontendShellRoutes, EachRouteHandsItsRequestToTheShellCommanderWhichAnswersTheConnection)
{
    struct Case
    {
        const char* route;
        const char* body;
        const char* call;
    };
    const Case cases[] = {
        {"CONNECT", R"({"liveTerminal":true})",
         "connect 200 aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee 11111111-2222-3333-4444-555555555555 Alice 18000000000 "
         "true"},
        {"COMMAND", R"({"command":"dir C:\\"})", "command 200 [dir C:\\]"},
        // Members of another type, or missing, take their defaults.
        {"COMMAND", R"({"command":5})", "command 200 []"},
        {"OUTPUT", R"({"lastIdx":2.9})", "output 200 2"},
        {"OUTPUT", "{}", "output 200 0"},
        {"RESIZE", R"({"cols":120,"rows":40})", "resize 200 120x40"},
        // Without Server.ShellRequiresForceClose the console's force is not honoured.
        {"DISCONNECT", R"({"force":true})", "disconnect 200 false"},
    };
    for (const Case& c : cases)
    {
        const auto reply = post(fmt::format("/FRONTEND/MACHINES/200/SHELL/{}", c.route), c.body, tfa());
        EXPECT_EQ(reply.status(), 200) << c.route << " " << reply.bytes;
        EXPECT_EQ(reply.body(), std::string("\"") + c.call + "\"") << c.route;
    }
    EXPECT_EQ(shell.calls().size(), std::size(cases));
}

TEST_F(FrontendShellRoutes, SettingsChangeTheAutoLogoutAndHonourForce)
{
    configure("ShellAutoLogoutTime=60\nShellRequiresForceClose=true\n");
    EXPECT_EQ(post("/FRONTEND/MACHINES/200/SHELL/CONNECT", "{}", tfa()).body(),
              "\"connect 200 aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee 11111111-2222-3333-4444-555555555555 Alice "
              "600000000 false\"");
    EXPECT_EQ(post("/FRONTEND/MACHINES/200/SHELL/DISCONNECT", R"({"force":true})", tfa()).body(),
              "\"disconnect 200 true\"");
}

TEST_F(FrontendShellRoutes, ResizeWithoutBothSizesAsksNothing)
{
    // Called directly: over the listener nobody would answer after the 102, and the console would wait for
    // the connection's deadline.
    web::HttpRequest request;
    request.method = "POST";
    request.arguments = {{"MACHINE", "200"}};
    const std::string body = R"({"cols":80})";
    const web::HttpReply reply = handler->shell().shellResize(
        request, web::HttpRequestBodyView{body.data(), body.size()}, jwt::Token(tfa()), nullptr);
    EXPECT_EQ(reply.getStatus(), 102);
    EXPECT_TRUE(shell.calls().empty());
}

TEST_F(FrontendShellRoutes, RefusalsComeBeforeTheShellCommanderAndLeaveTheirAuditRecords)
{
    struct Case
    {
        const char* label;
        std::string path;
        std::string body;
        std::string token;
        int status;
    };
    const std::string withBlank = tokenWithMethods(webtest::aliceUuid, R"(["pwd", "tfa"])");
    const Case cases[] = {
        {"empty body", "/FRONTEND/MACHINES/200/SHELL/CONNECT", "", tfa(), 400},
        {"no amr", "/FRONTEND/MACHINES/200/SHELL/CONNECT", "{}", tokenWithMethods(webtest::aliceUuid, ""), 401},
        {"no tfa", "/FRONTEND/MACHINES/200/SHELL/CONNECT", "{}", tokenWithMethods(webtest::aliceUuid, R"(["pwd"])"),
         401},
        // A blank after the comma makes the list unreadable: no second factor.
        {"blank in list", "/FRONTEND/MACHINES/200/SHELL/CONNECT", "{}", withBlank, 401},
        {"unknown computer", "/FRONTEND/MACHINES/999/SHELL/CONNECT", "{}", tfa(), 403},
        {"bob lacks the shell right on Sales", "/FRONTEND/MACHINES/100/SHELL/COMMAND", "{}", tfa(webtest::bobUuid),
         403},
        {"computer id out of range", "/FRONTEND/MACHINES/99999999999/SHELL/CONNECT", "{}", tfa(), 400},
        {"malformed JSON", "/FRONTEND/MACHINES/200/SHELL/CONNECT", "{\"liveTerminal\":", tfa(), 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post(c.path, c.body, c.token).status(), c.status) << c.label;
    EXPECT_TRUE(shell.calls().empty());

    // The refusals of the audited routes are recorded by the adapter: FORBIDDEN for 403, FAILURE otherwise.
    int forbidden = 0;
    int failed = 0;
    for (const ah::ActionHistoryRecord& record : auditStore.records())
    {
        EXPECT_TRUE(record.operation == static_cast<std::int32_t>(ah::ActionHistoryOperation::RemoteConnect) ||
                    record.operation == static_cast<std::int32_t>(ah::ActionHistoryOperation::RemoteCommand));
        (record.status == 1 ? forbidden : failed)++;
    }
    EXPECT_EQ(forbidden, 2);
    EXPECT_GE(failed, 4);

    // bob holds both rights on Lab.
    EXPECT_EQ(post("/FRONTEND/MACHINES/200/SHELL/COMMAND", R"({"command":"whoami"})", tfa(webtest::bobUuid)).status(),
              200);
}

TEST_F(FrontendShellRoutes, AcceptedRequestsLeaveTheRecordsToTheShellCommander)
{
    ASSERT_EQ(post("/FRONTEND/MACHINES/200/SHELL/CONNECT", "{}", tfa()).status(), 200);
    EXPECT_TRUE(auditStore.records().empty());
}

TEST_F(FrontendShellRoutes, SwitchesOfTheFeatureAndTheSecondFactor)
{
    configure("EnabledFeatures=239\nShellRequires2FA=false\n");
    EXPECT_EQ(post("/FRONTEND/MACHINES/200/SHELL/CONNECT", "{}", tfa()).status(), 404);

    configure("ShellRequires2FA=false\n");
    const auto reply =
        post("/FRONTEND/MACHINES/200/SHELL/OUTPUT", R"({"lastIdx":7})", tokenWithMethods(webtest::aliceUuid, ""));
    EXPECT_EQ(reply.body(), "\"output 200 7\"");
}

}  // namespace
