// The running server while its database fails under it: agents upload on the asynchronous and the synchronous
// routes while MariaDB is frozen past the retry policy, killed and started again, or started again while the
// server stops. Afterwards every bundle answered 200 is stored exactly once, nothing is archived without its
// rows, and throughout the outage both listeners answer within a bound.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
#include "tests/app/ServerProcess.h"
#include "tests/app/TimedUpload.h"

namespace
{

namespace fs = std::filesystem;

using servertest::ServerProcess;
using vqtest::eventually;

constexpr std::chrono::minutes kOutageProcessingBound{4};
constexpr const char* kOutageDatabase = "vq_outage";
constexpr const char* kOutageUser = "vq";
constexpr const char* kOutagePassword = "vq-outage";
// What the agents' listener must answer within during the outage, 503 included.
// Its threads wait at most a second on each call to a database that does not answer, and a request may make two
// such calls: a dead connection that a thread's probe finds holds no other thread off (behind a balancer only
// that connection may be gone), so the request's next call connects afresh and waits once more. A busy machine
// adds its share; a listener that waited for the database would take the whole fault.
constexpr std::chrono::seconds kOutageAgentsBound{3};
// What a console request must answer within during the outage: the console listener's time-out, as this test
// sets it, with room for a loaded machine; the retry policy's length does not count there.
constexpr std::chrono::seconds kOutageConsoleTimeout{1};
constexpr std::chrono::seconds kOutageConsoleBound{20};
constexpr const char* kOutageUndoneLine = "Removed what an interrupted processing cycle of computer";

// The longest answer time seen, in milliseconds, and how many requests got none within the bound.
struct OutageWatch
{
    std::mutex mutex;
    std::int64_t longestMs = 0;
    int late = 0;
    int answered = 0;

