// The running server on a three-node Galera cluster, each node on a test host of its own, behind a balancer on
// another host, while agents upload: one node is cut off from the other two (both ways) and stays reachable from
// the balancer and the server. It is then a minority of one that refuses statements; the balancer and the
// server move to the two nodes that still form the cluster, nothing admitted is lost or stored twice, and once
// the link is back the node rejoins and holds the very rows the others hold.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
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
#include "support/GaleraOnTestHosts.h"
#include "support/HttpTestPeer.h"
#include "support/TempDir.h"
#include "support/TestHosts.h"
#include "tests/app/ServerProcess.h"
#include "tests/app/TimedUpload.h"

namespace galera_partition_end_to_end_test
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using servertest::ServerProcess;
using vqtest::eventually;

constexpr const char* kDatabase = "vq_galera_hosts";
constexpr const char* kUser = "vq";
constexpr const char* kPassword = "vq-galera-hosts";
constexpr std::array<const char*, 3> kNodes{"node1", "node2", "node3"};
// The agents' listener answers within this during the fault, 503 included.
// Its threads wait at most a second on each call to a database that does not answer, and a request may make two
// such calls: a dead connection that a thread's probe finds holds no other thread off (behind a balancer only
// that connection may be gone), so the request's next call connects afresh and waits once more. A busy machine
// adds its share; a listener that waited for the database would take the whole fault.
constexpr std::chrono::seconds kAgentsBound{3};
constexpr std::chrono::seconds kSynchronousUploadWait{5};
constexpr std::chrono::seconds kSynchronousUploadBound = kSynchronousUploadWait + kAgentsBound;
constexpr std::chrono::seconds kConsoleTimeout{1};
constexpr std::chrono::seconds kConsoleBound{20};
// The cluster's own time to give up on the cut-off node (its suspect time-out) and the balancer's checks.
constexpr std::chrono::seconds kMinorityBound{40};
// What the node may take to rejoin, and the server to store what it admitted, once the link is back.
constexpr std::chrono::minutes kRecoveryBound{3};

