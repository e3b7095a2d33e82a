#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/uuid/string_generator.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/shell/ShellCommanderHandler.h"
#include "agents/shell/ShellFakes.h"
#include "common/json/JsonValue.h"
#include "common/utils/Base64Url.h"
#include "common/utils/SystemTimeSource.h"
#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/IAuthenticationProvider.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/IBearerSignOn.h"
#include "web/auth/RequestAuthHandler.h"

using agentstest::FakeConnection;
using shell_commander::IShellSocket;
using shell_commander::ShellCommanderHandler;
using Handler = ShellCommanderHandler;
using shelltest::AllowAll;
using shelltest::FakeSocket;
using shelltest::OpenAuthentication;
using shelltest::RecordingAudit;
using shelltest::RecordingAuthorization;
using shelltest::tokenOf;

namespace
{

constexpr const char* computerUuid = "6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f";
constexpr const char* aliceUuid = "11111111-2222-3333-4444-555555555555";
constexpr const char* bobUuid = "99999999-8888-7777-6666-555555555555";

boost::uuids::uuid uuidOf(const char* text)
{
    return boost::uuids::string_generator()(text);
}

utils::JsonValuePtr json(const std::string& text)
{
    return utils::JsonValue::parseTextDefault(text);
}

// The broker over a real control channel whose I/O service the test runs by hand.
struct ShellFixture
{
    ShellFixture()
    {
        machines.add(5, "pc-5", uuidOf(computerUuid));
        shell.setControlHandler(&control);
        shell.setAuthHandler(auth.get());
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    Handler::User alice() const { return {Handler::UserUuid(uuidOf(aliceUuid)), "alice"}; }
    Handler::User bob() const { return {Handler::UserUuid(uuidOf(bobUuid)), "bob"}; }

    std::shared_ptr<FakeConnection> connect(Handler::SessionUuid session, Handler::User user, bool live = false)
    {
        auto connection = std::make_shared<FakeConnection>();
        shell.connect(connection, 5, session, std::move(user), utils::Ticks(1800 * utils::kTicksPerSecond), live);
        drain();
        return connection;
    }

    template <typename Call>
    std::shared_ptr<FakeConnection> console(Call&& call)
    {
        auto connection = std::make_shared<FakeConnection>();
        call(connection);
        drain();
        return connection;
    }

    // The agent's status poll as it arrives on the agents' listener.
    std::shared_ptr<FakeConnection> poll(const std::string& body = R"({"shellError":"","shellConnected":true})")
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", std::string("pc-5:") + computerUuid);
        auto connection = std::make_shared<FakeConnection>();
        EXPECT_EQ(control.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection).status,
                  102);
        drain();
        return connection;
    }