    void note(std::chrono::steady_clock::duration took, std::chrono::seconds bound)
    {
        const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        std::lock_guard lock(mutex);
        longestMs = std::max(longestMs, ms);
        ++answered;
        if (took > bound)
            ++late;
    }
};

// One private MariaDB for the suite, with the server's schema created once.
class DatabaseOutageEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = new vqtest::PrivateMariaDb();
        ASSERT_TRUE(database->installed());
        ASSERT_TRUE(database->start()) << database->errorLog();
        database->sql(fmt::format("CREATE USER '{0}'@'%' IDENTIFIED BY '{1}'; CREATE USER '{0}'@'localhost' "
                                  "IDENTIFIED BY '{1}'; GRANT ALL ON *.* TO '{0}'@'%'; GRANT ALL ON *.* TO "
                                  "'{0}'@'localhost'",
                                  kOutageUser, kOutagePassword));
    }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(database, nullptr);
        database->sql(fmt::format("DROP DATABASE IF EXISTS {}", kOutageDatabase));
        ServerProcess create({"--databaseSchemasCreate", "--dbms", "MySQL", "--wait", "1"}, environment());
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
                "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(database->port()),
                std::string("VQ_MySql_Database=") + kOutageDatabase, std::string("VQ_MySql_User=") + kOutageUser,
                std::string("VQ_MySql_Password=") + kOutagePassword,
                // The outage outlasts the retry policy within seconds: short waits, and a frozen server is a
                // lost connection after a second.
                "VQ_Database_RetryFirstDelay=100ms", "VQ_Database_RetryLongestDelay=300ms", "VQ_MySql_ReadTimeout=1s",
                "VQ_Server_IsBackingUpUsed=1", "VQ_Server_SynchronousUploadWait=5s",
                "VQ_Server_StartupDatabaseAttempts=1",
                "VQ_Database_ConsoleListenerTimeout=" + std::to_string(kOutageConsoleTimeout.count()) + "s",
                // The health route waits for its database check on a bound of its own (ten seconds unless set):
                // the same as the listener's, so that the console probes go round as often as the listener
                // answers.
                "VQ_Server_HealthCheckTimeout=" + std::to_string(kOutageConsoleTimeout.count()) + "s"};
    }

    std::unique_ptr<ServerProcess> startServer()
    {
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environment(), dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    // The HTTP status of one upload (0 when no answer came) and how long it took.
    std::pair<int, std::chrono::steady_clock::duration> upload(const std::string& computer, bool synchronous,
                                                               const std::string& body)
    {
        return servertest::timedUpload("127.0.0.1", agentsPort, computer, synchronous, body);
    }

    // A new computer's status poll: its HTTP status ("000" when none came within the time) and its time.
    std::pair<std::string, std::chrono::steady_clock::duration> newComputerPoll(const std::string& computer)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer =
            servertest::shell("curl -sk -o /dev/null --max-time 10 -w '%{http_code}' -X POST --data "
                              "'{\"ping\":{\"major\":4,\"minor\":2,\"build\":100}}' https://127.0.0.1:" +
                              std::to_string(agentsPort) + "/CONTROL/STATUS/" + computer);
        return {answer, std::chrono::steady_clock::now() - start};
    }

    // A console request: its status and body ("000" when nothing came within the bound) and its time.
    std::pair<std::string, std::chrono::steady_clock::duration> consoleGet(const std::string& path)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer =
            servertest::shell("curl -s --max-time " + std::to_string(kOutageConsoleBound.count() + 10) +
                              " -w ' %{http_code}' http://127.0.0.1:" + std::to_string(webPort) + path);
        return {answer, std::chrono::steady_clock::now() - start};
    }

    // A console login with a made-up account: its status and time.
    std::pair<std::string, std::chrono::steady_clock::duration> consoleLogin()
    {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer =
            servertest::shell("curl -s -o /dev/null --max-time " + std::to_string(kOutageConsoleBound.count() + 10) +
                              " -w '%{http_code}' -H 'Content-Type: application/json' --data "
                              "'{\"username\": \"nobody\", \"password\": \"wrong\"}' http://127.0.0.1:" +
                              std::to_string(webPort) + "/FRONTEND/LOGIN");
        return {answer, std::chrono::steady_clock::now() - start};
    }

    // Event rows per process pid.
    std::map<std::uint32_t, int> eventRowsByPid() const
    {
        return vqtest::eventRowsByPid(database->sql(vqtest::eventRowsByPidSql(kOutageDatabase)));
    }

    // Bundle files under a storage tag.
    std::vector<fs::path> filesBelow(const std::string& tag) const
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir.path() / "data", error), end; !error && it != end;
             it.increment(error))
            if (it->path().string().find("/" + tag + "/") != std::string::npos && it->is_regular_file(error))
                files.push_back(it->path());
        return files;
    }

    // Agents that upload one bundle after the other, one on each route, until stopped; each bundle's pid is
    // unique. Holds what was answered 200.
    class Agents
    {
    public:
        Agents(DatabaseOutageEndToEnd& test, std::uint32_t firstPid) : m_test(test), m_nextPid(firstPid)
        {
            // An agent's first contact is a status poll, which registers its computer. The poll then waits for
            // jobs, as agents' polls do, until its time runs out; the uploads begin once both computers are known.
            for (const char* computer : {"outage-async", "outage-sync"})
                m_polls.emplace_back([this, computer] { servertest::agentStatusPoll(m_test.agentsPort, computer, 2); });
            eventually([this] {
                return m_test.database->sql(fmt::format("SELECT COUNT(*) FROM {}.clients_groups WHERE is_group = 0 "
                                                        "AND name IN ('outage-async', 'outage-sync')",
                                                        kOutageDatabase)) == "2\n";
            });
            const std::int64_t startedAt = std::time(nullptr) - 65;
            for (const bool synchronous : {false, true})
                m_threads.emplace_back([this, synchronous, startedAt] {
                    const std::string computer = synchronous ? "outage-sync" : "outage-async";
                    while (!m_stop)
                    {
                        const std::uint32_t pid = m_nextPid.fetch_add(1);
                        const auto [status, took] =
                            m_test.upload(computer, synchronous, vqtest::processWithFileBundle(pid, startedAt));
                        std::unique_lock lock(m_mutex);
                        if (status == 200)
                            m_admitted.insert(pid);
                        else
                            // A refused agent comes back a little later, as agents do.
                            m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop.load(); });
                    }
                });
        }
        ~Agents() { stop(); }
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
            for (std::thread& thread : m_polls)
                if (thread.joinable())
                    thread.join();
        }
        std::set<std::uint32_t> admitted()
        {
            std::lock_guard lock(m_mutex);
            return m_admitted;
        }

    private:
        DatabaseOutageEndToEnd& m_test;
        std::atomic<std::uint32_t> m_nextPid;
        std::atomic<bool> m_stop{false};
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::set<std::uint32_t> m_admitted;
        std::vector<std::thread> m_polls;
        std::vector<std::thread> m_threads;
    };

    // While the outage lasts: new computers poll, a known one uploads, and the console is asked; the longest
    // answer times are kept.
    class Probes
    {
    public:
        explicit Probes(DatabaseOutageEndToEnd& test) : m_test(test)
        {
            m_threads.emplace_back([this] {
                for (int i = 0; !m_stop; ++i)
                {
                    const auto [status, took] = m_test.newComputerPoll(fmt::format("outage-new-{}", m_counter++));
                    agents.note(took, kOutageAgentsBound);
                    const auto [uploadStatus, uploadTook] = m_test.upload(
                        "outage-async", false, vqtest::processWithFileBundle(900000 + i, std::time(nullptr) - 65));
                    agents.note(uploadTook, kOutageAgentsBound);
                    // A probe upload that was admitted counts as any other.
                    if (uploadStatus == 200)
                    {
                        std::lock_guard lock(mutex);
                        admitted.insert(900000 + i);
                    }
                }
            });
            m_threads.emplace_back([this] {
                while (!m_stop)
                {
                    const auto [answer, took] = m_test.consoleGet("/health");
                    console.note(took, kOutageConsoleBound);
                    // A console route that needs the database: a login.
                    const auto [login, loginTook] = m_test.consoleLogin();
                    console.note(loginTook, kOutageConsoleBound);
                    std::lock_guard lock(mutex);
                    lastHealth = answer;
                    std::string compact = answer;
                    std::erase(compact, ' ');
                    if (compact.find("\"isDbWorking\":false") != std::string::npos)
                        healthSaidDown = true;
                }
            });
        }
        ~Probes() { stop(); }
        // Returns once the agents' listener and the console have each answered the given number of times more.
        void askedAgain(int times)
        {
            const auto count = [](OutageWatch& watch) {
                std::lock_guard lock(watch.mutex);
                return watch.answered;
            };
            const int agentsTarget = count(agents) + times;
            const int consoleTarget = count(console) + times;
            eventually([&] { return count(agents) >= agentsTarget && count(console) >= consoleTarget; },
                       std::chrono::minutes(3));
        }
        void stop()
        {
            m_stop = true;
            for (std::thread& thread : m_threads)
                if (thread.joinable())
                    thread.join();
        }

        OutageWatch agents;
        OutageWatch console;
        std::mutex mutex;
        std::set<std::uint32_t> admitted;
        bool healthSaidDown = false;
        std::string lastHealth;

    private:
        DatabaseOutageEndToEnd& m_test;
        std::atomic<bool> m_stop{false};
        std::atomic<int> m_counter{0};
        std::vector<std::thread> m_threads;
    };

    // After the outage: every admitted bundle's two rows exactly once, nothing waiting, every archived bundle
    // stored, and one line of figures for the report.
    void expectEveryAdmittedBundleStoredOnce(const std::string& name, const std::set<std::uint32_t>& admitted,
                                             ServerProcess& server, const Probes* probes)
    {
        ASSERT_TRUE(eventually(
            [&] {
                const std::map<std::uint32_t, int> rows = eventRowsByPid();
                for (std::uint32_t pid : admitted)
                    if (!rows.contains(pid))
                        return false;
                return filesBelow("UnprocessedEvents").empty();
            },
            kOutageProcessingBound))
            << server.output();
        const std::map<std::uint32_t, int> rows = eventRowsByPid();
        std::size_t stored = 0;
        for (const auto& [pid, count] : rows)
        {
            // A bundle is stored once: its process start and its file.
            EXPECT_EQ(count, 2) << "pid " << pid;
            stored += admitted.contains(pid) ? 1 : 0;
        }
        const std::vector<fs::path> quarantined = filesBelow("QuarantinedPackages");
        for (const fs::path& file : quarantined)
            std::cout << name << ": quarantined " << file.filename().string() << "\n";
        EXPECT_TRUE(quarantined.empty()) << server.output();
        EXPECT_TRUE(filesBelow("CorruptedPackages").empty()) << server.output();
        // Nothing archived without its rows: every kept backup is a stored bundle (an upload the outage cut off
        // may have been stored without its answer, so the rows may hold more than the admitted ones).
        EXPECT_LE(filesBelow("EventsBackup").size(), rows.size());
        const std::size_t lost = admitted.size() - stored;
        EXPECT_EQ(lost, 0u);
        std::cout << fmt::format("{}: admitted {}, stored {}, quarantined {}, lost {}", name, admitted.size(), stored,
                                 quarantined.size(), lost);
        // How often a cycle caught by the outage removed what it had stored, to be stored again.
        std::size_t undone = 0;
        const std::string& output = server.output();
        for (std::size_t at = output.find(kOutageUndoneLine); at != std::string::npos;
             at = output.find(kOutageUndoneLine, at + 1))
            ++undone;
        std::cout << fmt::format(", cycles undone {}", undone);
        if (probes)
            std::cout << fmt::format(", longest answer during the outage: agents' listener {} ms, console {} ms",
                                     probes->agents.longestMs, probes->console.longestMs);
        std::cout << std::endl;
    }

    static std::set<std::uint32_t> joined(const std::set<std::uint32_t>& a, const std::set<std::uint32_t>& b)
    {
        std::set<std::uint32_t> all = a;
        all.insert(b.begin(), b.end());
        return all;
    }

    // Uploads go on until both routes have had some bundles admitted.
    bool bothRoutesAdmitted(Agents& agents, std::uint32_t firstPid)
    {
        return eventually([&] { return agents.admitted().size() >= 4 && *agents.admitted().begin() >= firstPid; },
                          kOutageProcessingBound);
    }

    void expectListenersAnsweredInTime(const Probes& probes)
    {
        EXPECT_GT(probes.agents.answered, 0);
        EXPECT_EQ(probes.agents.late, 0) << "longest " << probes.agents.longestMs << " ms";
        EXPECT_GT(probes.console.answered, 0);
        EXPECT_EQ(probes.console.late, 0) << "longest " << probes.console.longestMs << " ms";
        EXPECT_TRUE(probes.healthSaidDown) << probes.lastHealth;
    }

    static vqtest::PrivateMariaDb* database;
    vqtest::TempDir dir;
    httptest::TestCertificates certificates{[this] {
        fs::create_directories(dir.path() / "certificates");
        return dir.path() / "certificates";
    }()};
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t webPort = vqtest::freeLocalPort();
};

