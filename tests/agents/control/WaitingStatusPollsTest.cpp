#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/control/DetectionRulesJob.h"
#include "agents/control/ISqlClientsStatusWriter.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/mysql/MySQLException.h"
#include "support/BoundedRead.h"
#include "support/Eventually.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServer.h"
#include "web/server/AsioServerSecure.h"

namespace
{

using vqtest::eventually;

const std::string kPingBody = R"({"ping":{"major":4,"minor":2,"build":100}})";

std::string pollRequest(const std::string& machine, const std::string& body = kPingBody)
{
    return "POST /CONTROL/STATUS/" + machine +
           " HTTP/1.1\r\nHost: server\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One agent's status poll on its own socket: sent at once, its reply read when the test asks.
class PollClient
{
public:
    PollClient(std::uint16_t port, const std::string& machine, const std::string& body = kPingBody)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
        const std::string request = pollRequest(machine, body);
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            throw std::runtime_error("send failed");
    }
    ~PollClient() { close(); }
    PollClient(const PollClient&) = delete;
    PollClient& operator=(const PollClient&) = delete;

    // Everything the server sent up to its end of the stream; ended is false when the stream stayed open.
    httptest::RawReply readToEnd(bool* ended = nullptr)
    {
        httptest::RawReply reply;
        std::array<char, 4096> buffer;
        for (;;)
        {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n > 0)
            {
                reply.bytes.append(buffer.data(), static_cast<std::size_t>(n));
                continue;
            }
            if (ended)
                *ended = n == 0;
            return reply;
        }
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Ends the connection with a reset instead of an orderly close, as a crashed agent's system does.
    void reset()
    {
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close();
    }

private:
    int m_fd = -1;
};

// The same poll over TLS, sent at once; the agent then leaves with or without telling TLS so.
class TlsPollClient
{
public:
    TlsPollClient(std::uint16_t port, const std::string& machine, const std::string& body = kPingBody)
        : m_context(boost::asio::ssl::context::tls_client), m_stream(m_io, m_context)
    {
        m_context.set_verify_mode(boost::asio::ssl::verify_none);
        m_stream.next_layer().connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        m_stream.handshake(boost::asio::ssl::stream_base::client);
        boost::asio::write(m_stream, boost::asio::buffer(pollRequest(machine, body)));
    }

    // Sends close_notify and keeps the socket open, as an agent whose TLS layer says goodbye before its
    // process lets the socket go.
    // One close_notify sent, none awaited: the server is not expected to answer it. The stream's engine holds
    // what the library writes, so the goodbye goes through the stream (its first step writes to the socket)
    // rather than through the library alone.
    void sayGoodbye()
    {
        m_stream.async_shutdown([](const boost::system::error_code&) {});
        m_io.poll();
    }

    // The reply up to the end of the stream; closedWithNotify tells whether the server ended the session
    // with its close_notify (which the agent needs to resume it) rather than only closing the socket.
    httptest::RawReply readToEnd(bool& closedWithNotify)
    {
        httptest::RawReply reply;
        boost::system::error_code error;
        reply.bytes = httptest::readToEndWithin(m_io, m_stream, error, std::chrono::seconds(30));
        closedWithNotify = error == boost::asio::error::eof;
        return reply;
    }