    web::HttpReply postOutput(const std::string& body)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", std::string("pc-5:") + computerUuid);
        return shell.onShellOutput(request, web::HttpRequestBodyView{body.c_str(), body.size()}, nullptr);
    }

    std::shared_ptr<FakeSocket> attachAgent()
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", std::string("pc-5:") + computerUuid);
        return attach(shell.attachAgentSocket(request, factory("agent")));
    }

    std::shared_ptr<FakeSocket> attachFrontend()
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", "5");
        return attach(shell.attachFrontendSocket(request, factory("frontend")));
    }

    shell_commander::ShellSocketFactory factory(const std::string& expectedName)
    {
        return [expectedName](const std::string& name) {
            EXPECT_EQ(name, expectedName);
            return std::make_shared<FakeSocket>();
        };
    }

    static std::shared_ptr<FakeSocket> attach(const shell_commander::ShellSocketRouteResult& result)
    {
        const auto* socket = std::get_if<std::shared_ptr<IShellSocket>>(&result);
        if (!socket)
        {
            ADD_FAILURE() << "the upgrade was refused with " << std::get<web::HttpReply>(result).status;
            return nullptr;
        }
        return std::static_pointer_cast<FakeSocket>(*socket);
    }

    // Opens the agent socket on a thread of its own, as a listener would; the callback must come back
    // without waiting for the console.
    std::future<void> openAgent(const std::shared_ptr<FakeSocket>& agent)
    {
        auto opened = std::async(std::launch::async, [agent] { agent->open(); });
        waitForState(Handler::WaitingForFrontendSocket);
        return opened;
    }

    void waitForState(int state)
    {
        vqtest::eventually([&] { return shell.sessionState(5) == state; });
        ASSERT_EQ(shell.sessionState(5), state);
    }

    static void expectFinished(std::future<void>& opened)
    {
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the agent socket's open callback is still waiting";
        opened.get();
    }

    // A live terminal of alice's session, both sockets relaying.
    std::pair<std::shared_ptr<FakeSocket>, std::shared_ptr<FakeSocket>> liveTerminal()
    {
        connect(aliceSession, alice(), true);
        poll();
        auto agent = attachAgent();
        auto opened = openAgent(agent);
        auto frontend = attachFrontend();
        frontend->open();
        frontend->receive(tokenOf(aliceUuid));
        expectFinished(opened);
        EXPECT_EQ(shell.sessionState(5), Handler::LiveTerminalConnected);
        return {agent, frontend};
    }

    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    agentstest::RecordingStatusWriter statusWriter;
    RecordingAudit audit;
    OpenAuthentication authentication;
    RecordingAuthorization authorization;
    utils::SystemTimeSource systemTime;
    std::shared_ptr<web::RequestAuthHandler> auth = std::make_shared<web::RequestAuthHandler>(
        log, &authorization, &authentication, nullptr, std::make_unique<AllowAll>(), nullptr, systemTime);
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'700'000'000LL * utils::kTicksPerSecond))};
    control_channel::ControlHandler control{io, log, nullptr, &machines, nullptr, &statusWriter, systemTime};
    Handler shell{log, &audit, machines, time};
    Handler::SessionUuid aliceSession{uuidOf("aaaaaaaa-0000-0000-0000-000000000001")};
    Handler::SessionUuid aliceOtherBrowser{uuidOf("aaaaaaaa-0000-0000-0000-000000000002")};
    Handler::SessionUuid bobSession{uuidOf("bbbbbbbb-0000-0000-0000-000000000001")};
};

constexpr int connectOp = 62;
constexpr int disconnectOp = 63;
constexpr int commandOp = 64;
constexpr int success = 0;
constexpr int failure = 2;

