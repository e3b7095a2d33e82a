// The running server on a test host of its own, its MariaDB on another and the agents and the console's users
// on a third, while the link to the database fails: cut both ways, or cut one way so that the server's packets
// arrive and the database's replies do not. Afterwards every bundle answered 200 is stored exactly once, the
// server caught up unaided and stops cleanly (no thread stayed blocked on the dead link), and throughout the cut
// both listeners answered within their bounds.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/BundleBuilder.h"
#include "support/EventRowsByPid.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/PrivateMariaDb.h"
#include "support/TempDir.h"
#include "support/TestHosts.h"
#include "tests/app/ServerProcess.h"
#include "tests/app/TimedUpload.h"

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using servertest::ServerProcess;
using vqtest::eventually;

constexpr const char* kDatabase = "vq_hosts";
constexpr const char* kUser = "vq";
constexpr const char* kPassword = "vq-hosts";
// The agents' listener answers within this during the cut, 503 included.
// Its threads wait at most a second on each call to a database that does not answer, and a request may make two
// such calls: a dead connection that a thread's probe finds holds no other thread off (behind a balancer only
// that connection may be gone), so the request's next call connects afresh and waits once more. A busy machine
// adds its share; a listener that waited for the database would take the whole fault.
constexpr std::chrono::seconds kAgentsBound{3};
// A console request: the console listener's time-out as this test sets it, with room for a loaded machine (a
// socket left hanging would be held to curl's own limit, well beyond).
constexpr std::chrono::seconds kConsoleTimeout{1};
// A synchronous upload waits for its bundle to be stored up to the wait this test sets, and is then answered.
constexpr std::chrono::seconds kSynchronousUploadWait{5};
constexpr std::chrono::seconds kSynchronousUploadBound = kSynchronousUploadWait + kAgentsBound;
constexpr std::chrono::seconds kConsoleBound{5};
// What the server may take to store what it admitted once the link is back.
constexpr std::chrono::minutes kCatchUpBound{4};