// How long the node stays cut off: VQ_TEST_ISOLATION_SECONDS (60 for the full case by hand), 15 in the test run.
std::chrono::seconds isolationLength()
{
    const char* text = std::getenv("VQ_TEST_ISOLATION_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 15);
}

// The balancer's health check: "wsrep" (a synced member of the primary component), or VQ_TEST_GALERA_BALANCER_CHECK
// "mysql", the log-in check alone, which a node cut off from the others passes: the server then stays on it and
// stores nothing until the heal.
std::string balancerCheck()
{
    const char* text = std::getenv("VQ_TEST_GALERA_BALANCER_CHECK");
    return text && std::string(text) == "mysql" ? "mysql" : "wsrep";
}

std::int64_t millisecondsOf(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The longest answer on one listener since the watch began, and how many came later than their bound.
class ListenerWatch
{
public:
    struct Seen
    {
        std::int64_t longestMs = 0;
        int late = 0;
        int answered = 0;
    };

    // An answer to a request sent before the watch began is not counted: it may have waited on the cluster
    // before the fault.
    void note(Clock::time_point sent, std::chrono::seconds bound)
    {
        const Clock::duration took = Clock::now() - sent;
        std::lock_guard lock(m_mutex);
        if (sent < m_since)
            return;
        m_seen.longestMs = std::max(m_seen.longestMs, millisecondsOf(took));
        ++m_seen.answered;
        m_seen.late += took > bound ? 1 : 0;
    }
    void restart()
    {
        std::lock_guard lock(m_mutex);
        m_seen = {};
        m_since = Clock::now();
    }
    Seen seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    Seen m_seen;
    Clock::time_point m_since{};
};

class GaleraPartitionEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
            GTEST_SKIP() << "no test hosts on this machine: " << *reason;
        hosts.emplace(std::vector<std::string>{"server", kNodes[0], kNodes[1], kNodes[2], "balancer", "agents"});
        // This test is the agents and the console's users: its sockets leave from their host.
        hosts->enter("agents");
        serverAddress = hosts->address("server");
    }

    // The cluster, one node per host, and the balancer on its own, by default with the check that sees a node
    // outside the primary component; with a writer, every session goes to that node while it is healthy.
    void startCluster(std::optional<int> writer)
    {
        try
        {
            cluster.emplace(*hosts,
                            vqtest::GaleraOnTestHosts::Layout{.nodes = {kNodes.begin(), kNodes.end()},
                                                              .balancer = "balancer",
                                                              .user = kUser,
                                                              .password = kPassword,
                                                              .check = balancerCheck(),
                                                              .writer = writer},
                            clusterDir.path());
        }
        catch (const std::exception& e)
        {
            FAIL() << e.what();
        }
        balancerPort = cluster->balancerPort();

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
                "VQ_MySql_Server=tcp://" + hosts->address("balancer") + ":" + std::to_string(balancerPort),
                std::string("VQ_MySql_Database=") + kDatabase, std::string("VQ_MySql_User=") + kUser,
                std::string("VQ_MySql_Password=") + kPassword,
                // The README's advice for a database on other machines.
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

    // SQL as root on one node (0..2), through its socket (GaleraOnTestHosts::sql).
    std::string nodeSql(std::size_t node, const std::string& text, bool causal = true) const
    {
        return cluster->sql(static_cast<int>(node) + 1, text, causal);
    }

    // The node's wsrep_cluster_status, wsrep_local_state_comment and wsrep_cluster_size, in this order.
    std::string nodeState(std::size_t node) const { return cluster->state(static_cast<int>(node) + 1); }

    // The server's sessions on the node (0..2): they all come through the balancer.
    int serverSessionsOn(std::size_t node) const
    {
        const std::string said =
            nodeSql(node,
                    fmt::format("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '{}' AND HOST LIKE "
                                "'{}:%'",
                                kUser, hosts->address("balancer")),
                    false);
        try
        {
            return std::stoi(said);
        }
        catch (const std::exception&)
        {
            return -1;
        }
    }

    // The nodes a few new sessions through the balancer land on.
    std::set<std::string> balancerTargets() const
    {
        std::set<std::string> names;
        for (int i = 0; i < 6; ++i)
        {
            std::string name = servertest::shell(fmt::format(
                "mariadb --no-defaults --connect-timeout=2 -h{} -P{} -u{} -p{} -N -B -e 'SELECT @@wsrep_node_name' "
                "2>/dev/null",
                hosts->address("balancer"), balancerPort, kUser, kPassword));
            while (!name.empty() && name.back() == '\n')
                name.pop_back();
            names.insert(name.empty() ? "(none)" : name);
        }
        return names;
    }

    // Event rows per process pid, as the node holds them.
    std::map<std::uint32_t, int> eventRowsByPid(std::size_t node) const
    {
        return vqtest::eventRowsByPid(nodeSql(node, vqtest::eventRowsByPidSql(kDatabase)));
    }

    // The rows of the tables a bundle fills, as the node holds them, each table in the order of its key. (The
    // engine's own table checksum counts the virtual columns of events from whatever its buffer held.)
    std::string storedRows(std::size_t node) const
    {
        std::string rows;
        for (const auto& [table, key] :
             {std::pair{"events", "eventId"}, std::pair{"processes", "processId"}, std::pair{"files", "fileId"}})
            rows += std::string(table) + ":\n" +
                    nodeSql(node, fmt::format("SELECT * FROM {}.{} ORDER BY {}", kDatabase, table, key));
        return rows;
    }

    // The first line where two dumps part, with its number.
    static std::string firstDifference(const std::string& a, const std::string& b)
    {
        std::istringstream left(a), right(b);
        std::string l, r;
        for (int line = 1;; ++line)
        {
            const bool moreLeft = static_cast<bool>(std::getline(left, l));
            const bool moreRight = static_cast<bool>(std::getline(right, r));
            if (!moreLeft && !moreRight)
                return "none";
            if (!moreLeft || !moreRight || l != r)
                return fmt::format("line {}: '{}' against '{}'", line, moreLeft ? l : "(end)", moreRight ? r : "(end)");
        }
    }

    std::pair<int, Clock::duration> upload(const std::string& computer, bool synchronous, const std::string& body)
    {
        return servertest::timedUpload(serverAddress, agentsPort, computer, synchronous, body);
    }

    // Two agents upload one bundle after the other (one on each route), each bundle with a pid of its own; the
    // console's health route and a login are asked in turn.
    class Traffic
    {
    public:
        explicit Traffic(GaleraPartitionEndToEnd& test) : m_test(test)
        {
            for (const char* computer : {"galera-async", "galera-sync"})
                servertest::shell("curl -sk -o /dev/null --max-time 2 -X POST --data "
                                  "'{\"ping\":{\"major\":4,\"minor\":2,\"build\":100}}' https://" +
                                  test.serverAddress + ":" + std::to_string(test.agentsPort) + "/CONTROL/STATUS/" +
                                  computer);
            const std::int64_t startedAt = std::time(nullptr) - 65;
            for (const bool synchronous : {false, true})
                m_threads.emplace_back([this, synchronous, startedAt] {
                    const std::string computer = synchronous ? "galera-sync" : "galera-async";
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
                const std::string webUrl = "http://" + m_test.serverAddress + ":" + std::to_string(m_test.webPort);
                const std::string bound = std::to_string(kConsoleBound.count() + 10);
                while (!m_stop)
                {
                    auto start = Clock::now();
                    servertest::shell("curl -s -o /dev/null --max-time " + bound + " " + webUrl + "/health");
                    console.note(start, kConsoleBound);
                    start = Clock::now();
                    servertest::shell("curl -s -o /dev/null --max-time " + bound +
                                      " -H 'Content-Type: application/json' --data "
                                      "'{\"username\": \"nobody\", \"password\": \"wrong\"}' " +
                                      webUrl + "/FRONTEND/LOGIN");
                    console.note(start, kConsoleBound);
                    std::unique_lock lock(m_mutex);
                    m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stop.load(); });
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
        std::set<std::uint32_t> admitted()
        {
            std::lock_guard lock(m_mutex);
            return m_admitted;
        }

        ListenerWatch agents;
        ListenerWatch console;

    private:
        GaleraPartitionEndToEnd& m_test;
        std::atomic<std::uint32_t> m_nextPid{10000};
        std::atomic<bool> m_stop{false};
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::set<std::uint32_t> m_admitted;
        std::vector<std::thread> m_threads;
    };

    std::string sessionsOnEachNode() const
    {
        return fmt::format("server sessions on the nodes: {}, {}, {}", serverSessionsOn(0), serverSessionsOn(1),
                           serverSessionsOn(2));
    }

    // Uploads until bundles are stored, cuts the node off from the other two for the isolation's length, heals,
    // and checks what the case promises.
    void runIsolation(const std::string& name, std::size_t isolated)
    {
        std::unique_ptr<ServerProcess> server = startServer();
        Traffic traffic(*this);
        const std::size_t other = (isolated + 1) % 3;
        ASSERT_TRUE(eventually([&] { return traffic.admitted().size() >= 6 && eventRowsByPid(other).size() >= 4; },
                               kRecoveryBound))
            << server->output();
        const int sessionsBefore = serverSessionsOn(isolated);
        EXPECT_GT(sessionsBefore, 0) << sessionsOnEachNode();

        traffic.agents.restart();
        traffic.console.restart();
        for (std::size_t node = 0; node < kNodes.size(); ++node)
            if (node != isolated)
                hosts->cut(kNodes[isolated], kNodes[node]);
        const auto cutAt = Clock::now();

        // The node alone refuses statements, the balancer sends nothing more to it, the server's sessions left it,
        // and the two others go on storing what the server admits.
        EXPECT_TRUE(eventually([&] { return nodeState(isolated).starts_with("non-Primary"); }, kMinorityBound))
            << nodeState(isolated);
        EXPECT_TRUE(eventually([&] { return nodeState(other) == "Primary Synced 2"; }, kMinorityBound))
            << nodeState(other);
        EXPECT_TRUE(eventually([&] { return serverSessionsOn(isolated) == 0; }, kMinorityBound))
            << sessionsOnEachNode();
        const auto movedAfter = Clock::now() - cutAt;
        const std::set<std::string> targets = balancerTargets();
        EXPECT_FALSE(targets.contains(kNodes[isolated])) << fmt::format("{}", fmt::join(targets, ", "));
        EXPECT_FALSE(targets.contains("(none)")) << "a session through the balancer failed";
        const std::size_t storedOnMajority = eventRowsByPid(other).size();
        EXPECT_TRUE(eventually([&] { return eventRowsByPid(other).size() >= storedOnMajority + 4; }, kMinorityBound))
            << sessionsOnEachNode() << "\n"
            << server->output();
        // The whole isolation, whatever the answers: the test waits for the time the case is about.
        while (Clock::now() - cutAt < isolationLength())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const ListenerWatch::Seen uploads = traffic.agents.seen();
        const ListenerWatch::Seen console = traffic.console.seen();
        hosts->heal();
        const auto healedAt = Clock::now();

        // The node rejoins; the server admits and stores new bundles.
        EXPECT_TRUE(eventually([&] { return nodeState(isolated) == "Primary Synced 3"; }, kRecoveryBound))
            << nodeState(isolated);
        const auto rejoinedAfter = Clock::now() - healedAt;
        const std::size_t admittedAtHeal = traffic.admitted().size();
        ASSERT_TRUE(eventually([&] { return traffic.admitted().size() > admittedAtHeal + 2; }, kRecoveryBound))
            << server->output();
        traffic.stop();
        const std::set<std::uint32_t> admitted = traffic.admitted();
        ASSERT_TRUE(eventually(
            [&] {
                const std::map<std::uint32_t, int> rows = eventRowsByPid(other);
                return std::all_of(admitted.begin(), admitted.end(),
                                   [&](std::uint32_t pid) { return rows.contains(pid); });
            },
            kRecoveryBound))
            << server->output();
        const auto caughtUpAfter = Clock::now() - healedAt;

        // Every admitted bundle is stored once (its process start and its file), and each node holds the same.
        const std::map<std::uint32_t, int> rows = eventRowsByPid(other);
        std::size_t stored = 0;
        std::size_t duplicated = 0;
        for (const auto& [pid, count] : rows)
        {
            EXPECT_EQ(count, 2) << "pid " << pid;
            duplicated += count > 2 ? 1 : 0;
            stored += admitted.contains(pid) ? 1 : 0;
        }
        const std::size_t lost = admitted.size() - stored;
        EXPECT_EQ(lost, 0u);
        // Nothing that was not admitted, except an upload whose answer was cut off, at most one per agent.
        EXPECT_LE(rows.size(), admitted.size() + 2);
        for (const auto& [listener, seen] : {std::pair{"uploads", uploads}, std::pair{"console", console}})
        {
            EXPECT_GT(seen.answered, 0) << listener;
            EXPECT_EQ(seen.late, 0) << listener << ": longest " << seen.longestMs << " ms";
        }
        std::cout << fmt::format("{}, {} s: admitted {}, stored {}, lost {}, duplicated {}; server off the node {} ms "
                                 "after the cut; longest answer during the isolation: uploads {} ms, console {} ms; "
                                 "node rejoined {} ms and every admitted bundle stored {} ms after the heal",
                                 name, isolationLength().count(), admitted.size(), stored, lost, duplicated,
                                 millisecondsOf(movedAfter), uploads.longestMs, console.longestMs,
                                 millisecondsOf(rejoinedAfter), millisecondsOf(caughtUpAfter))
                  << std::endl;

        // A thread still blocked on the cut-off node would hold the stop.
        server->signal(SIGTERM);
        EXPECT_EQ(server->finish(), 0) << server->output();

        // At rest, the rejoined node holds what the two others hold, row for row.
        const std::string expected = storedRows(other);
        for (std::size_t node = 0; node < kNodes.size(); ++node)
        {
            EXPECT_EQ(eventRowsByPid(node), rows) << kNodes[node];
            const std::string held = storedRows(node);
            EXPECT_TRUE(held == expected)
                << kNodes[node] << " and " << kNodes[other] << " part at " << firstDifference(held, expected);
        }
    }

    vqtest::TempDir dir;
    // In memory where there is room: three nodes create and sync their files by the hundred.
    vqtest::TempDir clusterDir{"vq-galera-hosts", vqtest::TempDir::memoryParent()};
    // Declared after the folders so that it goes first: removing the hosts ends every node, the balancer and the
    // server before their folders go.
    std::optional<vqtest::TestHosts> hosts;
    std::optional<vqtest::GaleraOnTestHosts> cluster;
    std::string serverAddress;
    httptest::TestCertificates certificates{[this] {
        fs::create_directories(dir.path() / "certificates");
        return dir.path() / "certificates";
    }()};
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t webPort = vqtest::freeLocalPort();
    std::uint16_t balancerPort = 0;
};

// The balancer spreads the server's sessions over the three nodes: those on the cut-off node move to the others.
TEST_F(GaleraPartitionEndToEnd, ANodeCutOffFromTheOthersLosesNoAdmittedBundleAndRejoinsWithTheSameRows)
{
    ASSERT_NO_FATAL_FAILURE(startCluster(std::nullopt));
    runIsolation("a node cut off from the other two", 2);
}

// Every session of the server is on the one node the balancer writes to, and that node is cut off.
TEST_F(GaleraPartitionEndToEnd, TheNodeTheServerWritesToCutOffLosesNoAdmittedBundleAndRejoinsWithTheSameRows)
{
    ASSERT_NO_FATAL_FAILURE(startCluster(1));
    ASSERT_EQ(balancerTargets(), std::set<std::string>{"node1"});
    runIsolation("the node the server writes to cut off from the other two", 0);
}

}  // namespace galera_partition_end_to_end_test