    void leave(bool closeNotify)
    {
        if (closeNotify)
            sayGoodbye();
        boost::system::error_code ignored;
        m_stream.next_layer().close(ignored);
    }

private:
    boost::asio::io_context m_io;
    boost::asio::ssl::context m_context;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> m_stream;
};

// Counts the polls the control channel has taken in, so that a test knows when one has been handled.
class CountingStatusWriter : public control_channel::ISqlClientsStatusWriter
{
public:
    void recordStatusPoll(int) override { ++polls; }
    void setBanHashVersionDelta(int, std::int64_t) override {}
    std::atomic<std::size_t> polls{0};
};

// The agents' status route on a real listener, as the application binds it, with a handler whose
// settings come from an INI file.
struct StatusListener
{
    // With tls, the listener speaks TLS with the certificates made in its folder, as the agents' one does.
    // directory stands in for the groups manager when given (else the fake machines below); threads are the
    // listener's.
    StatusListener(std::uint64_t timeoutSeconds, const std::string& settings = "", bool tls = false,
                   groups::IMachineDirectory* directory = nullptr, unsigned threads = 4)
    {
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[Server]\n" << settings;
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        web::SecureListenerConfiguration listener;
        listener.threadCount = [threads] { return threads; };
        listener.connectionTimeout = timeoutSeconds;
        if (tls)
        {
            certificates = std::make_unique<httptest::TestCertificates>(dir.path() / "certificates");
            listener.certificate = utils::ConfiguredFile::namedFile(utils::toWide(certificates->serverPkcs12), u"/");
            listener.certificatePassword = "secret";
            server = std::make_unique<web::AsioServerSecure>(log, listener, nullptr, vqtest::realTime(), "DataServer");
        }
        else
            server = std::make_unique<web::AsioServer>(log, listener, nullptr, vqtest::realTime(), "DataServer");
        handler = std::make_shared<control_channel::ControlHandler>(server->ioContext(), log, configuration.get(),
                                                                    directory ? directory : &machines, nullptr,
                                                                    &statusWriter, time);
        server->addRoute("POST", "/CONTROL/STATUS/(.+)", {"MACHINE"},
                         [handler = handler](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                             std::shared_ptr<web::IConnection> connection) {
                             return handler->handleStatus(request, body, std::move(connection));
                         });
    }

    ~StatusListener()
    {
        // The route holds the handler; the listener's threads must be gone before either goes.
        server->stop();
    }

    std::uint16_t start()
    {
        EXPECT_TRUE(server->start());
        return server->localPort();
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    agentstest::FakeMachines machines;
    CountingStatusWriter statusWriter;
    utils::SystemTimeSource time;
    std::unique_ptr<httptest::TestCertificates> certificates;
    std::unique_ptr<impl::AsioServerBase> server;
    std::shared_ptr<control_channel::ControlHandler> handler;
};

TEST(WaitingStatusPollsTest, PollsOfNewComputersAreReleasedWhenTheirDeadlineAnswersThem)
{
    // Long enough that every poll is held before the first deadline, even on a loaded machine.
    StatusListener listener(5);
    const std::uint16_t port = listener.start();
    const std::size_t baseline = httptest::openDescriptors();

    constexpr std::size_t kPolls = 50;
    std::vector<std::unique_ptr<PollClient>> clients;
    for (std::size_t i = 0; i < kPolls; ++i)
        clients.push_back(std::make_unique<PollClient>(port, "pc-" + std::to_string(i)));
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == kPolls; }))
        << listener.handler->waitingRequestCount();

    for (std::size_t i = 0; i < kPolls; ++i)
    {
        bool ended = false;
        const httptest::RawReply reply = clients[i]->readToEnd(&ended);
        EXPECT_EQ(reply.status(), 408) << i << ": " << reply.bytes;
        EXPECT_TRUE(ended) << i << ": the server closes the socket after its reply";
    }
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }))
        << listener.handler->waitingRequestCount() << " entries still hold their connections";

    clients.clear();
    EXPECT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline; }))
        << httptest::openDescriptors() << " descriptors open, " << baseline << " before the polls";
}