// How long the link stays cut: VQ_TEST_CUT_SECONDS (60 for the full case by hand), 20 in the test run.
std::chrono::seconds cutLength()
{
    const char* text = std::getenv("VQ_TEST_CUT_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 20);
}

std::int64_t millisecondsOf(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

struct Snapshot
{
    std::int64_t longestMs = 0;
    int late = 0;
    int answered = 0;
};

// The longest answer seen and how many came later than their bound.
struct AnswerWatch
{
    std::mutex mutex;
    std::int64_t longestMs = 0;
    int late = 0;
    int answered = 0;

    Clock::time_point since{};
    // Past the fault: later answers are not the fault's.
    bool frozen = false;

    // An answer to a request sent before the watch began is not counted: it may have been waiting for jobs.
    // Whether the answer counted.
    bool note(Clock::time_point sent, std::chrono::seconds bound)
    {
        const Clock::duration took = Clock::now() - sent;
        std::lock_guard lock(mutex);
        if (sent < since || frozen)
            return false;
        longestMs = std::max(longestMs, millisecondsOf(took));
        ++answered;
        late += took > bound ? 1 : 0;
        return true;
    }
    Snapshot freeze()
    {
        std::lock_guard lock(mutex);
        frozen = true;
        return {longestMs, late, answered};
    }
};

class DatabaseLinkFaultsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
            GTEST_SKIP() << "no test hosts on this machine: " << *reason;
        hosts.emplace(std::vector<std::string>{"server", "db", "agents"});
        // This test is the agents and the console's users: its sockets leave from their host.
        hosts->enter("agents");
        serverAddress = hosts->address("server");
        database.emplace(hosts->launcher("db"), hosts->address("db"));
        ASSERT_TRUE(database->installed());
        ASSERT_TRUE(database->start()) << database->errorLog();
        database->sql(
            fmt::format("CREATE USER '{0}'@'%' IDENTIFIED BY '{1}'; GRANT ALL ON *.* TO '{0}'@'%'", kUser, kPassword));
        ServerProcess create({"--databaseSchemasCreate", "--dbms", "MySQL", "--wait", "1"}, environment(), std::nullopt,
                             hosts->launcher("server"));
        ASSERT_EQ(create.finish(), 0) << create.output();
    }

    std::vector<std::string> environment() const
    {
        return {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                "VQ_Service_UnitDirectory=" + (dir.path() / "units").string(), "VQ_Server_LogToFile=0",
                "VQ_Server_LoggingLevel=0", "VQ_Server_TalisoUsers=false", "VQ_Server_TalisoGroups=false",
                "VQ_Server_TalisoLogs=false", "VQ_Server_useUnsecureConnection=1",
                "VQ_Server_PortForWeb=" + std::to_string(webPort), "VQ_Server_PortForSecureWeb=0",
                "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
                "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
                "VQ_Server_CertificatePasswordForAgents=secret", "VQ_Database_DBMS=MySQL",
                "VQ_MySql_Server=tcp://" + hosts->address("db") + ":" + std::to_string(database->port()),
                std::string("VQ_MySql_Database=") + kDatabase, std::string("VQ_MySql_User=") + kUser,
                std::string("VQ_MySql_Password=") + kPassword,
                // The README's advice for a database on another machine: a cut-off database is a lost connection
                // after the read time-out, whichever way the link was cut.
                "VQ_MySql_ReadTimeout=2s", "VQ_Database_RetryFirstDelay=100ms", "VQ_Database_RetryLongestDelay=300ms",
                "VQ_Server_IsBackingUpUsed=1",
                "VQ_Server_SynchronousUploadWait=" + std::to_string(kSynchronousUploadWait.count()) + "s",
                "VQ_Server_StartupDatabaseAttempts=1",
                "VQ_Database_ConsoleListenerTimeout=" + std::to_string(kConsoleTimeout.count()) + "s",
                "VQ_Server_HealthCheckTimeout=" + std::to_string(kConsoleTimeout.count()) + "s"};
    }

    std::unique_ptr<ServerProcess> startServer()
    {
        auto server =
            std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"}, environment(),
                                            dir.path() / "server.log", hosts->launcher("server"));
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    // One upload's HTTP status (0 when none came) and its time.
    std::pair<int, Clock::duration> upload(const std::string& computer, bool synchronous, const std::string& body)
    {
        return servertest::timedUpload(serverAddress, agentsPort, computer, synchronous, body);
    }

    std::string curl(const std::string& options, const std::string& url) const
    {
        return servertest::shell("curl -sk " + options + " " + url);
    }

    // Event rows per process pid.
    std::map<std::uint32_t, int> eventRowsByPid() const
    {
        return vqtest::eventRowsByPid(database->sql(vqtest::eventRowsByPidSql(kDatabase)));
    }

    // Two agents upload one bundle after the other (one on each route) until stopped, each bundle with a pid of
    // its own; a status poll of a new computer, the console's health route and a login are asked in turn, and
    // their longest answers kept.
    class Traffic
    {
    public:
        explicit Traffic(DatabaseLinkFaultsEndToEnd& test) : m_test(test)
        {
            for (const char* computer : {"hosts-async", "hosts-sync"})
                servertest::shell("curl -sk -o /dev/null --max-time 2 -X POST --data "
                                  "'{\"ping\":{\"major\":4,\"minor\":2,\"build\":100}}' https://" +
                                  test.serverAddress + ":" + std::to_string(test.agentsPort) + "/CONTROL/STATUS/" +
                                  computer);
            const std::int64_t startedAt = std::time(nullptr) - 65;
            for (const bool synchronous : {false, true})
                m_threads.emplace_back([this, synchronous, startedAt] {
                    const std::string computer = synchronous ? "hosts-sync" : "hosts-async";
                    while (!m_stop)
                    {
                        const std::uint32_t pid = m_nextPid.fetch_add(1);
                        const auto sent = Clock::now();
                        const int status =
                            m_test.upload(computer, synchronous, vqtest::processWithFileBundle(pid, startedAt)).first;
                        agents.note(sent, synchronous ? kSynchronousUploadBound : kAgentsBound);
                        std::unique_lock lock(m_mutex);
                        if (status == 200)
                            m_admitted.insert(pid);
                        else
                            // A refused agent comes back a little later, as agents do.
                            m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop.load(); });
                    }
                });
            m_threads.emplace_back([this] {
                const std::string agentsUrl =
                    "https://" + m_test.serverAddress + ":" + std::to_string(m_test.agentsPort);
                const std::string webUrl = "http://" + m_test.serverAddress + ":" + std::to_string(m_test.webPort);
                const std::string bound = std::to_string(kConsoleBound.count() + 10);
                for (int i = 0; !m_stop; ++i)
                {
                    auto start = Clock::now();
                    m_test.curl("-o /dev/null --max-time 10 -X POST --data "
                                "'{\"ping\":{\"major\":4,\"minor\":2,\"build\":100}}'",
                                agentsUrl + "/CONTROL/STATUS/hosts-new-" + std::to_string(i));
                    polls.note(start, kAgentsBound);
                    start = Clock::now();
                    const std::string health =
                        m_test.curl("--max-time " + bound + " -w ' %{http_code}'", webUrl + "/health");
                    console.note(start, kConsoleBound);
                    start = Clock::now();
                    const std::string login = m_test.curl("-o /dev/null --max-time " + bound +
                                                              " -w '%{http_code}' -H 'Content-Type: application/json' "
                                                              "--data '{\"username\": \"nobody\", \"password\": "
                                                              "\"wrong\"}'",
                                                          webUrl + "/FRONTEND/LOGIN");
                    if (console.note(start, kConsoleBound))
                    {
                        std::lock_guard lock(m_mutex);
                        ++loginStatuses[login];
                    }
                    std::string compact = health;
                    std::erase(compact, ' ');
                    if (compact.find("\"isDbWorking\":false") != std::string::npos)
                        healthSaidDown = true;
                }
            });
        }
        ~Traffic() { stop(); }

        void stop()
        {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_all();
            for (std::thread& thread : m_threads)
                if (thread.joinable())
                    thread.join();
        }
        std::mutex& statusMutex() { return m_mutex; }
        std::set<std::uint32_t> admitted()
        {
            std::lock_guard lock(m_mutex);
            return m_admitted;
        }
        // Starts a fresh count of the answers: what the cut's watch holds is what came during it.
        void resetWatches()
        {
            for (AnswerWatch* watch : {&agents, &polls, &console})
            {
                std::lock_guard lock(watch->mutex);
                watch->longestMs = 0;
                watch->late = 0;
                watch->answered = 0;
                watch->since = Clock::now();
            }
            std::lock_guard lock(m_mutex);
            loginStatuses.clear();
        }

        AnswerWatch agents;
        AnswerWatch polls;
        AnswerWatch console;
        std::atomic<bool> healthSaidDown{false};
        // The console logins' answers while the watches count, by HTTP status ("000": none came).
        std::map<std::string, int> loginStatuses;

    private:
        DatabaseLinkFaultsEndToEnd& m_test;
        std::atomic<std::uint32_t> m_nextPid{10000};
        std::atomic<bool> m_stop{false};
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::set<std::uint32_t> m_admitted;
        std::vector<std::thread> m_threads;
    };

    // Uploads until both routes have had bundles admitted, cuts the link the given way for the cut's length,
    // heals it, and checks what the case promises.
    void runCut(const std::string& name, const std::string& way)
    {
        std::unique_ptr<ServerProcess> server = startServer();
        Traffic traffic(*this);
        ASSERT_TRUE(eventually([&] { return traffic.admitted().size() >= 4; }, kCatchUpBound)) << server->output();

        traffic.resetWatches();
        hosts->cut("server", "db", way);
        const auto cutAt = Clock::now();
        // The whole cut, whatever the answers: the test waits for the time the case is about.
        while (Clock::now() - cutAt < cutLength())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Snapshot uploads = traffic.agents.freeze();
        const Snapshot polls = traffic.polls.freeze();
        const Snapshot console = traffic.console.freeze();
        std::map<std::string, int> logins;
        {
            std::lock_guard lock(traffic.statusMutex());
            logins = traffic.loginStatuses;
        }
        hosts->heal();
        const auto healedAt = Clock::now();

        // After the heal a new bundle is admitted and stored: nothing stayed stuck on the dead link.
        std::set<std::uint32_t> admittedAtHeal = traffic.admitted();
        ASSERT_TRUE(eventually(
            [&] {
                const std::set<std::uint32_t> now = traffic.admitted();
                return now.size() > admittedAtHeal.size() + 2;
            },
            kCatchUpBound))
            << server->output();
        traffic.stop();
        const std::set<std::uint32_t> admitted = traffic.admitted();
        ASSERT_TRUE(eventually(
            [&] {
                const std::map<std::uint32_t, int> rows = eventRowsByPid();
                return std::all_of(admitted.begin(), admitted.end(),
                                   [&](std::uint32_t pid) { return rows.contains(pid); });
            },
            kCatchUpBound))
            << server->output();
        const auto caughtUpAfter = Clock::now() - healedAt;

        const std::map<std::uint32_t, int> rows = eventRowsByPid();
        std::size_t stored = 0;
        std::size_t duplicated = 0;
        for (const auto& [pid, count] : rows)
        {
            // A bundle is stored once: its process start and its file.
            EXPECT_EQ(count, 2) << "pid " << pid;
            duplicated += count > 2 ? 1 : 0;
            stored += admitted.contains(pid) ? 1 : 0;
        }
        const std::size_t lost = admitted.size() - stored;
        EXPECT_EQ(lost, 0u);
        for (const auto& [listener, seen] :
             {std::pair{"uploads", uploads}, std::pair{"new computers' polls", polls}, std::pair{"console", console}})
        {
            EXPECT_GT(seen.answered, 0) << listener;
            EXPECT_EQ(seen.late, 0) << listener << ": longest " << seen.longestMs << " ms";
        }
        EXPECT_TRUE(traffic.healthSaidDown.load());
        // A console request during the cut gets an answer (the stand-by page or 503), never a hung socket.
        std::string loginAnswers;
        for (const auto& [status, count] : logins)
            loginAnswers += fmt::format("{}{} x{}", loginAnswers.empty() ? "" : ", ", status, count);
        EXPECT_FALSE(logins.contains("000")) << loginAnswers;
        std::cout << fmt::format("{}, {} s: admitted {}, stored {}, lost {}, duplicated {}; longest answer during the "
                                 "cut: uploads {} ms, new computers' polls {} ms, console {} ms (logins answered {}); "
                                 "caught up {} ms after the heal",
                                 name, cutLength().count(), admitted.size(), stored, lost, duplicated,
                                 uploads.longestMs, polls.longestMs, console.longestMs, loginAnswers,
                                 millisecondsOf(caughtUpAfter))
                  << std::endl;

        // A thread still blocked on the dead link would hold the stop.
        server->signal(SIGTERM);
        EXPECT_EQ(server->finish(), 0) << server->output();
    }

    std::optional<vqtest::TestHosts> hosts;
    std::optional<vqtest::PrivateMariaDb> database;
    std::string serverAddress;
    vqtest::TempDir dir;
    httptest::TestCertificates certificates{[this] {
        fs::create_directories(dir.path() / "certificates");
        return dir.path() / "certificates";
    }()};
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t webPort = vqtest::freeLocalPort();
};

TEST_F(DatabaseLinkFaultsEndToEnd, ALinkCutBothWaysLosesNoAdmittedBundleAndBothListenersKeepAnswering)
{
    runCut("database cut off both ways", "both");
}

// The server's packets reach the database and its replies do not: only the read time-out tells.
TEST_F(DatabaseLinkFaultsEndToEnd, ALinkCutOneWayLosesNoAdmittedBundleAndBothListenersKeepAnswering)
{
    runCut("database's replies cut off", "in");
}

}  // namespace
