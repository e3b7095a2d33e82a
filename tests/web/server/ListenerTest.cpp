#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "HttpTestPeer.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServer.h"
#include "web/server/AsioServerSecure.h"

namespace
{

using httptest::RawReply;
using httptest::roundTrip;

HttpRouteCallable hello()
{
    return [](const HttpRequest&, HttpRequestBodyView, std::shared_ptr<IConnection>) { return HttpReply(200, "hello"); };
}

ListenerConfiguration plainConfiguration(std::function<std::uint32_t()> threads)
{
    ListenerConfiguration configuration;
    configuration.threadCount = std::move(threads);
    configuration.connectionTimeout = 20;
    return configuration;
}

bool hasLine(const vqtest::RecordingReporter& log, int level, const std::string& text)
{
    for (const auto& [l, line] : log.lines())
        if (l == level && line == text)
            return true;
    return false;
}

TEST(ListenerTest, StartIsIdempotentStopIsHarmlessAndAListenerRestarts)
{
    vqtest::RecordingReporter log;
    AsioServer server(log, plainConfiguration([] { return 2u; }), nullptr, "TestServer");
    server.addRoute("GET", "/", hello());
    server.stop();
    EXPECT_FALSE(server.isStarted());

    ASSERT_TRUE(server.start());
    const auto port = server.localPort();
    EXPECT_EQ(server.threadCount(), 2u);
    EXPECT_TRUE(server.start());
    EXPECT_EQ(server.threadCount(), 2u);
    EXPECT_EQ(server.localPort(), port);
    EXPECT_EQ(roundTrip(port, "GET / HTTP/1.1\r\n\r\n").body(), "hello");

    server.stop();
    EXPECT_FALSE(server.isStarted());
    EXPECT_EQ(server.threadCount(), 0u);
    EXPECT_NE(roundTrip(port, "GET / HTTP/1.1\r\n\r\n").error, "") << "still listening";
    server.stop();

    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.threadCount(), 2u);
    EXPECT_EQ(roundTrip(server.localPort(), "GET / HTTP/1.1\r\n\r\n").body(), "hello");
    EXPECT_TRUE(hasLine(log, Info, "Http server thread count: 2. Added: 2"));
}

TEST(ListenerTest, APortInUseIsReportedAndStartAnswersFalse)
{
    vqtest::RecordingReporter log;
    AsioServer first(log, plainConfiguration([] { return 1u; }), nullptr, "First");
    ASSERT_TRUE(first.start());

    ListenerConfiguration configuration = plainConfiguration([] { return 1u; });
    configuration.port = first.localPort();
    AsioServer second(log, configuration, nullptr, "Second");
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(second.isStarted());
    EXPECT_EQ(second.threadCount(), 0u);
    bool found = false;
    const std::string expected = "AsioServerBase::start: cannot listen on port " + std::to_string(configuration.port) + ". ";
    for (const auto& [level, line] : log.lines())
        found |= level == Error && line.rfind(expected, 0) == 0;
    EXPECT_TRUE(found);

    // Once the port is free the same listener can start.
    first.stop();
    EXPECT_TRUE(second.start());
}

TEST(ListenerTest, MaintenanceFollowsTheThreadCountSetting)
{
    vqtest::RecordingReporter log;
    httptest::KeepingScheduler scheduler;
    std::atomic<std::uint32_t> wanted{3};
    AsioServer server(log, plainConfiguration([&] { return wanted.load(); }), &scheduler, "DataServer");
    server.addRoute("GET", "/", hello());
    ASSERT_TRUE(server.start());
    PeriodicTask* task = scheduler.findTask("DataServerThreadMaintainingTask");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->interval(), utils::Ticks(60 * utils::kTicksPerSecond));

    struct Step
    {
        std::uint32_t wanted;
        std::string line;  // empty: nothing to log
    };
    const std::vector<Step> steps = {
        {3, ""},
        {8, "Http server thread count: 8. Added: 5"},
        {6, "Http server thread count: 6. Removed: 2"},
        {1, "Http server thread count: 1. Removed: 5"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.wanted);
        log.clear();
        wanted = step.wanted;
        task->body()();
        EXPECT_EQ(server.threadCount(), step.wanted);
        if (step.line.empty())
            EXPECT_TRUE(log.lines().empty());
        else
            EXPECT_TRUE(hasLine(log, Info, step.line));
        EXPECT_EQ(roundTrip(server.localPort(), "GET / HTTP/1.1\r\n\r\n").body(), "hello");
    }
    server.stop();
    EXPECT_EQ(scheduler.findTask("DataServerThreadMaintainingTask"), nullptr);
}

TEST(ListenerTest, StopClosesConnectionsThatAreStillOpen)
{
    vqtest::RecordingReporter log;
    AsioServer server(log, plainConfiguration([] { return 2u; }), nullptr, "TestServer");
    std::mutex mutex;
    std::condition_variable ready;
    std::shared_ptr<IConnection> kept;
    server.addRoute("GET", "/later", [&](const HttpRequest&, HttpRequestBodyView, std::shared_ptr<IConnection> connection) {
        std::lock_guard lock(mutex);
        kept = connection;
        ready.notify_all();
        return HttpReply(102, "");
    });
    ASSERT_TRUE(server.start());
    RawReply reply;
    std::thread client([&] { reply = roundTrip(server.localPort(), "GET /later HTTP/1.1\r\n\r\n"); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(20), [&] { return kept != nullptr; }));
    }
    server.stop();
    client.join();
    EXPECT_EQ(reply.bytes, "");
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(kept->remoteAddress(), "unknown");
}