TEST(WaitingStatusPollsTest, PastTheBoundTheOldestWaitingPollIsRefused)
{
    StatusListener listener(60, "MaxWaitingStatusPolls=3\n");
    EXPECT_EQ(listener.handler->maxWaitingRequests(), 3u);
    const std::uint16_t port = listener.start();

    // Computers get ids 1, 2, 3... in the order they first poll; each poll is handled before the next comes.
    std::vector<std::unique_ptr<PollClient>> clients;
    const auto pollAndWait = [&](const std::string& machine) {
        clients.push_back(std::make_unique<PollClient>(port, machine));
        EXPECT_TRUE(eventually([&] { return listener.statusWriter.polls.load() == clients.size(); })) << machine;
        // The status writer sees the poll before the handler files it among the waiting ones.
        const std::size_t expected = std::min<std::size_t>(clients.size(), 3);
        EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == expected; }))
            << machine << ": " << listener.handler->waitingRequestCount() << " waiting";
    };
    pollAndWait("pc-1");
    pollAndWait("pc-2");
    pollAndWait("pc-3");
    pollAndWait("pc-4");
    EXPECT_EQ(clients[0]->readToEnd().status(), 503) << "the oldest makes room";
    pollAndWait("pc-5");
    EXPECT_EQ(clients[1]->readToEnd().status(), 503);

    // A computer polling again replaces its own entry and refuses nobody: pc-3 still waits for its job.
    pollAndWait("pc-5");
    for (int computerId : {3, 4, 5})
        listener.handler->submitJob(
            computerId, "job",
            [](std::shared_ptr<web::IConnection> connection, const std::string&, int id, const std::string&) {
                if (connection->isReplied())
                    return false;
                connection->reply(web::HttpReply(200, "job for " + std::to_string(id)));
                return true;
            });
    EXPECT_EQ(clients[2]->readToEnd().body(), "job for 3");
    EXPECT_EQ(clients[3]->readToEnd().body(), "job for 4");
    EXPECT_EQ(clients[5]->readToEnd().body(), "job for 5");
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }));

    // Two refusals, one line: a client that makes keys up cannot flood the log with them.
    std::size_t lines = 0;
    for (const auto& [level, line] : listener.log.lines())
        if (line.find("status requests are waiting, the most allowed") != std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1u);
}

TEST(WaitingStatusPollsTest, APollWhoseAgentHasGoneFreesItsSocketAtOnce)
{
    // The deadline lies far past every wait of the test: only the agent's leaving can release the polls.
    constexpr std::uint64_t kFarDeadline = 3600;
    constexpr std::size_t kPolls = 8;
    {
        SCOPED_TRACE("plain TCP: closed, or reset");
        StatusListener listener(kFarDeadline);
        const std::uint16_t port = listener.start();
        const std::size_t baseline = httptest::openDescriptors();
        std::vector<std::unique_ptr<PollClient>> clients;
        for (std::size_t i = 0; i < kPolls; ++i)
            clients.push_back(std::make_unique<PollClient>(port, "gone-" + std::to_string(i)));
        ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == kPolls; }))
            << listener.handler->waitingRequestCount();

        // Half of them leave: the other half go on waiting, their sockets kept.
        for (std::size_t i = 0; i < kPolls / 2; ++i)
            i % 2 == 0 ? clients[i]->close() : clients[i]->reset();
        EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == kPolls / 2; }))
            << listener.handler->waitingRequestCount() << " polls still waiting";
        EXPECT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline + kPolls; }))
            << httptest::openDescriptors() << " descriptors open, " << baseline + kPolls << " expected";

        // Those still waiting get their job as before.
        for (int computerId = 1; computerId <= static_cast<int>(kPolls); ++computerId)
            listener.handler->submitJob(
                computerId, "job",
                [](std::shared_ptr<web::IConnection> connection, const std::string&, int, const std::string& name) {
                    connection->reply(web::HttpReply(200, "job for " + name));
                    return true;
                });
        for (std::size_t i = kPolls / 2; i < kPolls; ++i)
            EXPECT_EQ(clients[i]->readToEnd().body(), "job for gone-" + std::to_string(i));
        clients.clear();
        EXPECT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline; }));
    }
    {
        SCOPED_TRACE("TLS: with close_notify, or without");
        StatusListener listener(kFarDeadline, "", true);
        const std::uint16_t port = listener.start();
        const std::size_t baseline = httptest::openDescriptors();
        std::vector<std::unique_ptr<TlsPollClient>> clients;
        for (std::size_t i = 0; i < kPolls; ++i)
            clients.push_back(std::make_unique<TlsPollClient>(port, "gone-tls-" + std::to_string(i)));
        ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == kPolls; }))
            << listener.handler->waitingRequestCount();
        for (std::size_t i = 0; i < kPolls; ++i)
            clients[i]->leave(i % 2 == 0);
        // Each client's own I/O service holds descriptors too.
        clients.clear();
        EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }))
            << listener.handler->waitingRequestCount() << " polls still waiting";
        EXPECT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline; }))
            << httptest::openDescriptors() << " descriptors open, " << baseline << " before the polls";

        // A goodbye that comes with the request, or after it, while the socket stays open: either it sits in
        // the stream behind the request when the poll starts waiting, or it arrives on the socket later.
        for (std::size_t i = 0; i < kPolls; ++i)
        {
            clients.push_back(std::make_unique<TlsPollClient>(port, "goodbye-" + std::to_string(i)));
            if (i % 2 == 0)
                clients.back()->sayGoodbye();
        }
        ASSERT_TRUE(eventually([&] { return listener.statusWriter.polls.load() == 2 * kPolls; }));
        for (std::size_t i = 1; i < kPolls; i += 2)
            clients[i]->sayGoodbye();
        EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }))
            << listener.handler->waitingRequestCount() << " polls still waiting with their agents' sockets open";
        clients.clear();
        EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }))
            << listener.handler->waitingRequestCount() << " polls still waiting";
        EXPECT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline; }))
            << httptest::openDescriptors() << " descriptors open, " << baseline << " before the polls";
    }
}