TEST(ShellCommanderHandlerTest, LegacySessionFromConnectToDisconnect)
{
    ShellFixture f;
    auto connectRequest = f.connect(f.aliceSession, f.alice());
    EXPECT_FALSE(connectRequest->isReplied());
    EXPECT_TRUE(f.log.contains("Live terminal: initiating session for pc-5:" + std::string(computerUuid)));

    auto firstPoll = f.poll();
    EXPECT_EQ(firstPoll->body(),
              "{\r\n\"shellConnect\": {\r\n\"shellTime\": 1800,\r\n\"shellLiveTerminal\": false\r\n}\r\n}");
    auto connectedPoll = f.poll();
    EXPECT_FALSE(connectedPoll->isReplied()) << "the status job reads the poll and lets it wait";
    EXPECT_EQ(f.shell.sessionState(5), Handler::LegacyConnected);

    ASSERT_EQ(f.postOutput(R"({"shellOutput":"hello"})").status, 200);
    EXPECT_EQ(utils::JsonValue::writeShared(json(connectRequest->body())),
              R"({"connected":true,"lastIdx":1,"output":["hello"],"supportsLiveTerminal":false})");

    auto waitingOutput = f.console([&](auto c) { f.shell.output(c, 5, f.aliceSession, f.alice(), 1); });
    EXPECT_FALSE(waitingOutput->isReplied()) << "no output past index 1 yet";
    ASSERT_EQ(f.postOutput(R"({"shellOutput":"world"})").status, 200);
    const auto next = json(waitingOutput->body());
    EXPECT_EQ(utils::JsonValue::getPath(next, "lastIdx")->asInt(), 2);
    EXPECT_EQ(utils::JsonValue::getPath(next, "output")->asStringVector(), std::vector<std::string>{"world"});

    auto whole = f.console([&](auto c) { f.shell.output(c, 5, f.aliceSession, f.alice(), 0); });
    EXPECT_EQ(utils::JsonValue::getPath(json(whole->body()), "output")->asStringVector(),
              (std::vector<std::string>{"hello", "world"}));

    // The first command meets the waiting poll at once, the second waits for the next poll.
    auto first = f.console([&](auto c) { f.shell.command(c, 5, f.aliceSession, f.alice(), "dir"); });
    auto second = f.console([&](auto c) { f.shell.command(c, 5, f.aliceSession, f.alice(), "whoami /all"); });
    EXPECT_EQ(utils::JsonValue::getPath(json(first->body()), "connected")->asBool(), true);
    EXPECT_EQ(utils::JsonValue::writeShared(json(connectedPoll->body())),
              R"({"shellTransmit":{"shellCommand":"dir"}})");
    EXPECT_EQ(utils::JsonValue::writeShared(json(f.poll()->body())),
              R"({"shellTransmit":{"shellCommand":"whoami /all"}})");

    auto disconnectRequest = f.console([&](auto c) { f.shell.disconnect(c, 5, f.aliceSession, f.alice(), false); });
    EXPECT_FALSE(disconnectRequest->isReplied()) << "it waits for the agent to take the disconnect";
    EXPECT_EQ(f.shell.sessionState(5), Handler::Disconnecting);
    EXPECT_EQ(utils::JsonValue::writeShared(json(f.poll()->body())), R"({"shellDisconnect":{}})");
    EXPECT_EQ(disconnectRequest->status(), 200);
    EXPECT_EQ(f.shell.sessionCount(), 0u);

    EXPECT_EQ(f.poll()->status(), 400) << "the leftover status job answers 400 and is done";
    EXPECT_FALSE(f.poll()->isReplied());

    const std::vector<std::tuple<int, int, boost::uuids::uuid>> expected = {
        {connectOp, success, uuidOf(aliceUuid)},
        {commandOp, success, uuidOf(aliceUuid)},
        {commandOp, success, uuidOf(aliceUuid)},
        {disconnectOp, success, uuidOf(aliceUuid)},
    };
    EXPECT_EQ(f.audit.entries(), expected);
}

TEST(ShellCommanderHandlerTest, AgentThatCannotRunAShellEndsTheSession)
{
    struct Case
    {
        const char* body;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"ping":{}})", 501,
         "This feature is not supported by the Korvan Sentivar Connector running on the computer you are trying to "
         "connect to. Upgrade the Korvan Sentivar Connector to the latest available version."},
        {R"({"shellError":"Access is denied."})", 503, "Access is denied."},
    };
    for (const Case& c : cases)
    {
        ShellFixture f;
        auto connectRequest = f.connect(f.aliceSession, f.alice());
        f.poll();
        EXPECT_EQ(f.poll(c.body)->status(), 400) << c.body;
        EXPECT_EQ(connectRequest->status(), c.status) << c.body;
        EXPECT_EQ(utils::JsonValue::getPath(json(connectRequest->body()), "message")->asString(), c.message);
        EXPECT_EQ(f.shell.sessionCount(), 0u) << c.body;
        EXPECT_EQ(f.audit.entries(),
                  (std::vector<std::tuple<int, int, boost::uuids::uuid>>{{connectOp, failure, uuidOf(aliceUuid)}}))
            << c.body;
    }
}

TEST(ShellCommanderHandlerTest, UnreadableStatusLeavesSessionAndPollAlone)
{
    for (const char* body :
         {"not json", R"({"shellError":5})", R"({"shellError":""})", R"({"shellError":"","shellConnected":"yes"})"})
    {
        ShellFixture f;
        auto connectRequest = f.connect(f.aliceSession, f.alice());
        f.poll();
        auto poll = f.poll(body);
        EXPECT_FALSE(poll->isReplied()) << body;
        EXPECT_FALSE(connectRequest->isReplied()) << body;
        EXPECT_EQ(f.shell.sessionState(5), Handler::Initial) << body;
        EXPECT_TRUE(f.log.contains("ShellCommander")) << body;
    }
}

