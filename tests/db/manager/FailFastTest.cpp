// Database work on the agents' listener threads while the database is away: a server that accepts and then
// says nothing (as a frozen one does) costs one short time-out, the threads that come after refuse at once,
// and other threads keep the retry policy they had.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "db/manager/FailFast.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "db/statements/RetrySqlCall.h"
#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"

namespace
{

// A listening socket nobody accepts from: the system completes the connection and no greeting ever comes.
class SilentServer
{
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    std::uint16_t port() const { return m_port; }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

// Passes the links of its clients on to the test database until it freezes: then it keeps every link open and
// passes nothing more, and links made meanwhile never hear a greeting, as with a database that stopped answering.
class FreezingRelay
{
public:
    FreezingRelay()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~FreezingRelay()
    {
        m_stop = true;
        m_thread.join();
        for (const auto& [from, to] : m_peers)
            ::close(from);
        for (int link : m_silent)
            ::close(link);
        ::close(m_listener);
    }
    std::uint16_t port() const { return m_port; }
    void freeze(bool frozen) { m_frozen = frozen; }
    // The links that clients opened so far.
    int links() const { return m_links; }

private:
    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void run()
    {
        while (!m_stop)
        {
            std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
            if (!m_frozen)
                for (const auto& [from, to] : m_peers)
                    watched.push_back({from, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), 20) <= 0)
                continue;
            if (watched[0].revents & POLLIN)
                accept();
            for (std::size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents != 0 && !m_frozen)
                    pass(watched[i].fd);
        }
    }

    void accept()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        ++m_links;
        if (m_frozen)
        {
            m_silent.push_back(client);
            return;
        }
        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(vqtest::MariaDbServer::fromEnvironment().port);
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            ::close(upstream);
            ::close(client);
            return;
        }
        m_peers[client] = upstream;
        m_peers[upstream] = client;
    }

    // One read from the link and all of it to its peer; a link that ends ends its peer too.
    void pass(int from)
    {
        const auto peer = m_peers.find(from);
        if (peer == m_peers.end())
            return;
        const int to = peer->second;
        char buffer[16384];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        bool ended = got <= 0;
        for (ssize_t sent = 0; !ended && sent < got;)
        {
            const ssize_t n = ::write(to, buffer + sent, static_cast<std::size_t>(got - sent));
            ended = n <= 0;
            sent += n > 0 ? n : 0;
        }
        if (!ended)
            return;
        m_peers.erase(from);
        m_peers.erase(to);
        ::close(from);
        ::close(to);
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_frozen{false};
    std::atomic<int> m_links{0};
    std::map<int, int> m_peers;  // the relay thread's
    std::vector<int> m_silent;   // the relay thread's
    std::thread m_thread;
};

dbc::ConnectionSettings silentSettings(const SilentServer& server)
{
    dbc::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.port();
    settings.database = "silent";
    settings.user = "nobody";
    settings.password = "none";
    return settings;
}

// What one call on a thread of its own did: whether it was refused without trying, and how long it took.
struct Outcome
{
    bool threw = false;
    bool lost = false;
    bool notTried = false;
    std::chrono::steady_clock::duration took{};
};

Outcome callOnThread(dbc::ConnectionManager& manager, bool failFast)
{
    return std::async(std::launch::async,
                      [&manager, failFast] {
                          if (failFast)
                              dbc::FailFast::markThread();
                          Outcome outcome;
                          const auto start = std::chrono::steady_clock::now();
                          try
                          {
                              manager.getConnection(10);
                          }
                          catch (const dbc::DatabaseUnavailableException&)
                          {
                              outcome.threw = outcome.lost = outcome.notTried = true;
                          }
                          catch (const dbc::SQLException& e)
                          {
                              outcome.threw = true;
                              outcome.lost = e.isConnectionLost(false);
                          }
                          outcome.took = std::chrono::steady_clock::now() - start;
                          return outcome;
                      })
        .get();
}

