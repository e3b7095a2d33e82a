#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/uuid/string_generator.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/shell/ShellCommanderHandler.h"
#include "agents/shell/ShellFakes.h"
#include "agents/shell/WebSocketShellSocket.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "support/Eventually.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/server/AsioServerSecure.h"

namespace live_terminal_tls
{

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Handler = shell_commander::ShellCommanderHandler;
using vqtest::eventually;

constexpr const char* computerUuid = "6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f";
constexpr const char* aliceUuid = "11111111-2222-3333-4444-555555555555";

// A WebSocket peer written against Beast's client side, over TLS without certificate checks.
class Peer
{
public:
    explicit Peer(std::uint16_t port) : m_context(asio::ssl::context::tls_client), m_ws(m_io, m_context)
    {
        m_context.set_verify_mode(asio::ssl::verify_none);
        beast::get_lowest_layer(m_ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        m_ws.next_layer().handshake(asio::ssl::stream_base::client);
        m_ws.binary(true);
    }

    beast::error_code handshake(const std::string& path)
    {
        beast::error_code error;
        m_ws.handshake("localhost", path, error);
        return error;
    }

    void write(const std::string& message) { m_ws.write(asio::buffer(message)); }

    std::string read(beast::error_code& error)
    {
        beast::flat_buffer buffer;
        m_ws.read(buffer, error);
        return beast::buffers_to_string(buffer.data());
    }

    auto& ws() { return m_ws; }

private:
    asio::io_context m_io;
    asio::ssl::context m_context;
    beast::websocket::stream<asio::ssl::stream<tcp::socket>> m_ws;
};

class LiveTerminalOverTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string folder = dir.path().string();
        ASSERT_EQ(std::system(("cd '" + folder +
                               "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                               " -keyout server.key -out server.pem -subj /CN=localhost 2>/dev/null"
                               " && openssl pkcs12 -export -inkey server.key -in server.pem -out server.p12"
                               " -passout pass:secret")
                                  .c_str()),
                  0);
        machines.add(5, "pc-5", boost::uuids::string_generator()(computerUuid));
        shell.setControlHandler(&control);
        shell.setAuthHandler(auth.get());

        web::SecureListenerConfiguration c;
        c.threadCount = [this] { return listenerThreads; };
        c.connectionTimeout = 20;
        c.certificate = utils::ConfiguredFile::namedFile(utils::toWide(folder + "/server.p12"), u"/");
        c.certificatePassword = "secret";
        server = std::make_unique<web::AsioServerSecure>(log, c, nullptr, vqtest::realTime(), "SecureFrontendServer");
        server->addWebSocketRoute(
            "/AGENTSHELLWEBSOCKET/(.+)", {"MACHINE"},
            [this](const web::HttpRequest& request, const std::shared_ptr<web::SslStream>& stream) {
                return shell_commander::attachAgentWebSocket(shell, request, stream);
            });
        server->addWebSocketRoute(
            "/FRONTEND/SHELLWEBSOCKET/(\\d+)", {"MACHINE"},
            [this](const web::HttpRequest& request, const std::shared_ptr<web::SslStream>& stream) {
                return shell_commander::attachFrontendWebSocket(shell, request, stream);
            });
        ASSERT_TRUE(server->start());
        port = server->localPort();
    }

    void TearDown() override
    {
        if (server)
            server->stop();
    }

    void connectConsole()
    {
        auto connection = std::make_shared<agentstest::FakeConnection>();
        shell.connect(connection, 5, session, {Handler::UserUuid(boost::uuids::string_generator()(aliceUuid)), "alice"},
                      utils::Ticks(1800 * utils::kTicksPerSecond), true);
        io.restart();
        io.poll();
        connectRequest = connection;
    }

    unsigned listenerThreads = 3;
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    shelltest::RecordingAudit audit;
    shelltest::OpenAuthentication authentication;
    shelltest::RecordingAuthorization authorization;
    utils::SystemTimeSource systemTime;
    std::shared_ptr<web::RequestAuthHandler> auth = std::make_shared<web::RequestAuthHandler>(
        log, &authorization, &authentication, nullptr, std::make_unique<shelltest::AllowAll>(), nullptr, systemTime);
    asio::io_context io;
    control_channel::ControlHandler control{io, log, nullptr, &machines, nullptr, nullptr, systemTime};
    Handler shell{log, &audit, machines, systemTime};
    Handler::SessionUuid session{boost::uuids::string_generator()("aaaaaaaa-0000-0000-0000-000000000001")};
    std::shared_ptr<agentstest::FakeConnection> connectRequest;
    std::unique_ptr<web::AsioServerSecure> server;
    std::uint16_t port = 0;
};

