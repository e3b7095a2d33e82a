#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "common/utils/TextConversion.h"
#include "support/BoundedRead.h"
#include "support/Eventually.h"
#include "support/FakePeriodicScheduler.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServer.h"
#include "web/server/AsioServerSecure.h"
#include "web/server/IRequestGuard.h"
#include "web/server/TcpStream.h"

namespace
{

using httptest::RawReply;
using httptest::roundTrip;

// How long a test's client waits for the server's next bytes.
constexpr std::chrono::seconds kReadLimit{20};

web::HttpRouteCallable hello()
{
    return [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
        return web::HttpReply(200, "hello");
    };
}

web::ListenerConfiguration plainConfiguration(std::function<std::uint32_t()> threads)
{
    web::ListenerConfiguration configuration;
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
    web::AsioServer server(log, plainConfiguration([] { return 2u; }), nullptr, vqtest::realTime(), "TestServer");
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
    web::AsioServer first(log, plainConfiguration([] { return 1u; }), nullptr, vqtest::realTime(), "First");
    ASSERT_TRUE(first.start());

    web::ListenerConfiguration configuration = plainConfiguration([] { return 1u; });
    configuration.port = first.localPort();
    web::AsioServer second(log, configuration, nullptr, vqtest::realTime(), "Second");
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(second.isStarted());
    EXPECT_EQ(second.threadCount(), 0u);
    bool found = false;
    const std::string expected =
        "AsioServerBase::start: cannot listen on port " + std::to_string(configuration.port) + ". ";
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
    vqtest::FakePeriodicScheduler scheduler;
    std::atomic<std::uint32_t> wanted{3};
    web::AsioServer server(log, plainConfiguration([&] { return wanted.load(); }), &scheduler, vqtest::realTime(),
                           "DataServer");
    server.addRoute("GET", "/", hello());
    ASSERT_TRUE(server.start());
    utils::PeriodicTask* task = scheduler.findTask("DataServerThreadMaintainingTask");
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
    for (const auto& step : steps)
    {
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

// What each of this process's worker threads of the listeners is blocked in, as the kernel tells it
// ("NR arg1 ... arg6 sp pc"; "running" or "-1 ..." for a thread not in a system call).
std::vector<std::vector<std::string>> workerSystemCalls()
{
    std::vector<std::vector<std::string>> calls;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("ASIO Server Thr", 0) != 0)
            continue;
        std::ifstream syscall(task.path() / "syscall");
        std::vector<std::string> fields;
        for (std::string field; syscall >> field;)
            fields.push_back(field);
        calls.push_back(std::move(fields));
    }
    return calls;
}

// A worker asleep with no deadline: a futex wait without a timeout or an epoll wait of -1.
bool sleepsUntilWork(const std::vector<std::string>& call)
{
    constexpr long kFutex = 202;
    constexpr long kEpollWait = 232;
    constexpr long kEpollPwait = 281;
    if (call.size() < 7 || call[0] == "running" || call[0] == "-1")
        return false;
    const long number = std::stol(call[0]);
    if (number == kFutex)
        return std::stoull(call[4], nullptr, 16) == 0;
    if (number == kEpollWait || number == kEpollPwait)
        return static_cast<int>(std::stoull(call[4], nullptr, 16)) == -1;
    return false;
}

TEST(ListenerTest, IdleWorkersSleepUntilThereIsWorkAndStillLeaveWhenTheCountIsLowered)
{
    vqtest::RecordingReporter log;
    vqtest::FakePeriodicScheduler scheduler;
    std::atomic<std::uint32_t> wanted{6};
    web::AsioServer server(log, plainConfiguration([&] { return wanted.load(); }), &scheduler, vqtest::realTime(),
                           "DataServer");
    server.addRoute("GET", "/", hello());
    ASSERT_TRUE(server.start());
    ASSERT_EQ(roundTrip(server.localPort(), "GET / HTTP/1.1\r\n\r\n").body(), "hello");

    // Dozens of workers on a few processors, each woken now and then to look for a stop request, cost an
    // idle server more than its work: asleep, each waits for a handler with no deadline.
    std::vector<std::vector<std::string>> calls;
    const bool asleep = vqtest::eventually(
        [&] {
            calls = workerSystemCalls();
            return calls.size() == 6 && std::all_of(calls.begin(), calls.end(), sleepsUntilWork);
        },
        std::chrono::seconds(10));
    std::string seen;
    for (const auto& call : calls)
        seen +=
            fmt::format("[{}] ", fmt::join(call.begin(), call.begin() + std::min<std::size_t>(call.size(), 5), " "));
    EXPECT_TRUE(asleep) << seen;

    // Sleeping as they are, the ones to go still leave at the next maintenance, and the rest serve.
    wanted = 2;
    scheduler.findTask("DataServerThreadMaintainingTask")->body()();
    EXPECT_EQ(server.threadCount(), 2u);
    EXPECT_TRUE(hasLine(log, Info, "Http server thread count: 2. Removed: 4"));
    EXPECT_TRUE(vqtest::eventually([] { return workerSystemCalls().size() == 2; }));
    EXPECT_EQ(roundTrip(server.localPort(), "GET / HTTP/1.1\r\n\r\n").body(), "hello");
    server.stop();
}

TEST(ListenerTest, StopClosesConnectionsThatAreStillOpen)
{
    vqtest::RecordingReporter log;
    web::AsioServer server(log, plainConfiguration([] { return 2u; }), nullptr, vqtest::realTime(), "TestServer");
    std::mutex mutex;
    std::condition_variable ready;
    std::shared_ptr<web::IConnection> kept;
    server.addRoute(
        "GET", "/later",
        [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
            std::lock_guard lock(mutex);
            kept = connection;
            ready.notify_all();
            return web::HttpReply(102, "");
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

std::size_t linesWith(const vqtest::RecordingReporter& log, const std::string& fragment)
{
    std::size_t count = 0;
    for (const auto& [level, line] : log.lines())
        count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
}

TEST(ListenerTest, AtTheDescriptorLimitAcceptingBacksOffAndRecoversByItself)
{
    vqtest::RecordingReporter log;
    web::AsioServer server(log, plainConfiguration([] { return 2u; }), nullptr, vqtest::realTime(), "TestServer");
    server.addRoute("GET", "/", hello());
    ASSERT_TRUE(server.start());

    // The client's socket first, then a descriptor table filled to the brim: the listener cannot take the
    // connection that the kernel has already completed.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket client(io);
    client.open(boost::asio::ip::tcp::v4());
    struct FullDescriptorTable
    {
        FullDescriptorTable()
        {
            ::getrlimit(RLIMIT_NOFILE, &saved);
            rlimit lowered = saved;
            lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, httptest::openDescriptors() + 64);
            ::setrlimit(RLIMIT_NOFILE, &lowered);
            for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
                fillers.push_back(fd);
            full = errno == EMFILE;
        }
        ~FullDescriptorTable() { release(); }
        void release()
        {
            for (const int fd : fillers)
                ::close(fd);
            fillers.clear();
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }

        rlimit saved{};
        std::vector<int> fillers;
        bool full = false;
    };
    FullDescriptorTable table;
    ASSERT_TRUE(table.full);

    boost::system::error_code error;
    client.connect({boost::asio::ip::make_address("127.0.0.1"), server.localPort()}, error);
    ASSERT_FALSE(error) << error.message();
    boost::asio::write(client, boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")), error);
    ASSERT_FALSE(error) << error.message();

    // While the table stays full the listener retries slowly and tells it on one line.
    const std::string failed = "Failed to complete the new connection accept operation";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (linesWith(log, failed) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(linesWith(log, failed), 1u);
    EXPECT_LE(log.lines().size(), 3u);

    table.release();

    // Once descriptors are free again the waiting client is served without anyone's help.
    const std::string reply = httptest::readToEndWithin(io, client, error, kReadLimit);
    EXPECT_EQ(error, boost::asio::error::eof) << error.message();
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.0 200 OK");
    EXPECT_EQ(linesWith(log, "TestServer: accepting connections again after "), 1u);
    EXPECT_EQ(roundTrip(server.localPort(), "GET / HTTP/1.1\r\n\r\n").body(), "hello");
}

TEST(ListenerTest, PastTheConnectionCapNewConnectionsAreClosedAtOnceAndOneLineTellsIt)
{
    vqtest::RecordingReporter log;
    web::ListenerConfiguration configuration = plainConfiguration([] { return 2u; });
    configuration.maxConnections = 2;
    web::AsioServer server(log, configuration, nullptr, vqtest::realTime(), "TestServer");
    server.addRoute("GET", "/", hello());
    ASSERT_TRUE(server.start());

    boost::asio::io_context io;
    const auto connect = [&] {
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
        socket->connect({boost::asio::ip::make_address("127.0.0.1"), server.localPort()});
        return socket;
    };
    // What comes on the socket until the server ends it.
    const auto drain = [&io](boost::asio::ip::tcp::socket& socket) {
        boost::system::error_code error;
        std::string bytes = httptest::readToEndWithin(io, socket, error, kReadLimit);
        return std::make_pair(std::move(bytes), error);
    };

    // Two clients that say nothing hold both places; the ones after them are accepted in their order.
    auto first = connect();
    auto second = connect();
    for (int i = 0; i < 3; ++i)
    {
        auto extra = connect();
        const auto [bytes, error] = drain(*extra);
        EXPECT_EQ(bytes, "") << i;
        EXPECT_TRUE(error == boost::asio::error::eof || error == boost::asio::error::connection_reset)
            << i << ": " << error.message();
    }
    std::size_t lines = 0;
    for (const auto& [level, line] : log.lines())
        if (line.find("TestServer: 2 connections are open, the most the listener keeps") != std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1u) << "refusals come in floods: one line tells them";

    // A client that leaves gives its place back.
    first->close();
    EXPECT_TRUE(
        vqtest::eventually([&] { return roundTrip(server.localPort(), "GET / HTTP/1.1\r\n\r\n").body() == "hello"; }));
    boost::asio::write(*second, boost::asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    EXPECT_EQ(drain(*second).first.substr(0, 15), "HTTP/1.0 200 OK");
}

TEST(ListenerTest, ABindAddressLimitsWhereTheListenerAnswers)
{
    vqtest::RecordingReporter log;
    const auto reachable = [](const std::string& address, std::uint16_t port) {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        boost::system::error_code error;
        socket.connect({boost::asio::ip::make_address(address), port}, error);
        return !error;
    };

    web::ListenerConfiguration configuration = plainConfiguration([] { return 1u; });
    configuration.bindAddress = "127.0.0.1";
    web::AsioServer loopback(log, configuration, nullptr, vqtest::realTime(), "Loopback");
    loopback.addRoute("GET", "/", hello());
    ASSERT_TRUE(loopback.start());
    EXPECT_EQ(roundTrip(loopback.localPort(), "GET / HTTP/1.1\r\n\r\n").body(), "hello");
    // Another address of the same machine is not listened on.
    EXPECT_FALSE(reachable("127.0.0.2", loopback.localPort()));

    // Without one the listener answers on every interface.
    web::AsioServer everywhere(log, plainConfiguration([] { return 1u; }), nullptr, vqtest::realTime(), "Everywhere");
    ASSERT_TRUE(everywhere.start());
    EXPECT_TRUE(reachable("127.0.0.2", everywhere.localPort()));

    for (const std::string bad : {"127.0.0.300", "localhost", "10.0.0.1 ", "::g"})
    {
        SCOPED_TRACE(bad);
        log.clear();
        configuration.bindAddress = bad;
        web::AsioServer refused(log, configuration, nullptr, vqtest::realTime(), "Refused");
        EXPECT_FALSE(refused.start());
        EXPECT_TRUE(hasLine(log, Error,
                            "AsioServerBase::start: cannot listen on port 0. The bind address \"" + bad +
                                "\" is not an IPv4 or IPv6 address"))
            << (log.lines().empty() ? "" : log.lines().back().second);
    }
}

class SecureListenerTest : public ::testing::Test
{
protected:
    web::SecureListenerConfiguration configuration(const std::string& pkcs12, const std::string& password)
    {
        web::SecureListenerConfiguration c;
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
    web::AsioServerSecure server(log, configuration(certificates.serverPkcs12, "secret"), nullptr, vqtest::realTime(),
                                 "SecureFrontendServer");
    server.addRoute("GET|POST", "/hello", hello());
    ASSERT_TRUE(server.start());

    const RawReply reply = roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n", true);
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.statusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(reply.body(), "hello");

    // An independent client that checks the certificate against itself.
    std::string output;
    const int code =
        httptest::runCommand("curl -sS --max-time 20 --cacert " + dir.path().string() + "/server.pem" +
                                 " -d 'x=1' https://localhost:" + std::to_string(server.localPort()) + "/hello",
                             output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "hello");

    // TLS 1.1 is below what the server speaks.
    const int old = httptest::runCommand(
        "curl -sS --max-time 20 -k --tls-max 1.1 https://localhost:" + std::to_string(server.localPort()) + "/hello",
        output);
    EXPECT_NE(old, 0);
}

TEST_F(SecureListenerTest, CertificateProblemsStopConstruction)
{
    try
    {
        web::AsioServerSecure server(log, configuration(dir.path().string() + "/missing.p12", "secret"), nullptr,
                                     vqtest::realTime(), "S");
        FAIL() << "constructed";
    }
    catch (const impl::AsioServerBase::CertificateError& e)
    {
        EXPECT_EQ(std::string(e.what()), "Invalid certificate path: " + dir.path().string() + "/missing.p12");
    }
    EXPECT_THROW(
        web::AsioServerSecure(log, configuration(certificates.serverPkcs12, "wrong"), nullptr, vqtest::realTime(), "S"),
        boost::system::system_error);
    web::SecureListenerConfiguration badDh = configuration(certificates.serverPkcs12, "secret");
    badDh.dhParamsFile = dir.path().string() + "/no-dh.pem";
    EXPECT_THROW(web::AsioServerSecure(log, badDh, nullptr, vqtest::realTime(), "S"), boost::system::system_error);
}

TEST_F(SecureListenerTest, ARejectedCipherListIsLoggedAndTheListenerServes)
{
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.cipherList = "NO-SUCH-CIPHER";
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "S");
    EXPECT_TRUE(hasLine(log, Critical, "Failed to configure cipher suites: \"NO-SUCH-CIPHER\""));
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    EXPECT_EQ(roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n", true).body(), "hello");
}

TEST_F(SecureListenerTest, ClientCertificatesAreRequiredWhenACaStoreIsSet)
{
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.clientCaStorePath = certificates.caFolder;
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "DataServer");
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
    for (const auto& c : cases)
    {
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
            vqtest::eventually(handshakeLogged);
        EXPECT_EQ(handshakeLogged(), !c.served);
    }
}

TEST_F(SecureListenerTest, TheListenerEndsItsRepliesWithCloseNotifyAndClientsResumeTheirSessions)
{
    // Client certificates on: resuming must also work where the handshake verifies the client.
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.clientCaStorePath = certificates.caFolder;
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "DataServer");
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    const std::string request = dir.path().string() + "/request.txt";
    std::ofstream(request) << "GET /hello HTTP/1.1\r\n\r\n";

    struct Case
    {
        const char* what;
        const char* options;
        const char* reused;
    };
    // TLS 1.3 and 1.2 tickets, and the server's session cache for a client that takes no ticket.
    const std::vector<Case> cases = {
        {"TLS 1.3 ticket", "-tls1_3", "Reused, TLSv1.3"},
        {"TLS 1.2 ticket", "-tls1_2", "Reused, TLSv1.2"},
        {"TLS 1.2 session cache", "-tls1_2 -no_ticket", "Reused, TLSv1.2"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const std::string session = dir.path().string() + "/session.pem";
        std::filesystem::remove(session);
        const auto connect = [&](const std::string& sessionOption) {
            std::string output;
            const int code = httptest::runCommand(
                fmt::format("timeout 20 openssl s_client -connect 127.0.0.1:{} {} -ign_eof -cert {} -key {} {} < {} "
                            "2>&1",
                            server.localPort(), test.options, certificates.client.certificateFile,
                            certificates.client.keyFile, sessionOption, request),
                output);
            EXPECT_EQ(code, 0) << output;
            // The reply came, and the server ended the session with close_notify rather than just closing.
            EXPECT_NE(output.find("hello"), std::string::npos) << output;
            // (s_client writes a line "closed" when the session ends with close_notify.)
            EXPECT_NE(output.find("closed\n"), std::string::npos) << output;
            EXPECT_EQ(output.find("unexpected eof"), std::string::npos) << output;
            return output;
        };
        const std::string first = connect("-sess_out " + session);
        EXPECT_NE(first.find("New, TLSv1."), std::string::npos) << first;
        const std::string second = connect("-sess_in " + session);
        EXPECT_NE(second.find(test.reused), std::string::npos) << second;
    }
}

TEST_F(SecureListenerTest, AClientThatPrefersTheSlowCurvesStillAgreesOnACheapKeyExchange)
{
    // A client whose system settings put P-384 and P-521 first sends its key share for P-384: a server that
    // took it would run two generic-arithmetic curve operations on every connection, a resumed one too.
    web::AsioServerSecure server(log, configuration(certificates.serverPkcs12, "secret"), nullptr, vqtest::realTime(),
                                 "DataServer");
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    const std::string request = dir.path().string() + "/request.txt";
    std::ofstream(request) << "GET /hello HTTP/1.1\r\n\r\n";

    struct Case
    {
        const char* what;
        const char* options;
    };
    const std::vector<Case> cases = {
        {"TLS 1.3", "-tls1_3"},
        {"TLS 1.2", "-tls1_2"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const std::string session = dir.path().string() + "/groups-session.pem";
        std::filesystem::remove(session);
        for (const std::string sessionOption : {"-sess_out " + session, "-sess_in " + session})
        {
            std::string output;
            const int code = httptest::runCommand(
                fmt::format("timeout 20 openssl s_client -connect 127.0.0.1:{} {} -groups P-384:P-521:P-256:X25519 "
                            "-ign_eof {} < {} 2>&1",
                            server.localPort(), test.options, sessionOption, request),
                output);
            EXPECT_EQ(code, 0) << output;
            EXPECT_NE(output.find("hello"), std::string::npos) << output;
            const std::size_t key = output.find("Server Temp Key: ");
            if (key == std::string::npos)
            {
                // A resumed TLS 1.2 session makes no new key at all.
                EXPECT_NE(output.find("Reused, TLSv1.2"), std::string::npos) << output;
                continue;
            }
            const std::string line = output.substr(key, output.find('\n', key) - key);
            EXPECT_TRUE(line.find("X25519") != std::string::npos || line.find("prime256v1") != std::string::npos)
                << line;
        }
    }
}
TEST_F(SecureListenerTest, APeerThatNeverAnswersCloseNotifyLosesItsSocketAfterTheWait)
{
    web::AsioServerSecure server(log, configuration(certificates.serverPkcs12, "secret"), nullptr, vqtest::realTime(),
                                 "S");
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    // Reads the reply and the close_notify, then keeps its socket open without answering, until the server
    // closes the TCP connection (or 30 s pass).
    const std::string script = dir.path().string() + "/silent_peer.py";
    std::ofstream(script) << R"(import os, socket, ssl, sys, time
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
tls = context.wrap_socket(socket.create_connection(("127.0.0.1", int(sys.argv[1]))))
tls.sendall(b"GET /hello HTTP/1.1\r\n\r\n")
reply = b""
while True:
    data = tls.recv(4096)
    if not data:
        break
    reply += data
print("reply " + ("hello" if reply.endswith(b"hello") else repr(reply)))
raw = socket.socket(fileno=os.dup(tls.fileno()))
raw.settimeout(30)
try:
    print("closed" if raw.recv(1) == b"" else "data")
except socket.timeout:
    print("still open")
)";
    std::string output;
    const int code =
        httptest::runCommand(fmt::format("/usr/bin/python3 {} {} 2>&1", script, server.localPort()), output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "reply hello\nclosed\n");
}

}  // namespace

namespace
{

TEST_F(SecureListenerTest, ADeadlineDuringTheHandshakeEndsTheConnection)
{
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.connectionTimeout = 1;
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "S");
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    // Nothing at all, then half a client hello: neither may keep the socket or bring the server down.
    for (const std::string& sent : {std::string(), std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)})
    {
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

namespace
{

TEST_F(SecureListenerTest, AHandlerHoldingEveryWorkerHoldsUpNoOtherConnectionsHandshakeOrReply)
{
    // One worker and one socket thread: were the sockets run by the workers, the held handler would stop
    // every other connection of the listener, its deadline included.
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.threadCount = [] { return 1u; };
    c.socketThreadCount = 1;
    c.connectionTimeout = 2;
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "S");
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    server.addRoute("GET", "/hold",
                    [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                        std::unique_lock lock(mutex);
                        entered = true;
                        changed.notify_all();
                        changed.wait(lock, [&] { return released; });
                        return web::HttpReply(200, "released");
                    });
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.socketThreadCount(), 1u);
    const std::uint16_t port = server.localPort();

    RawReply held;
    std::thread holder([&] { held = roundTrip(port, "GET /hold HTTP/1.1\r\n\r\n", true); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
    }
    // What needs no handler is answered while the only worker is held, each over a fresh handshake.
    EXPECT_EQ(roundTrip(port, "GET /nowhere HTTP/1.1\r\n\r\n", true).status(), 404);
    EXPECT_EQ(roundTrip(port, "NOT A REQUEST\r\n\r\n", true).status(), 400);
    // A request whose handler cannot run yet gets its deadline's reply; so does the held one.
    const RawReply waiting = roundTrip(port, "GET /hello HTTP/1.1\r\n\r\n", true);
    EXPECT_EQ(waiting.status(), 408);
    EXPECT_EQ(waiting.header("Connection"), "close");
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_EQ(held.status(), 408);
    // The worker is free again and serves as before.
    EXPECT_EQ(roundTrip(port, "GET /hello HTTP/1.1\r\n\r\n", true).body(), "hello");
}

TEST_F(SecureListenerTest, StopWithConnectionsAtEveryStageEndsEachOfThemAndFreesEverySocket)
{
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    c.threadCount = [] { return 4u; };
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "S");
    std::mutex mutex;
    std::vector<std::shared_ptr<web::IConnection>> kept;
    server.addRoute(
        "GET", "/later",
        [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
            std::lock_guard lock(mutex);
            kept.push_back(connection);
            return web::HttpReply(102, "");
        });
    // A first run makes the contexts' own descriptors, which stay for the listener's life.
    ASSERT_TRUE(server.start());
    server.stop();
    const std::size_t baseline = httptest::openDescriptors();
    ASSERT_TRUE(server.start());
    const std::uint16_t port = server.localPort();

    constexpr std::size_t kEach = 8;
    // Connected and silent (the handshake waits), mid-request over TLS, and waiting for a late reply.
    std::vector<int> silent;
    for (std::size_t i = 0; i < kEach; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    std::vector<RawReply> replies(2 * kEach);
    std::vector<std::thread> peers;
    for (std::size_t i = 0; i < kEach; ++i)
    {
        peers.emplace_back([&, i] { replies[i] = roundTrip(port, "GET /later HTTP/1.1\r\nHost:", true); });
        peers.emplace_back([&, i] { replies[kEach + i] = roundTrip(port, "GET /later HTTP/1.1\r\n\r\n", true); });
    }
    ASSERT_TRUE(vqtest::eventually([&] {
        std::lock_guard lock(mutex);
        return kept.size() == kEach;
    }));
    // Both ends of every connection are open: the listener has taken them all.
    ASSERT_TRUE(vqtest::eventually([&] { return httptest::openDescriptors() >= baseline + 1 + 6 * kEach; }));

    server.stop();
    EXPECT_EQ(server.socketThreadCount(), 0u);
    for (std::thread& peer : peers)
        peer.join();
    for (const RawReply& reply : replies)
        EXPECT_EQ(reply.bytes.find("HTTP/"), std::string::npos) << reply.bytes;
    for (const int fd : silent)
    {
        // The end of the stream, not a time-out of the client's own.
        timeval wait{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
        ::close(fd);
    }
    // The held connections are still owned here, but none keeps its socket.
    EXPECT_EQ(httptest::openDescriptors(), baseline);
    std::lock_guard lock(mutex);
    for (const auto& connection : kept)
        EXPECT_EQ(connection->remoteAddress(), "unknown");
}

// Bytes no two neighbours of which repeat in step with a TLS record, so that a record lost, doubled or
// reordered changes the text.
std::string patterned(std::size_t size, unsigned seed)
{
    std::string text(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : text)
    {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (state >> 24) % 26);
    }
    return text;
}

TEST_F(SecureListenerTest, BodiesRepliesAndLateAnswersOfEverySizeCrossTheSessionWhole)
{
    web::SecureListenerConfiguration c = configuration(certificates.serverPkcs12, "secret");
    constexpr std::size_t kLimit = 4 * 1024 * 1024;
    c.connectionBufferMaxSize = kLimit;
    web::AsioServerSecure server(log, c, nullptr, vqtest::realTime(), "S");
    // The body as it arrived, back in the reply: a body of any size, and a reply of the same size.
    server.addRoute("POST", "/echo",
                    [](const web::HttpRequest&, web::HttpRequestBodyView body, std::shared_ptr<web::IConnection>) {
                        return web::HttpReply(200, std::string(body.text()));
                    });
    std::mutex mutex;
    std::vector<std::shared_ptr<web::IConnection>> waiting;
    server.addRoute(
        "POST", "/wait",
        [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
            std::lock_guard lock(mutex);
            waiting.push_back(connection);
            return web::HttpReply(102, "");
        });
    ASSERT_TRUE(server.start());
    const std::uint16_t port = server.localPort();
    const auto post = [](const std::string& path, const std::string& body) {
        return fmt::format("POST {} HTTP/1.1\r\nContent-Length: {}\r\n\r\n{}", path, body.size(), body);
    };

    // One byte, a record's worth and either side of it, many records, and the listener's limit itself,
    // sent whole or in pieces that end inside records.
    for (const std::size_t size : {std::size_t{1}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385},
                                   std::size_t{65537}, std::size_t{1000003}, kLimit})
    {
        SCOPED_TRACE(size);
        const std::string body = patterned(size, static_cast<unsigned>(size));
        const RawReply whole = roundTrip(port, post("/echo", body), true);
        EXPECT_EQ(whole.error, "");
        EXPECT_EQ(whole.status(), 200);
        EXPECT_TRUE(whole.body() == body) << whole.body().size() << " bytes came back";
        const std::string request = post("/echo", body);
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < request.size(); at += 10007)
            pieces.push_back(request.substr(at, 10007));
        const RawReply cut = roundTrip(port, pieces, true);
        EXPECT_EQ(cut.status(), 200);
        EXPECT_TRUE(cut.body() == body) << cut.body().size() << " bytes came back";
    }
    // Past the limit the answer is the same refusal as ever.
    EXPECT_EQ(roundTrip(port, post("/echo", patterned(kLimit + 1, 7)), true).status(), 400);

    // Requests that wait with nothing to read, then get their answers from another thread: a short one, and
    // one larger than the socket takes at once.
    constexpr std::size_t kWaiting = 3;
    const std::vector<std::string> answers = {"job", patterned(3 * 1024 * 1024 + 17, 3), patterned(20000, 5)};
    std::vector<RawReply> replies(kWaiting);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < kWaiting; ++i)
        clients.emplace_back([&, i] { replies[i] = roundTrip(port, post("/wait", patterned(300, 9)), true); });
    ASSERT_TRUE(vqtest::eventually([&] {
        std::lock_guard lock(mutex);
        return waiting.size() == kWaiting;
    }));
    {
        std::lock_guard lock(mutex);
        std::vector<std::thread> answering;
        for (std::size_t i = 0; i < kWaiting; ++i)
            answering.emplace_back(
                [connection = waiting[i], &answer = answers[i]] { connection->reply(web::HttpReply(200, answer)); });
        for (std::thread& thread : answering)
            thread.join();
    }
    for (std::thread& client : clients)
        client.join();
    std::vector<std::string> received;
    for (const RawReply& reply : replies)
    {
        EXPECT_EQ(reply.error, "");
        EXPECT_EQ(reply.status(), 200);
        received.push_back(reply.body());
    }
    // The clients took their places in any order: every answer reached one of them whole.
    std::vector<std::string> sent = answers;
    std::sort(sent.begin(), sent.end());
    std::sort(received.begin(), received.end());
    EXPECT_TRUE(received == sent);
}

}  // namespace

namespace
{

// Holds the connection's strand, and with it the only socket thread, while a request asks for /hold.
class HoldingGuard : public web::IRequestGuard
{
public:
    bool admits(const web::HttpRequest& request, const web::RequestPeer&) override
    {
        if (request.path != "/hold")
            return true;
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        return true;
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_held; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

TEST(ListenerTest, ClientsQueuedWhileTheSocketThreadIsBusyAreTakenTogetherUpToTheCap)
{
    vqtest::RecordingReporter log;
    web::ListenerConfiguration configuration = plainConfiguration([] { return 1u; });
    configuration.socketThreadCount = 1;
    // The held connection and five more.
    configuration.maxConnections = 6;
    web::AsioServer server(log, configuration, nullptr, vqtest::realTime(), "TestServer");
    auto guard = std::make_shared<HoldingGuard>();
    server.setRequestGuard(guard);
    std::mutex mutex;
    std::vector<std::shared_ptr<web::IConnection>> kept;
    // Every connection served keeps its place: the count of those taken does not depend on timing.
    const auto keep = [&](std::vector<std::shared_ptr<web::IConnection>>& into) {
        return [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
            std::lock_guard lock(mutex);
            into.push_back(connection);
            return web::HttpReply(102, "");
        };
    };
    std::vector<std::shared_ptr<web::IConnection>> holding;
    server.addRoute("GET", "/hold", keep(holding));
    server.addRoute("GET", "/wait", keep(kept));
    ASSERT_TRUE(server.start());

    boost::asio::io_context io;
    const auto connect = [&](const std::string& request) {
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
        socket->connect({boost::asio::ip::make_address("127.0.0.1"), server.localPort()});
        boost::asio::write(*socket, boost::asio::buffer(request));
        return socket;
    };
    auto holder = connect("GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(guard->waitUntilHeld());
    // These wait in the kernel's queue, their requests sent, until the socket thread is free again.
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> queued;
    for (int i = 0; i < 10; ++i)
        queued.push_back(connect("GET /wait HTTP/1.1\r\n\r\n"));
    guard->release();

    // The first five in the queue's order are served and wait; the others are closed unanswered.
    ASSERT_TRUE(vqtest::eventually([&] {
        std::lock_guard lock(mutex);
        return kept.size() == 5;
    }));
    for (std::size_t i = 5; i < queued.size(); ++i)
    {
        boost::system::error_code end;
        EXPECT_EQ(httptest::readToEndWithin(io, *queued[i], end, kReadLimit), "") << i;
        EXPECT_TRUE(end == boost::asio::error::eof || end == boost::asio::error::connection_reset)
            << i << ": " << end.message();
    }
    EXPECT_EQ(linesWith(log, "TestServer: 6 connections are open, the most the listener keeps"), 1u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(holding.size(), 1u);
    for (const auto& connection : kept)
        EXPECT_NE(connection->remoteAddress(), "unknown");
}

}  // namespace

namespace
{

// The listener's own socket for the connection whose client end is at clientPort, found among this process's
// descriptors; its TCP_NODELAY value, or -1 while there is none.
int serverSideNoDelay(std::uint16_t serverPort, std::uint16_t clientPort)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (ntohs(local.sin_port) != serverPort || ntohs(peer.sin_port) != clientPort)
            continue;
        int value = 0;
        socklen_t size = sizeof value;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0)
            return value;
    }
    return -1;
}

}  // namespace

// A reply's small writes (TLS records, the close) go out as they are made rather than each waiting for the
// client's delayed acknowledgement: every accepted socket has Nagle's algorithm off, on both kinds of listener.
TEST_F(SecureListenerTest, AcceptedSocketsSendEachWriteAtOnce)
{
    web::AsioServer plain(log, plainConfiguration([] { return 2u; }), nullptr, vqtest::realTime(), "TestServer");
    web::AsioServerSecure secure(log, configuration(certificates.serverPkcs12, "secret"), nullptr, vqtest::realTime(),
                                 "SecureFrontendServer");
    for (impl::AsioServerBase* server :
         {static_cast<impl::AsioServerBase*>(&plain), static_cast<impl::AsioServerBase*>(&secure)})
    {
        server->addRoute("GET", "/hello", hello());
        ASSERT_TRUE(server->start());
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket client(io);
        client.connect({boost::asio::ip::make_address("127.0.0.1"), server->localPort()});
        const std::uint16_t clientPort = client.local_endpoint().port();
        int noDelay = -1;
        EXPECT_TRUE(vqtest::eventually([&] {
            noDelay = serverSideNoDelay(server->localPort(), clientPort);
            return noDelay > 0;
        })) << "TCP_NODELAY of the accepted socket: "
            << noDelay;
        client.close();
        server->stop();
    }
}

namespace
{

// Where the listener starts its connections: the first start holds its socket thread until released, as
// the first flight of a TLS handshake holds one while it signs.
class HoldingStarts
{
public:
    void enter()
    {
        if (m_started.fetch_add(1) == 0)
            m_released.wait();
    }
    int started() const { return m_started.load(); }
    void release()
    {
        std::call_once(m_releaseOnce, [&] { m_release.set_value(); });
    }

private:
    std::atomic<int> m_started{0};
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::once_flag m_releaseOnce;
};

class HeldStartStream : public web::TcpStream
{
public:
    HeldStartStream(boost::asio::io_context& context, HoldingStarts& starts) : TcpStream(context), m_starts(starts) {}
    void start(boost::asio::mutable_buffer buffer, Completion completion) override
    {
        m_starts.enter();
        TcpStream::start(buffer, std::move(completion));
    }

private:
    HoldingStarts& m_starts;
};

// A plain listener whose connections run on streams of the test's making.
class StreamMakingServer : public web::AsioServer
{
public:
    using MakeStream = std::function<std::shared_ptr<web::IStreamProtocol>(boost::asio::io_context&)>;

    StreamMakingServer(IReporting& reporting, web::ListenerConfiguration configuration, MakeStream makeStream)
        : AsioServer(reporting, std::move(configuration), nullptr, vqtest::realTime(), "TestServer"),
          m_makeStream(std::move(makeStream))
    {
    }
    ~StreamMakingServer() override { stop(); }

protected:
    std::shared_ptr<web::IStreamProtocol> createStream(boost::asio::io_context& socketContext) override
    {
        return m_makeStream(socketContext);
    }

private:
    MakeStream m_makeStream;
};

}  // namespace

// A connection's start may take long (a TLS handshake's first flight); the listener takes and starts the next
// connections on its other socket threads meanwhile, instead of leaving them in the kernel's queue, which
// resets them once it is full.
TEST(ListenerTest, AConnectionWhoseStartTakesLongHoldsUpNoAcceptOrOtherStart)
{
    vqtest::RecordingReporter log;
    HoldingStarts starts;
    web::ListenerConfiguration configuration = plainConfiguration([] { return 2u; });
    configuration.socketThreadCount = 2;
    StreamMakingServer server(log, configuration, [&starts](boost::asio::io_context& context) {
        return std::make_shared<HeldStartStream>(context, starts);
    });
    server.addRoute("GET", "/hello", hello());
    ASSERT_TRUE(server.start());
    struct Release
    {
        HoldingStarts& starts;
        ~Release() { starts.release(); }
    } releaseAtEnd{starts};

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket held(io);
    held.connect({boost::asio::ip::make_address("127.0.0.1"), server.localPort()});
    ASSERT_TRUE(vqtest::eventually([&] { return starts.started() == 1; }));

    // Taken and started while the first connection's start still holds a socket thread, then served whole.
    boost::asio::ip::tcp::socket next(io);
    next.connect({boost::asio::ip::make_address("127.0.0.1"), server.localPort()});
    ASSERT_TRUE(vqtest::eventually([&] { return starts.started() == 2; }, std::chrono::seconds(20)))
        << "the second connection waits in the kernel's queue";
    next.close();
    const RawReply reply = roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.body(), "hello") << reply.error;
    EXPECT_EQ(starts.started(), 3);

    // Once its start is done, the first connection is served as well.
    starts.release();
    const std::string request = "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n";
    boost::asio::write(held, boost::asio::buffer(request));
    boost::system::error_code end;
    const RawReply heldReply{httptest::readToEndWithin(io, held, end, kReadLimit), {}};
    EXPECT_EQ(heldReply.body(), "hello");
}

namespace
{

// A socket that takes a few bytes of a small reply and then is full, as one whose peer has stopped reading and
// whose send buffer the kernel has shrunk would be.
class FullAfterFewBytesStream : public web::TcpStream
{
public:
    static constexpr std::size_t kTaken = 10;

    explicit FullAfterFewBytesStream(boost::asio::io_context& context) : TcpStream(context) {}

    bool writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                  std::size_t& bytes) override
    {
        std::vector<boost::asio::const_buffer> first;
        std::size_t left = kTaken;
        for (const auto& buffer : buffers)
        {
            if (left == 0)
                break;
            const std::size_t size = std::min(left, buffer.size());
            first.emplace_back(buffer.data(), size);
            left -= size;
        }
        if (!TcpStream::writeNow(first, error, bytes))
            return false;
        if (!error)
            error = boost::asio::error::would_block;
        return true;
    }
};

}  // namespace

// A small reply is written at once; a socket that takes only part of it is not a failed write: the rest
// follows when the socket has room, and the client gets the whole reply.
TEST(ListenerTest, ASmallReplyThatTheSocketTakesOnlyInPartArrivesWhole)
{
    vqtest::RecordingReporter log;
    StreamMakingServer server(log, plainConfiguration([] { return 2u; }), [](boost::asio::io_context& context) {
        return std::make_shared<FullAfterFewBytesStream>(context);
    });
    const std::string body(1000, 'b');
    server.addRoute("GET", "/small",
                    [body](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
                        return web::HttpReply(200, body);
                    });
    ASSERT_TRUE(server.start());

    const RawReply reply = roundTrip(server.localPort(), "GET /small HTTP/1.1\r\n\r\n");
    EXPECT_GT(reply.bytes.size(), FullAfterFewBytesStream::kTaken);
    EXPECT_EQ(reply.status(), 200) << reply.bytes.substr(0, 100);
    EXPECT_EQ(reply.body(), body);
}

namespace
{

// A plain stream that notes the threads its work ran on: its start, each completion and the immediate write.
class ThreadRecordingStream : public web::TcpStream
{
public:
    explicit ThreadRecordingStream(boost::asio::io_context& context) : TcpStream(context) {}