TEST(ShellCommanderHandlerTest, AgentWithoutConsoleIsAskedAgainUntilTheAutoLogoutPassed)
{
    ShellFixture f;
    f.connect(f.aliceSession, f.alice());
    f.poll();
    const std::string notConnected = R"({"shellError":"","shellConnected":false})";
    f.time.advance(utils::Ticks(1800 * utils::kTicksPerSecond));
    EXPECT_EQ(utils::JsonValue::writeShared(json(f.poll(notConnected)->body())),
              R"({"shellConnect":{"shellLiveTerminal":false,"shellTime":1800}})");
    f.time.advance(utils::Ticks(1));
    EXPECT_FALSE(f.poll(notConnected)->isReplied());
    EXPECT_EQ(f.shell.sessionState(5), Handler::Initial);
}

TEST(ShellCommanderHandlerTest, AgentReportingItsConsoleGoneEndsALegacySession)
{
    ShellFixture f;
    f.connect(f.aliceSession, f.alice());
    f.poll();
    f.poll();
    auto waitingOutput = f.console([&](auto c) { f.shell.output(c, 5, f.aliceSession, f.alice(), 0); });
    EXPECT_EQ(f.poll(R"({"shellError":"","shellConnected":false})")->status(), 400);
    EXPECT_EQ(waitingOutput->status(), 410);
    EXPECT_EQ(utils::JsonValue::writeShared(json(waitingOutput->body())),
              R"({"message":"Computer disconnected itself!"})");
    EXPECT_EQ(f.shell.sessionCount(), 0u);
}

TEST(ShellCommanderHandlerTest, AnotherConsoleMeetsTheOwnersSession)
{
    ShellFixture f;
    f.connect(f.aliceSession, f.alice());
    f.poll();
    f.poll();  // legacy from here on

    for (Handler::SessionUuid other : {f.bobSession, f.aliceOtherBrowser})
    {
        auto conflict = f.connect(other, other == f.bobSession ? f.bob() : f.alice());
        EXPECT_EQ(conflict->status(), 409);
        EXPECT_EQ(utils::JsonValue::writeShared(json(conflict->body())),
                  R"({"message":"User 'alice' is currently logged on this computer!","user":"alice"})");
    }
    auto command = f.console([&](auto c) { f.shell.command(c, 5, f.bobSession, f.bob(), "format c:"); });
    EXPECT_EQ(command->status(), 409);
    auto refused = f.console([&](auto c) { f.shell.disconnect(c, 5, f.bobSession, f.bob(), false); });
    EXPECT_EQ(refused->status(), 409);
    EXPECT_EQ(f.shell.sessionState(5), Handler::LegacyConnected);

    const std::vector<std::tuple<int, int, boost::uuids::uuid>> expected = {
        {connectOp, success, uuidOf(aliceUuid)},  {connectOp, failure, uuidOf(bobUuid)},
        {connectOp, failure, uuidOf(aliceUuid)},  {commandOp, failure, uuidOf(bobUuid)},
        {disconnectOp, failure, uuidOf(bobUuid)},
    };
    EXPECT_EQ(f.audit.entries(), expected);
}

TEST(ShellCommanderHandlerTest, RequestsForAComputerWithoutSession)
{
    ShellFixture f;
    const std::string notConnected = R"({"connected":false,"lastIdx":0,"output":[],"supportsLiveTerminal":false})";
    auto command = f.console([&](auto c) { f.shell.command(c, 5, f.aliceSession, f.alice(), "dir"); });
    auto output = f.console([&](auto c) { f.shell.output(c, 5, f.aliceSession, f.alice(), 0); });
    auto resize = f.console([&](auto c) { f.shell.resize(c, 5, f.aliceSession, f.alice(), 80, 25); });
    auto disconnect = f.console([&](auto c) { f.shell.disconnect(c, 5, f.aliceSession, f.alice(), true); });
    for (const auto& connection : {command, output, resize})
    {
        EXPECT_EQ(connection->status(), 200);
        EXPECT_EQ(utils::JsonValue::writeShared(json(connection->body())), notConnected);
    }
    EXPECT_EQ(disconnect->status(), 200);
    EXPECT_EQ(disconnect->body(), "");
}