TEST(FailFast, ASilentDatabaseCostsTheAgentsListenerOneShortWaitAndTheNextCallsNone)
{
    dbc::FailFast::configure({.timeoutSeconds = 1, .holdOff = std::chrono::minutes(10)}, utils::defaultTimeSource());
    SilentServer server;
    vqtest::RecordingReporter log{0};
    dbc::ConnectionManager manager(log, std::make_unique<dbc::my_sql::DriverImpl>(), silentSettings(server), nullptr,
                                   false, false, false, utils::defaultTimeSource());

    // Without the time-out the connection would wait for the greeting until the system gives up, and the
    // retry policy would try ten times over many minutes.
    const Outcome first = callOnThread(manager, true);
    EXPECT_TRUE(first.threw);
    EXPECT_TRUE(first.lost);
    EXPECT_FALSE(first.notTried);
    EXPECT_LT(first.took, std::chrono::seconds(30));

    // The next fail-fast threads are refused without a wait while the hold-off lasts.
    const Outcome second = callOnThread(manager, true);
    EXPECT_TRUE(second.notTried);
    EXPECT_TRUE(second.lost);

    // Other threads are not held off: they keep the retry policy they had.
    EXPECT_NO_THROW(dbc::FailFast::checkReachable());
    dbc::FailFast::configure({}, utils::defaultTimeSource());
}

TEST(FailFast, TheRetryPolicyNeverWaitsOnAFailFastThreadButTriesADeadlockAgainAtOnce)
{
    dbc::FailFast::configure({.timeoutSeconds = 1, .holdOff = std::chrono::milliseconds(0)},
                             utils::defaultTimeSource());
    vqtest::RecordingReporter sink{0};
    // The attempts and the waits of one call whose attempts fail with the given errors in turn (a null error
    // ends the list: that attempt succeeds; the last error repeats).
    struct Case
    {
        const char* what;
        std::vector<int> errors;  // 0: the database is away, as a lost connection; -1: success; -2: session ended
        bool failFast;
        std::pair<int, int> attemptsAndWaits;
    };
    const Case cases[] = {
        {"lost connection, fail-fast", {0}, true, {1, 0}},
        {"lost connection, patient", {0}, false, {10, 9}},
        {"lock timeout, fail-fast", {1205}, true, {1, 0}},
        {"lock timeout, patient", {1205}, false, {10, 9}},
        {"two deadlocks then done, fail-fast", {1213, 1213, -1}, true, {3, 2}},
        {"two deadlocks then done, patient", {1213, 1213, -1}, false, {3, 2}},
        // A session the database ended (-2) is tried again at once, once; the library's own "gone away" for a link
        // it closed after a time-out is the database away.
        {"session ended then done, fail-fast", {-2, -1}, true, {2, 1}},
        {"session ended twice, fail-fast", {-2}, true, {2, 1}},
        {"session ended, then lost, patient", {-2, 2013, -1}, false, {3, 2}},
        {"link closed by the library, fail-fast", {2006}, true, {1, 0}},
    };
    for (const Case& c : cases)
    {
        const auto outcome =
            std::async(std::launch::async, [&] {
                if (c.failFast)
                    dbc::FailFast::markThread();
                int attempts = 0;
                int waits = 0;
                try
                {
                    dbc::retrySqlCall(
                        sink,
                        [&] {
                            const int error = c.errors[std::min<std::size_t>(static_cast<std::size_t>(attempts),
                                                                             c.errors.size() - 1)];
                            ++attempts;
                            if (error == 0)
                                throw dbc::DatabaseUnavailableException();
                            if (error > 0)
                                throw dbc::my_sql::MySQLException("refused", "HY000", error, "UPDATE t");
                            if (error == -2)
                                throw dbc::my_sql::MySQLException::sessionEnded("UPDATE t");
                        },
                        [] {}, [] {}, 10,
                        dbc::RetryOptions{[&](std::int64_t) {
                                              ++waits;
                                              return false;
                                          },
                                          7u});
                }
                catch (const dbc::SQLException&)
                {
                }
                return std::make_pair(attempts, waits);
            }).get();
        EXPECT_EQ(outcome, c.attemptsAndWaits) << c.what;
    }
    dbc::FailFast::configure({}, utils::defaultTimeSource());
}