    void start(boost::asio::mutable_buffer buffer, Completion completion) override
    {
        record();
        TcpStream::start(buffer, recorded(std::move(completion)));
    }
    void readSome(boost::asio::mutable_buffer buffer, Completion completion) override
    {
        TcpStream::readSome(buffer, recorded(std::move(completion)));
    }
    void write(std::vector<boost::asio::const_buffer> buffers, Completion completion) override
    {
        TcpStream::write(std::move(buffers), recorded(std::move(completion)));
    }
    bool writeNow(const std::vector<boost::asio::const_buffer>& buffers, boost::system::error_code& error,
                  std::size_t& bytes) override
    {
        record();
        return TcpStream::writeNow(buffers, error, bytes);
    }

    std::set<std::thread::id> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    void record()
    {
        std::lock_guard lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
    }
    // The completion holds the connection, and with it this stream.
    Completion recorded(Completion completion)
    {
        return [this, completion = std::move(completion)](const boost::system::error_code& error, std::size_t bytes) {
            record();
            completion(error, bytes);
        };
    }

    mutable std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

}  // namespace

// Each socket thread runs a context of its own: the connections are spread over all of them, each one's work
// runs on a single thread from its start to its reply (written from a worker thread's handler), and a stop
// ends the connections waiting on every one of them; the listener then starts again and serves.
TEST(ListenerTest, ConnectionsSpreadOverEverySocketThreadKeepToTheirOwnAndAStopEndsThemOnEach)
{
    constexpr std::size_t kSocketThreads = 3;
    vqtest::RecordingReporter log;
    web::ListenerConfiguration configuration = plainConfiguration([] { return 2u; });
    configuration.socketThreadCount = kSocketThreads;
    std::mutex mutex;
    std::vector<std::shared_ptr<ThreadRecordingStream>> streams;
    StreamMakingServer server(log, configuration, [&](boost::asio::io_context& context) {
        auto stream = std::make_shared<ThreadRecordingStream>(context);
        std::lock_guard lock(mutex);
        streams.push_back(stream);
        return stream;
    });
    std::vector<std::shared_ptr<web::IConnection>> kept;
    server.addRoute("GET", "/hello", hello());
    server.addRoute(
        "GET", "/later",
        [&](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection> connection) {
            std::lock_guard lock(mutex);
            kept.push_back(connection);
            return web::HttpReply(102, "");
        });
    ASSERT_TRUE(server.start());
    const std::uint16_t port = server.localPort();

    // The threads of the streams that did some work, from the index-th made on; each stream's on one thread.
    const auto threadsFrom = [&](std::size_t index) {
        std::lock_guard lock(mutex);
        std::set<std::thread::id> all;
        for (std::size_t i = index; i < streams.size(); ++i)
        {
            const std::set<std::thread::id> own = streams[i]->threads();
            EXPECT_LE(own.size(), 1u) << "stream " << i;
            all.insert(own.begin(), own.end());
        }
        return all;
    };

    for (std::size_t i = 0; i < 2 * kSocketThreads; ++i)
    {
        const RawReply reply = roundTrip(port, "GET /hello HTTP/1.1\r\n\r\n");
        ASSERT_EQ(reply.body(), "hello") << reply.error;
    }
    EXPECT_EQ(threadsFrom(0).size(), kSocketThreads);

    // As many waiting requests again, on every socket thread.
    const std::size_t firstWaiting = [&] {
        std::lock_guard lock(mutex);
        return streams.size();
    }();
    std::vector<RawReply> replies(2 * kSocketThreads);
    std::vector<std::thread> peers;
    for (std::size_t i = 0; i < replies.size(); ++i)
    {
        peers.emplace_back([&, i] { replies[i] = roundTrip(port, "GET /later HTTP/1.1\r\n\r\n"); });
        ASSERT_TRUE(vqtest::eventually([&] {
            std::lock_guard lock(mutex);
            return kept.size() == i + 1;
        }));
    }
    // The first of their streams was made for the accept that was pending when the served ones had ended.
    EXPECT_EQ(threadsFrom(firstWaiting - 1).size(), kSocketThreads);

    server.stop();
    EXPECT_EQ(server.socketThreadCount(), 0u);
    for (std::thread& peer : peers)
        peer.join();
    for (const RawReply& reply : replies)
        EXPECT_EQ(reply.bytes.find("HTTP/"), std::string::npos) << reply.bytes;
    {
        std::lock_guard lock(mutex);
        for (const auto& connection : kept)
            EXPECT_EQ(connection->remoteAddress(), "unknown");
    }

    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.socketThreadCount(), kSocketThreads);
    const RawReply again = roundTrip(server.localPort(), "GET /hello HTTP/1.1\r\n\r\n");
    EXPECT_EQ(again.body(), "hello") << again.error;
}