TEST(ShellCommanderHandlerTest, DisconnectBeforeTheAgentAnsweredDropsTheSession)
{
    ShellFixture f;
    auto connectRequest = f.connect(f.aliceSession, f.alice());
    auto disconnect = f.console([&](auto c) { f.shell.disconnect(c, 5, f.aliceSession, f.alice(), false); });
    EXPECT_EQ(disconnect->status(), 200);
    EXPECT_EQ(f.shell.sessionCount(), 0u);
    EXPECT_EQ(f.poll()->status(), 400) << "the connect job of the dropped session";
}

TEST(ShellCommanderHandlerTest, AgentOutputPosts)
{
    struct Case
    {
        const char* what;
        std::string body;
        bool withSession;
        int status;
    };
    const std::vector<Case> cases = {
        {"no session", R"({"shellOutput":"x"})", false, 400}, {"empty body", "", true, 400},
        {"missing member", R"({"output":"x"})", true, 400},   {"not a string", R"({"shellOutput":7})", true, 400},
        {"empty output", R"({"shellOutput":""})", true, 200},
    };
    for (const Case& c : cases)
    {
        ShellFixture f;
        if (c.withSession)
            f.connect(f.aliceSession, f.alice());
        EXPECT_EQ(f.postOutput(c.body).status, c.status) << c.what;
        if (c.withSession)
        {
            EXPECT_EQ(f.shell.sessionState(5), Handler::Initial) << c.what << ": nothing changes";
        }
    }
}

TEST(ShellCommanderHandlerTest, LiveTerminalPairsAndRelaysBothWays)
{
    ShellFixture f;
    auto connectRequest = f.connect(f.aliceSession, f.alice(), true);
    EXPECT_EQ(utils::JsonValue::writeShared(json(f.poll()->body())),
              R"({"shellConnect":{"shellLiveTerminal":true,"shellTime":1800}})");
    auto agent = f.attachAgent();
    EXPECT_EQ(f.shell.sessionState(5), Handler::WaitingForAgentSocket);
    auto opened = f.openAgent(agent);
    EXPECT_EQ(utils::JsonValue::writeShared(json(connectRequest->body())),
              R"({"connected":true,"lastIdx":0,"output":[],"supportsLiveTerminal":true})");

    auto frontend = f.attachFrontend();
    frontend->open();
    EXPECT_EQ(f.shell.sessionState(5), Handler::WaitingForAuthorization);
    frontend->receive(tokenOf(aliceUuid));
    ShellFixture::expectFinished(opened);
    EXPECT_EQ(f.shell.sessionState(5), Handler::LiveTerminalConnected);
    EXPECT_TRUE(f.log.contains("Live terminal: websocket authorization success for computer 5"));
    ASSERT_EQ(f.authorization.rights.size(), 2u);
    EXPECT_EQ(f.authorization.rights[0].id, uuidOf("00000000-0000-0000-7004-000000000000"));
    EXPECT_EQ(f.authorization.rights[1].id, uuidOf("00000000-0000-0000-7022-000000000040"));
    EXPECT_EQ(f.authorization.rights[1].accessType, 5);

    agent->receive(std::string("C:\\>\0\x1b[0m", 8));
    frontend->receive("dir\r");
    EXPECT_EQ(frontend->sent(), std::vector<std::string>{std::string("C:\\>\0\x1b[0m", 8)});
    EXPECT_EQ(agent->sent(), std::vector<std::string>{"dir\r"});

    // Window size changes travel as jobs even in live mode.
    auto resize = f.console([&](auto c) { f.shell.resize(c, 5, f.aliceSession, f.alice(), 120, 40); });
    EXPECT_EQ(resize->status(), 200);
    EXPECT_EQ(utils::JsonValue::writeShared(json(f.poll()->body())), R"({"shellResize":{"cols":120,"rows":40}})");
    EXPECT_FALSE(f.poll()->isReplied()) << "a delivered resize is done; it must not answer every later poll";

    agent->peerCode = 1011;
    agent->end(boost::asio::error::connection_reset);
    EXPECT_EQ(frontend->closes(), std::vector<std::uint16_t>{1011});
    EXPECT_EQ(f.shell.sessionCount(), 0u);
    EXPECT_TRUE(f.log.contains("Live terminal: agent socket disconnected with an error"));
    const std::vector<std::tuple<int, int, boost::uuids::uuid>> expected = {
        {connectOp, success, uuidOf(aliceUuid)},
        {disconnectOp, success, uuidOf(aliceUuid)},
    };
    EXPECT_EQ(f.audit.entries(), expected);
}