vqtest::PrivateMariaDb* DatabaseOutageEndToEnd::database = nullptr;

// Frozen longer than the retry policy lasts, then thawed.
TEST_F(DatabaseOutageEndToEnd, AFrozenDatabaseLosesNoAdmittedBundleAndBothListenersKeepAnswering)
{
    std::unique_ptr<ServerProcess> server = startServer();
    Agents agents(*this, 10000);
    ASSERT_TRUE(bothRoutesAdmitted(agents, 10000)) << server->output();
    std::optional<Probes> probes;
    database->pause();
    probes.emplace(*this);
    // Past the shortened policy: the cycles caught in it give up and wait for the next.
    ASSERT_TRUE(server->waitForOutput("Max retransmission count")) << server->output();
    // And on, while the listeners are asked a few times more.
    probes->askedAgain(5);
    probes->stop();
    database->resume();
    agents.stop();
    expectListenersAnsweredInTime(*probes);
    std::set<std::uint32_t> probeAdmitted;
    {
        std::lock_guard lock(probes->mutex);
        probeAdmitted = probes->admitted;
    }
    expectEveryAdmittedBundleStoredOnce("frozen database", joined(agents.admitted(), probeAdmitted), *server, &*probes);
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// Killed, and started again a while later.
TEST_F(DatabaseOutageEndToEnd, AKilledDatabaseLosesNoAdmittedBundleAndBothListenersKeepAnswering)
{
    std::unique_ptr<ServerProcess> server = startServer();
    Agents agents(*this, 20000);
    ASSERT_TRUE(bothRoutesAdmitted(agents, 20000)) << server->output();
    std::optional<Probes> probes;
    database->kill();
    probes.emplace(*this);
    ASSERT_TRUE(server->waitForOutput("Max retransmission count")) << server->output();
    // And on, while the listeners are asked a few times more.
    probes->askedAgain(5);
    probes->stop();
    ASSERT_TRUE(database->start()) << database->errorLog();
    agents.stop();
    expectListenersAnsweredInTime(*probes);
    std::set<std::uint32_t> probeAdmitted;
    {
        std::lock_guard lock(probes->mutex);
        probeAdmitted = probes->admitted;
    }
    expectEveryAdmittedBundleStoredOnce("killed database", joined(agents.admitted(), probeAdmitted), *server, &*probes);
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// Killed while bundles are processed, and started again while the server stops: the next start stores what
// the stop left.
TEST_F(DatabaseOutageEndToEnd, ADatabaseRestartedDuringAStopLosesNoAdmittedBundle)
{
    std::set<std::uint32_t> admitted;
    {
        std::unique_ptr<ServerProcess> server = startServer();
        Agents agents(*this, 30000);
        ASSERT_TRUE(bothRoutesAdmitted(agents, 30000)) << server->output();
        database->kill();
        server->signal(SIGTERM);
        ASSERT_TRUE(database->start()) << database->errorLog();
        agents.stop();
        EXPECT_EQ(server->finish(), 0) << server->output();
        admitted = agents.admitted();
    }
    std::unique_ptr<ServerProcess> restarted = startServer();
    expectEveryAdmittedBundleStoredOnce("database restarted during a stop", admitted, *restarted, nullptr);
    restarted->signal(SIGTERM);
    EXPECT_EQ(restarted->finish(), 0) << restarted->output();
}

}  // namespace