TEST(WaitingStatusPollsTest, TheCloseOfAnAnsweredOrReplacedPollLeavesTheComputersLaterPollWaiting)
{
    constexpr std::uint64_t kFarDeadline = 3600;
    StatusListener listener(kFarDeadline);
    const std::uint16_t port = listener.start();
    const auto job = [](const std::string& text) {
        return [text](std::shared_ptr<web::IConnection> connection, const std::string&, int, const std::string&) {
            connection->reply(web::HttpReply(200, text));
            return true;
        };
    };

    // Replaced: the first poll stays unanswered until its agent leaves, and its leaving must not take the
    // second poll's place in the table with it.
    auto first = std::make_unique<PollClient>(port, "twice");
    ASSERT_TRUE(eventually([&] { return listener.statusWriter.polls == 1; }));
    // Counted once the listener serves: a descriptor its start-up still held for a moment is not counted.
    const std::size_t baseline = httptest::openDescriptors() - 2;
    auto second = std::make_unique<PollClient>(port, "twice");
    ASSERT_TRUE(eventually([&] { return listener.statusWriter.polls == 2; }));
    // Each poll holds two descriptors of this process: the client's and the server's.
    first.reset();
    ASSERT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline + 2; }))
        << httptest::openDescriptors() << " descriptors open, " << baseline + 2 << " expected";
    EXPECT_EQ(listener.handler->waitingRequestCount(), 1u);
    listener.handler->submitJob(1, "job", job("to the second"));
    EXPECT_EQ(second->readToEnd().body(), "to the second");

    // Answered: the close that follows the answer, before or after the computer's next poll, leaves that
    // poll waiting.
    auto third = std::make_unique<PollClient>(port, "twice");
    ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 1; }));
    listener.handler->submitJob(1, "job", job("to the third"));
    EXPECT_EQ(third->readToEnd().body(), "to the third");
    auto fourth = std::make_unique<PollClient>(port, "twice");
    ASSERT_TRUE(eventually([&] { return listener.statusWriter.polls == 4; }));
    second.reset();
    third.reset();
    ASSERT_TRUE(eventually([&] { return httptest::openDescriptors() == baseline + 2; }))
        << httptest::openDescriptors() << " descriptors open, " << baseline + 2 << " expected";
    EXPECT_EQ(listener.handler->waitingRequestCount(), 1u);
    listener.handler->submitJob(1, "job", job("to the fourth"));
    EXPECT_EQ(fourth->readToEnd().body(), "to the fourth");
}