TEST(ShellCommanderHandlerTest, TokenOfAnotherUserEndsTheHandshakeAtOnce)
{
    for (const std::string& token : {tokenOf(bobUuid), tokenOf(aliceUuid, "forged"), std::string("garbage")})
    {
        ShellFixture f;
        f.shell.setHandshakeTimeout(std::chrono::hours(1));
        f.connect(f.aliceSession, f.alice(), true);
        f.poll();
        auto agent = f.attachAgent();
        auto opened = f.openAgent(agent);
        auto frontend = f.attachFrontend();
        frontend->open();
        frontend->receive(token);
        ShellFixture::expectFinished(opened);
        EXPECT_TRUE(f.log.contains("Live terminal: websocket authorization failed for computer 5")) << token;
        // The refusal ends the handshake on the strand's next turn, long before the hour is up.
        f.drain();
        EXPECT_EQ(frontend->closes(), std::vector<std::uint16_t>{1008}) << token;
        EXPECT_EQ(agent->closes(), std::vector<std::uint16_t>{1000}) << token;
        EXPECT_EQ(f.shell.sessionCount(), 0u) << token;
        frontend->receive("ls");
        EXPECT_TRUE(agent->sent().empty()) << "nothing is relayed before authorisation";
    }
}

TEST(ShellCommanderHandlerTest, AgentSocketOpenNeverWaitsForTheConsole)
{
    ShellFixture f;
    f.shell.setHandshakeTimeout(std::chrono::hours(1));
    f.connect(f.aliceSession, f.alice(), true);
    f.poll();
    auto agent = f.attachAgent();
    auto opened = std::async(std::launch::async, [agent] { agent->open(); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the open callback runs on a listener thread and must not wait for the console's socket";
    f.drain();
    EXPECT_EQ(f.shell.sessionState(5), Handler::WaitingForFrontendSocket);
    EXPECT_TRUE(agent->closes().empty());
}

TEST(ShellCommanderHandlerTest, AgentOutputBeforeTheConsoleAuthorisedReachesItFirst)
{
    ShellFixture f;
    f.connect(f.aliceSession, f.alice(), true);
    f.poll();
    auto agent = f.attachAgent();
    agent->open();
    // The agent's prompt comes at once, long before the console has opened its socket.
    agent->receive("banner\r\n");
    auto frontend = f.attachFrontend();
    frontend->open();
    agent->receive("C:\\>");
    // Beyond the held amount the agent's output is dropped, not kept without bound.
    agent->receive(std::string(1024 * 1024, 'x'));
    EXPECT_TRUE(frontend->sent().empty()) << "nothing reaches the console before its token was accepted";
    frontend->receive(tokenOf(aliceUuid));
    ASSERT_EQ(f.shell.sessionState(5), Handler::LiveTerminalConnected);
    agent->receive("after");
    EXPECT_EQ(frontend->sent(), (std::vector<std::string>{"banner\r\n", "C:\\>", "after"}));
    EXPECT_TRUE(f.log.contains("Live terminal: agent output before the console's authorization exceeds"));
}

TEST(ShellCommanderHandlerTest, AgentSocketWithoutConsoleIsCancelledAfterTheHandshakeTime)
{
    ShellFixture f;
    f.shell.setHandshakeTimeout(std::chrono::milliseconds(20));
    f.connect(f.aliceSession, f.alice(), true);
    f.poll();
    auto agent = f.attachAgent();
    agent->open();
    EXPECT_EQ(f.shell.sessionState(5), Handler::WaitingForFrontendSocket) << "the time has not run out yet";
    // The strand's timer ends the wait; the I/O context also holds the housekeeping timer, so run it in steps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (agent->closes().empty() && std::chrono::steady_clock::now() < deadline)
    {
        f.io.restart();
        f.io.run_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(agent->closes(), std::vector<std::uint16_t>{1000});
    EXPECT_TRUE(f.log.contains("Live terminal: frontend socket didn't attach, cancelling session for pc-5:"));
    EXPECT_EQ(f.shell.sessionCount(), 0u);
    EXPECT_EQ(f.audit.entries(),
              (std::vector<std::tuple<int, int, boost::uuids::uuid>>{{connectOp, failure, uuidOf(aliceUuid)}}));
}

TEST(ShellCommanderHandlerTest, LateCleanUpNeverDropsANewerSession)
{
    ShellFixture f;
    f.shell.setHandshakeTimeout(std::chrono::seconds(0));
    f.connect(f.aliceSession, f.alice(), true);
    f.poll();
    auto agent = f.attachAgent();
    // Bob takes the computer over in requests that reach the strand before the cancelled session's clean-up.
    auto forced = std::make_shared<FakeConnection>();
    f.shell.disconnect(forced, 5, f.bobSession, f.bob(), true);
    auto bobConnect = std::make_shared<FakeConnection>();
    f.shell.connect(bobConnect, 5, f.bobSession, f.bob(), utils::Ticks(utils::kTicksPerSecond), true);
    agent->open();
    f.drain();
    EXPECT_EQ(forced->status(), 202);
    EXPECT_EQ(f.shell.sessionState(5), Handler::Initial) << "bob's new session survives the old clean-up";
}

TEST(ShellCommanderHandlerTest, SecondConsoleSocketIsRefusedAndTheFirstKeepsWorking)
{
    ShellFixture f;
    auto [agent, frontend] = f.liveTerminal();
    auto intruder = f.attachFrontend();
    intruder->open();
    EXPECT_EQ(intruder->closes(), std::vector<std::uint16_t>{1000});
    intruder->end();
    EXPECT_EQ(f.shell.sessionState(5), Handler::LiveTerminalConnected);
    frontend->receive("echo still here\r");
    EXPECT_EQ(agent->sent(), std::vector<std::string>{"echo still here\r"});
    EXPECT_TRUE(agent->closes().empty());
}

TEST(ShellCommanderHandlerTest, ForcedDisconnectByAnotherConsoleClosesTheLiveSockets)
{
    ShellFixture f;
    auto [agent, frontend] = f.liveTerminal();
    auto forced = f.console([&](auto c) { f.shell.disconnect(c, 5, f.bobSession, f.bob(), true); });
    EXPECT_EQ(forced->status(), 202);
    EXPECT_EQ(
        utils::JsonValue::writeShared(json(forced->body())),
        R"({"message":"You have successfully closed another user's terminal (alice) on this computer","user":"alice"})");
    EXPECT_EQ(agent->closes(), std::vector<std::uint16_t>{1000});
    EXPECT_EQ(frontend->closes(), std::vector<std::uint16_t>{1000});
    EXPECT_EQ(f.shell.sessionCount(), 0u);
    EXPECT_TRUE(f.log.contains("Live terminal: terminal for 'alice' on machine pc-5:"));
}

TEST(ShellCommanderHandlerTest, ConsoleSocketClosingEndsTheLiveTerminal)
{
    ShellFixture f;
    auto [agent, frontend] = f.liveTerminal();
    frontend->end(boost::asio::error::operation_aborted);
    EXPECT_EQ(agent->closes(), std::vector<std::uint16_t>{1000});
    EXPECT_EQ(f.shell.sessionCount(), 0u);
    EXPECT_FALSE(f.log.contains("disconnected with an error")) << "an aborted operation is a clean end";
}

TEST(ShellCommanderHandlerTest, AgentSocketClosingBeforeItOpenedAnswersTheConsole)
{
    ShellFixture f;
    auto connectRequest = f.connect(f.aliceSession, f.alice(), true);
    f.poll();
    auto agent = f.attachAgent();
    agent->end();
    EXPECT_EQ(utils::JsonValue::writeShared(json(connectRequest->body())),
              R"({"connected":false,"lastIdx":0,"output":[],"supportsLiveTerminal":true})");
    EXPECT_EQ(f.shell.sessionCount(), 0u);
}

TEST(ShellCommanderHandlerTest, UpgradesAreRefusedWithoutMachineOrSession)
{
    ShellFixture f;
    struct Case
    {
        const char* what;
        bool agent;
        std::optional<std::string> machine;
        int status;
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"agent without machine", true, std::nullopt, 400,
         "Live terminal: cannot get machine from agent websocket request"},
        {"agent without session", true, "pc-5", 500,
         "Live terminal: trying to attach agent websocket to non-existing session"},
        {"console without machine", false, std::nullopt, 400,
         "Live terminal: cannot get machine from frontend websocket request"},
        {"console with a name", false, "pc-5", 400,
         "Live terminal: cannot get machine from frontend websocket request"},
        {"console without session", false, "5", 500,
         "Live terminal: trying to attach frontend websocket to non-existing session"},
    };
    for (const Case& c : cases)
    {
        f.log.clear();
        web::HttpRequest request;
        if (c.machine)
            request.arguments.emplace_back("MACHINE", *c.machine);
        bool created = false;
        const auto factory = [&](const std::string&) {
            created = true;
            return std::make_shared<FakeSocket>();
        };
        const auto result =
            c.agent ? f.shell.attachAgentSocket(request, factory) : f.shell.attachFrontendSocket(request, factory);
        ASSERT_TRUE(std::holds_alternative<web::HttpReply>(result)) << c.what;
        EXPECT_EQ(std::get<web::HttpReply>(result).status, c.status) << c.what;
        EXPECT_TRUE(f.log.contains(c.logLine)) << c.what;
        EXPECT_FALSE(created) << c.what;
    }
}

TEST(ShellCommanderHandlerTest, StopDropsEverySessionWithOneStateLineEach)
{
    ShellFixture f;
    f.machines.add(6, "pc-6");
    f.machines.add(7, "pc-7");
    for (int computerId : {5, 6, 7})
        f.console([&](auto c) {
            f.shell.connect(c, computerId, f.aliceSession, f.alice(), utils::Ticks(utils::kTicksPerSecond), false);
        });
    ASSERT_EQ(f.shell.sessionCount(), 3u);
    f.log.clear();

    f.shell.stop();
    EXPECT_EQ(f.shell.sessionCount(), 0u);
    const auto lines = f.log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], (std::pair<int, std::string>{Info, "ShellCommander: stopping, dropping 3 active session(s)"}));
    int stopLines = 0;
    for (const auto& [level, text] : lines)
        if (text.starts_with("ShellCommander: [stop] state=Initial (computerId="))
        {
            EXPECT_EQ(level, Debug);
            EXPECT_NE(text.find("sessionId=[170, 170, 170, 170, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1], user='alice', "
                                "webConnections=1, autoLogoutSec=1s)"),
                      std::string::npos)
                << text;
            ++stopLines;
        }
    EXPECT_EQ(stopLines, 3);
}

TEST(ShellCommanderHandlerTest, ConsoleRequestsWithoutControlChannelAreAnswered)
{
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    vqtest::FakeTimeSource time;
    Handler shell(log, nullptr, machines, time);
    auto connection = std::make_shared<FakeConnection>();
    shell.connect(connection, 5, Handler::SessionUuid(), {}, utils::Ticks(0), false);
    EXPECT_EQ(connection->status(), 503);
    EXPECT_EQ(shell.sessionCount(), 0u);
}

}  // namespace