TEST_F(LiveTerminalOverTlsTest, AgentAndConsoleSocketsArePairedAndRelayedVerbatim)
{
    connectConsole();
    Peer agent(port);
    ASSERT_FALSE(agent.handshake(std::string("/AGENTSHELLWEBSOCKET/pc-5:") + computerUuid));
    ASSERT_TRUE(eventually([&] { return shell.sessionState(5) == Handler::WaitingForFrontendSocket; }));
    EXPECT_EQ(connectRequest->status(), 200);

    Peer console(port);
    ASSERT_FALSE(console.handshake("/FRONTEND/SHELLWEBSOCKET/5"));
    ASSERT_TRUE(eventually([&] { return shell.sessionState(5) == Handler::WaitingForAuthorization; }));
    console.write(shelltest::tokenOf(aliceUuid));
    ASSERT_TRUE(eventually([&] { return shell.sessionState(5) == Handler::LiveTerminalConnected; }));

    const std::string prompt("C:\\Windows\\system32>\0\xff", 23);
    agent.write(prompt);
    beast::error_code error;
    EXPECT_EQ(console.read(error), prompt);
    ASSERT_FALSE(error);
    EXPECT_TRUE(console.ws().got_binary());
    console.write("dir\r");
    EXPECT_EQ(agent.read(error), "dir\r");
    ASSERT_FALSE(error);

    // The agent goes away with an error code of its own: the console hears the same code.
    agent.ws().close(beast::websocket::close_reason(1011));
    console.read(error);
    EXPECT_EQ(error, beast::websocket::error::closed);
    EXPECT_EQ(console.ws().reason().code, 1011);
    EXPECT_TRUE(eventually([&] { return shell.sessionCount() == 0; }));
}

// One listener thread serves both sockets: the agent's socket must not hold it while the console is awaited.
class LiveTerminalOnOneListenerThreadTest : public LiveTerminalOverTlsTest
{
protected:
    LiveTerminalOnOneListenerThreadTest() { listenerThreads = 1; }
};

TEST_F(LiveTerminalOnOneListenerThreadTest, ConsoleIsServedWhileTheAgentWaitsAndGetsTheAgentsFirstOutput)
{
    connectConsole();
    Peer agent(port);
    ASSERT_FALSE(agent.handshake(std::string("/AGENTSHELLWEBSOCKET/pc-5:") + computerUuid));
    // An agent writes its prompt as soon as its socket is up, before any console is there.
    agent.write("Microsoft Windows\r\n");
    agent.write("C:\\>");
    ASSERT_TRUE(eventually([&] { return shell.sessionState(5) == Handler::WaitingForFrontendSocket; }));

    Peer console(port);
    ASSERT_FALSE(console.handshake("/FRONTEND/SHELLWEBSOCKET/5"));
    ASSERT_TRUE(eventually([&] { return shell.sessionState(5) == Handler::WaitingForAuthorization; }))
        << "the console's socket was not served while the agent's socket waited";
    console.write(shelltest::tokenOf(aliceUuid));
    ASSERT_TRUE(eventually([&] { return shell.sessionState(5) == Handler::LiveTerminalConnected; }));

    beast::error_code error;
    EXPECT_EQ(console.read(error), "Microsoft Windows\r\n");
    EXPECT_EQ(console.read(error), "C:\\>");
    ASSERT_FALSE(error);
    console.write("dir\r");
    EXPECT_EQ(agent.read(error), "dir\r");
    ASSERT_FALSE(error);
}

TEST_F(LiveTerminalOverTlsTest, UpgradeForAComputerWithoutSessionIsRefused)
{
    Peer agent(port);
    const beast::error_code error = agent.handshake(std::string("/AGENTSHELLWEBSOCKET/pc-5:") + computerUuid);
    EXPECT_EQ(error, beast::websocket::error::upgrade_declined);
    EXPECT_TRUE(log.contains("Live terminal: trying to attach agent websocket to non-existing session"));
}

TEST_F(LiveTerminalOverTlsTest, RefusedConsoleSocketDropsWhatItReceives)
{
    connectConsole();
    // No agent socket yet: the console's socket opens in the wrong state and is closed, never echoed.
    Peer console(port);
    ASSERT_FALSE(console.handshake("/FRONTEND/SHELLWEBSOCKET/5"));
    beast::error_code writeError;
    console.ws().write(asio::buffer(std::string("hello")), writeError);
    beast::error_code error;
    const std::string received = console.read(error);
    EXPECT_EQ(received, "");
    EXPECT_EQ(error, beast::websocket::error::closed);
    EXPECT_EQ(console.ws().reason().code, 1000);
    EXPECT_EQ(shell.sessionState(5), Handler::Initial);
}

}  // namespace live_terminal_tls