// The database as a new computer's registration meets it: slow (each registration held until let go),
// away (a lost connection), broken (an error that is no outage), or working.
class GatedMachines : public agentstest::FakeMachines
{
public:
    enum class Mode
    {
        Hold,
        Away,
        Broken,
        Working
    };

    groups::INodePtr findOrAddMachine(const utils::MachineKey& key, int kind) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_mode != Mode::Hold; });
            if (m_mode == Mode::Away)
                throw dbc::my_sql::MySQLException("Lost connection to server during query", "HY000", 2013, "");
            if (m_mode == Mode::Broken)
                throw std::runtime_error("the node table is damaged");
        }
        return agentstest::FakeMachines::findOrAddMachine(key, kind);
    }

    void set(Mode mode)
    {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
        m_changed.notify_all();
    }

    // Registrations that have reached the database, held or not.
    std::size_t entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Mode m_mode = Mode::Hold;
    std::size_t m_entered = 0;
};

control_channel::ControlJob answerWithName()
{
    return [](std::shared_ptr<web::IConnection> connection, const std::string&, int, const std::string& name) {
        if (connection->isReplied())
            return false;
        connection->reply(web::HttpReply(200, "job for " + name));
        return true;
    };
}

TEST(WaitingStatusPollsTest, ANewComputerRegistersOffTheListenersThreadsWhateverTheDatabaseDoes)
{
    using Mode = GatedMachines::Mode;
    GatedMachines machines;
    machines.add(1, "known-pc");
    // One listener thread: a registration that held it would hold every other poll behind it.
    StatusListener listener(3600, "ThreadsForRegistration=2\n", false, &machines, 1);
    const std::uint16_t port = listener.start();

    PollClient held(port, "new-pc");
    ASSERT_TRUE(eventually([&] { return machines.entered() == 1; }));
    EXPECT_EQ(listener.handler->registeringCount(), 1u);
    // The known computer is served meanwhile: its poll waits and takes its job.
    PollClient known(port, "known-pc");
    ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 1; }));
    listener.handler->submitJob(1, "job", answerWithName());
    EXPECT_EQ(known.readToEnd().body(), "job for known-pc");

    // The database goes away under the held registration, and stays away for the next new computer: both are
    // told to come back (503), with the reason in the log.
    machines.set(Mode::Away);
    EXPECT_EQ(held.readToEnd().status(), 503);
    PollClient whileAway(port, "other-pc");
    EXPECT_EQ(whileAway.readToEnd().status(), 503);
    EXPECT_TRUE(listener.log.contains("Cannot register the polling computer new-pc: the database is unavailable."));

    // An error that is no outage is answered as one, and frees its thread as well.
    machines.set(Mode::Broken);
    PollClient broken(port, "new-pc");
    EXPECT_EQ(broken.readToEnd().status(), 500);

    // Back: the computer's next poll registers it once and waits for its job like any other.
    machines.set(Mode::Working);
    PollClient again(port, "new-pc");
    ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 1; }));
    const groups::INodePtr node = machines.findKnownMachine(utils::MachineKey(u"new-pc", {}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getId(), 2);
    listener.handler->submitJob(2, "job", answerWithName());
    EXPECT_EQ(again.readToEnd().body(), "job for new-pc");
    // The registration counts itself done just after its poll went on to the channel.
    EXPECT_TRUE(eventually([&] { return listener.handler->registeringCount() == 0; }))
        << listener.handler->registeringCount();
    EXPECT_EQ(listener.statusWriter.polls.load(), 2u) << "only the registered polls reach the channel";
}