// The hold-off ends when its time is up, however many calls it refused meanwhile: only a call that was tried
// and failed starts it again.
TEST(FailFast, RefusedCallsDoNotExtendTheHoldOff)
{
    dbc::FailFast::configure({.timeoutSeconds = 1, .holdOff = std::chrono::milliseconds(300)},
                             utils::defaultTimeSource());
    vqtest::RecordingReporter sink{0};
    const bool reachableAgain = std::async(std::launch::async, [&] {
                                    dbc::FailFast::markThread();
                                    dbc::FailFast::noteUnreachable();
                                    int refused = 0;
                                    // A client asking again and again, as agents and the console do.
                                    const bool passed = vqtest::eventually(
                                        [&] {
                                            try
                                            {
                                                dbc::retrySqlCall(
                                                    sink, [] { dbc::FailFast::checkReachable(); }, [] {}, [] {}, 10);
                                                return true;
                                            }
                                            catch (const dbc::SQLException&)
                                            {
                                                ++refused;
                                                return false;
                                            }
                                        },
                                        std::chrono::seconds(10));
                                    return passed && refused > 0;
                                }).get();
    EXPECT_TRUE(reachableAgain);
    dbc::FailFast::configure({}, utils::defaultTimeSource());
}

// A database that stops answering a fail-fast thread's live connection is an outage, not a session it ended:
// the call is refused after its one time-out, whether the statement or the manager's check meets the silence,
// and no new session is tried, which would cost a second one.
TEST(FailFast, ADatabaseThatStopsAnsweringIsRefusedWithoutANewSession)
{
    dbc::FailFast::configure({.timeoutSeconds = 1, .holdOff = std::chrono::milliseconds(0)},
                             utils::defaultTimeSource());
    vqtest::MariaDbDatabase database("ffsilent");
    FreezingRelay relay;
    dbc::ConnectionSettings settings = database.settings();
    settings.host = "127.0.0.1";
    settings.port = relay.port();
    for (const bool checkedFirst : {false, true})
    {
        SCOPED_TRACE(checkedFirst ? "the manager checks the connection" : "the statement meets the silence");
        relay.freeze(false);
        vqtest::RecordingReporter sink{0};
        vqtest::FakeTimeSource time;
        dbc::ConnectionManager manager(sink, std::make_unique<dbc::my_sql::DriverImpl>(), settings, nullptr, false,
                                       false, false, time);
        // Whether the call threw a lost connection, and how many links it opened once the database fell silent.
        struct Silence
        {
            bool lost = false;
            int newLinks = 0;
        };
        const Silence silence = std::async(std::launch::async, [&] {
                                    dbc::FailFast::markThread();
                                    auto connection = manager.getConnection(10);
                                    connection->createStatement()->execute(dbc::SqlRequest(0, "SELECT 1"));
                                    if (checkedFirst)
                                    {
                                        connection.reset();
                                        time.advanceSteady(dbc::ConnectionManager::kUnprobedReuse);
                                    }
                                    relay.freeze(true);
                                    const int linksBefore = relay.links();
                                    Silence result;
                                    try
                                    {
                                        dbc::retrySqlCall(
                                            sink,
                                            [&] {
                                                if (!connection)
                                                    connection = manager.getConnection(10);
                                                connection->createStatement()->execute(dbc::SqlRequest(0, "SELECT 2"));
                                            },
                                            [&] { connection = manager.getConnection(10); }, [] {}, 10);
                                    }
                                    catch (const dbc::SQLException& e)
                                    {
                                        result.lost = e.isConnectionLost(false);
                                    }
                                    result.newLinks = relay.links() - linksBefore;
                                    return result;
                                }).get();
        EXPECT_TRUE(silence.lost) << "refused with a lost connection";
        EXPECT_EQ(silence.newLinks, 0) << "no new session is tried on a silent database";
    }
    dbc::FailFast::configure({}, utils::defaultTimeSource());
}

TEST(FailFast, AThreadMarkedWithItsOwnTimeOutKeepsIt)
{
    dbc::FailFast::configure({.timeoutSeconds = 3, .holdOff = std::chrono::milliseconds(0)},
                             utils::defaultTimeSource());
    const auto timeoutOn = [](std::optional<std::uint32_t> own) {
        return std::async(std::launch::async,
                          [own] {
                              if (own)
                                  dbc::FailFast::markThread(*own);
                              else
                                  dbc::FailFast::markThread();
                              return dbc::FailFast::timeoutSeconds();
                          })
            .get();
    };
    EXPECT_EQ(timeoutOn(std::nullopt), 3u) << "the agents' listener takes the configured time-out";
    EXPECT_EQ(timeoutOn(30), 30u) << "the console's listener its own";
    dbc::FailFast::configure({}, utils::defaultTimeSource());
}

}  // namespace