class SecureListenerTest : public ::testing::Test
{
protected:
    SecureListenerConfiguration configuration(const std::string& pkcs12, const std::string& password)
    {
        SecureListenerConfiguration c;
        c.threadCount = [] { return 2u; };
        c.connectionTimeout = 20;
        c.certificate = utils::ConfiguredFile::namedFile(utils::toWide(pkcs12), u"/");
        c.certificatePassword = password;
        return c;
    }

    vqtest::TempDir dir;
    httptest::TestCertificates certificates{dir.path()};
    vqtest::RecordingReporter log;
};

TEST_F(SecureListenerTest, ServesOverTls)
{
    AsioServerSecure server(log, configuration(certificates.serverPkcs12, "secret"), nullptr, "SecureFrontendServer");
    server.addRoute("GET|POST", "/hello", hello());
    ASSERT_TRUE(server.start());

    const RawReply reply = roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n", true);
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.statusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(reply.body(), "hello");

    // An independent client that checks the certificate against itself.
    std::string output;
    const int code = httptest::runCommand("curl -sS --max-time 20 --cacert " + dir.path().string() + "/server.pem"
                                              + " -d 'x=1' https://localhost:" + std::to_string(server.localPort()) + "/hello",
                                          output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "hello");

    // TLS 1.1 is below what the server speaks.
    const int old = httptest::runCommand("curl -sS --max-time 20 -k --tls-max 1.1 https://localhost:"
                                             + std::to_string(server.localPort()) + "/hello",
                                         output);
    EXPECT_NE(old, 0);
}

TEST_F(SecureListenerTest, CertificateProblemsStopConstruction)
{
    try {
        AsioServerSecure server(log, configuration(dir.path().string() + "/missing.p12", "secret"), nullptr, "S");
        FAIL() << "constructed";
    } catch (const impl::AsioServerBase::CertificateError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid certificate path: " + dir.path().string() + "/missing.p12");
    }
    EXPECT_THROW(AsioServerSecure(log, configuration(certificates.serverPkcs12, "wrong"), nullptr, "S"),
                 boost::system::system_error);
    SecureListenerConfiguration badDh = configuration(certificates.serverPkcs12, "secret");
    badDh.dhParamsFile = dir.path().string() + "/no-dh.pem";
    EXPECT_THROW(AsioServerSecure(log, badDh, nullptr, "S"), boost::system::system_error);
}

TEST_F(SecureListenerTest, ARejectedCipherListIsLoggedAndTheListenerServes)
{
    SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.cipherList = "NO-SUCH-CIPHER";
    AsioServerSecure server(log, c, nullptr, "S");
    EXPECT_TRUE(hasLine(log, Critical, "Failed to configure cipher suites: \"NO-SUCH-CIPHER\""));
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    EXPECT_EQ(roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n", true).body(), "hello");
}

TEST_F(SecureListenerTest, ClientCertificatesAreRequiredWhenACaStoreIsSet)
{
    SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.clientCaStorePath = certificates.caFolder;
    AsioServerSecure server(log, c, nullptr, "DataServer");
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    const auto port = server.localPort();

    struct Case
    {
        const char* what;
        std::optional<httptest::ClientIdentity> identity;
        bool served;
    };
    const std::vector<Case> cases = {
        {"no certificate", std::nullopt, false},
        {"certificate of an unknown issuer", certificates.strangerClient, false},
        {"certificate issued by the trusted CA", certificates.client, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        const RawReply reply = httptest::roundTrip(port, {"GET /hello HTTP/1.1\r\n\r\n"}, true, c.identity);
        EXPECT_EQ(reply.body() == "hello", c.served) << reply.error;
        // With TLS 1.3 the client may learn of the refusal before the server has written its line.
        const auto handshakeLogged = [&] {
            for (const auto& [level, line] : log.lines())
                if (level == Debug && line.rfind("Handshake with remote 127.0.0.1 failed. ", 0) == 0)
                    return true;
            return false;
        };
        if (!c.served)
            for (int i = 0; i < 2000 && !handshakeLogged(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(handshakeLogged(), !c.served);
    }
}

}  // namespace

namespace
{

TEST_F(SecureListenerTest, ADeadlineDuringTheHandshakeEndsTheConnection)
{
    SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.connectionTimeout = 1;
    AsioServerSecure server(log, c, nullptr, "S");
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    // Nothing at all, then half a client hello: neither may keep the socket or bring the server down.
    for (const std::string& sent : {std::string(), std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)}) {
        const RawReply reply = roundTrip(server.localPort(), std::vector<std::string>{sent});
        EXPECT_EQ(reply.error, "");
        EXPECT_EQ(reply.bytes.find("HTTP/"), std::string::npos);
    }
    // After the handshake the deadline reply goes out over TLS beside the pending read.
    const RawReply stalled = roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\nHost:", true);
    EXPECT_EQ(stalled.status(), 408);
    EXPECT_EQ(stalled.header("Connection"), "close");
    EXPECT_EQ(roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n", true).body(), "hello");
}

}  // namespace