TEST(WaitingStatusPollsTest, NewComputersWaitingForTheirRegistrationAreBounded)
{
    using Mode = GatedMachines::Mode;
    GatedMachines machines;
    // One registration runs (held), two may queue behind it; the next new computer is refused at once.
    StatusListener listener(3600, "ThreadsForRegistration=1\nMaxWaitingStatusPolls=2\n", false, &machines);
    const std::uint16_t port = listener.start();
    std::vector<std::unique_ptr<PollClient>> clients;
    clients.push_back(std::make_unique<PollClient>(port, "pc-a"));
    ASSERT_TRUE(eventually([&] { return machines.entered() == 1; }));
    clients.push_back(std::make_unique<PollClient>(port, "pc-b"));
    clients.push_back(std::make_unique<PollClient>(port, "pc-c"));
    ASSERT_TRUE(eventually([&] { return listener.handler->registeringCount() == 3; }));
    PollClient refused(port, "pc-d");
    EXPECT_EQ(refused.readToEnd().status(), 503);
    EXPECT_TRUE(listener.log.contains("computers wait for their registration, the most allowed"));

    // Let go, the queued ones register in turn; the waiting table's own bound then applies as before.
    machines.set(Mode::Working);
    EXPECT_TRUE(eventually([&] { return listener.handler->registeringCount() == 0; }));
    EXPECT_EQ(clients[0]->readToEnd().status(), 503) << "the oldest waiting poll makes room";
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 2; }));
    for (int computerId : {2, 3})
        listener.handler->submitJob(computerId, "job", answerWithName());
    EXPECT_EQ(clients[1]->readToEnd().body(), "job for pc-b");
    EXPECT_EQ(clients[2]->readToEnd().body(), "job for pc-c");
}

// A status body reporting the given rules version, as agents report theirs.
std::string rulesBody(int rulesVersion)
{
    return R"({"ping":{"major":4,"minor":2,"build":100},"rulesUpdate":{"rulesVersion":)" +
           std::to_string(rulesVersion) + R"(,"exclusionsVersion":7}})";
}

TEST(WaitingStatusPollsTest, ABroadcastJobReachesEveryWaitingPollOnceOverTls)
{
    // Known computers and new ones (registered on their own threads), every answer a small one written
    // straight from the strand or, past a few kilobytes, through the I/O service: each agent gets its reply
    // whole, ended with close_notify, once.
    agentstest::FakeMachines machines;
    constexpr int kKnown = 40;
    constexpr int kNew = 40;
    for (int id = 1; id <= kKnown; ++id)
        machines.add(id, "known-" + std::to_string(id));
    StatusListener listener(3600, "", true, &machines);
    const std::uint16_t port = listener.start();

    std::vector<std::unique_ptr<TlsPollClient>> clients;
    std::vector<std::string> names;
    for (int i = 1; i <= kKnown + kNew; ++i)
    {
        names.push_back(i <= kKnown ? "known-" + std::to_string(i) : "new-" + std::to_string(i));
        clients.push_back(std::make_unique<TlsPollClient>(port, names.back(), rulesBody(1)));
    }
    ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == clients.size(); }))
        << listener.handler->waitingRequestCount();

    // The rule change, as the rules' change handler submits it; then a large answer for the new computers
    // that the job leaves alone once they hold the new version.
    listener.handler->submitJob(
        control_channel::IControlHandler::allComputers, "rulesChange",
        control_channel::DetectionRulesJob(listener.log, {{"rulesVersion", 2}, {"exclusionsVersion", 7}}));
    const std::string expected = R"({"rulesUpdate":{"rulesVersion":2,"exclusionsVersion":7}})";
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        bool withNotify = false;
        const httptest::RawReply reply = clients[i]->readToEnd(withNotify);
        EXPECT_EQ(reply.status(), 200) << names[i] << ": " << reply.bytes;
        EXPECT_EQ(reply.body(), expected) << names[i];
        EXPECT_TRUE(withNotify) << names[i] << ": the session ends with close_notify";
    }
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }));

    // Polling again with the new version, every agent waits: the job answered each one once.
    const std::size_t pollsBefore = listener.statusWriter.polls.load();
    clients.clear();
    for (const std::string& name : names)
        clients.push_back(std::make_unique<TlsPollClient>(port, name, rulesBody(2)));
    ASSERT_TRUE(eventually([&] { return listener.statusWriter.polls.load() == pollsBefore + names.size(); }));
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == names.size(); }))
        << listener.handler->waitingRequestCount();

    // An answer past a few kilobytes goes through the I/O service, and arrives as whole. It goes to a known
    // computer: the new ones got their ids in the order their registrations ran, which is not their order here.
    const std::string large(20000, 'x');
    listener.handler->submitJob(
        kKnown, "large",
        [large](std::shared_ptr<web::IConnection> connection, const std::string&, int, const std::string&) {
            connection->reply(web::HttpReply(200, large));
            return true;
        });
    bool withNotify = false;
    const httptest::RawReply reply = clients[kKnown - 1]->readToEnd(withNotify);
    EXPECT_EQ(reply.status(), 200) << reply.bytes.substr(0, 200);
    EXPECT_EQ(reply.body(), large);
    EXPECT_TRUE(withNotify);
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == names.size() - 1; }));
}

TEST(WaitingStatusPollsTest, ABroadcastJobSubmittedWhileTheDatabaseIsSlowReachesTheComputersStillRegistering)
{
    using Mode = GatedMachines::Mode;
    GatedMachines machines;
    machines.add(1, "known-pc");
    // Two registrations held at the database, two more queued behind them.
    StatusListener listener(3600, "ThreadsForRegistration=2\n", false, &machines);
    const std::uint16_t port = listener.start();
    PollClient known(port, "known-pc", rulesBody(1));
    ASSERT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 1; }));
    std::vector<std::unique_ptr<PollClient>> registering;
    for (int i = 0; i < 4; ++i)
        registering.push_back(std::make_unique<PollClient>(port, "slow-" + std::to_string(i), rulesBody(1)));
    ASSERT_TRUE(eventually([&] { return listener.handler->registeringCount() == 4 && machines.entered() == 2; }));

    listener.handler->submitJob(
        control_channel::IControlHandler::allComputers, "rulesChange",
        control_channel::DetectionRulesJob(listener.log, {{"rulesVersion", 2}, {"exclusionsVersion", 7}}));
    const std::string expected = R"({"rulesUpdate":{"rulesVersion":2,"exclusionsVersion":7}})";
    EXPECT_EQ(known.readToEnd().body(), expected);

    // The database catches up: each computer registered late still gets the change, on its first poll.
    machines.set(Mode::Working);
    for (std::size_t i = 0; i < registering.size(); ++i)
    {
        const httptest::RawReply reply = registering[i]->readToEnd();
        EXPECT_EQ(reply.status(), 200) << i << ": " << reply.bytes;
        EXPECT_EQ(reply.body(), expected) << i;
    }
    // The last replies go out from the registrations' own work, which counts itself done just after.
    EXPECT_TRUE(eventually([&] { return listener.handler->registeringCount() == 0; }))
        << listener.handler->registeringCount();
    EXPECT_TRUE(eventually([&] { return listener.handler->waitingRequestCount() == 0; }))
        << listener.handler->waitingRequestCount();
}

TEST(WaitingStatusPollsTest, AHandlerWhoseListenerGoesWhileARegistrationIsHeldEndsThereAndNotOnItsOwnThread)
{
    // A listener taken down while a new computer's registration waits on the database, as at a shutdown: the
    // poll's connection is then the registration's, and must not keep the handler. The handler ends with the
    // listener, waiting for the registration there; had the connection kept it, it would end when the
    // registration lets the connection go, on the registration thread, which cannot wait for itself.
    GatedMachines machines;
    auto listener = std::make_unique<StatusListener>(3600, "ThreadsForRegistration=1\n", false, &machines);
    const std::uint16_t port = listener->start();
    PollClient held(port, "held-pc");
    ASSERT_TRUE(eventually([&] { return machines.entered() == 1; }));

    const std::weak_ptr<control_channel::ControlHandler> handler = listener->handler;
    std::thread takeDown([&] { listener.reset(); });
    const bool endedWithTheListener = eventually([&] { return handler.expired(); }, std::chrono::seconds(10));
    machines.set(GatedMachines::Mode::Working);
    takeDown.join();
    EXPECT_TRUE(endedWithTheListener) << "the held poll's connection kept the handler";
    EXPECT_TRUE(handler.expired());
}

}  // namespace
