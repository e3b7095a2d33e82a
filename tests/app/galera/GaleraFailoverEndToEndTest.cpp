// The running server on a Galera cluster behind a TCP balancer, as a deployment that outgrew one database
// machine runs it: a node is killed while agents upload, and the server goes on through the other nodes.
// Every bundle it admitted is stored exactly once, and the console keeps answering throughout.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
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
#include "support/GaleraCluster.h"
#include "support/HttpTestPeer.h"
#include "support/JoinOnExit.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

using servertest::ServerProcess;
using vqtest::eventually;

constexpr std::chrono::minutes kProcessingBound{3};

class GaleraFailoverEndToEnd : public ::testing::Test
{
protected:
    GaleraFailoverEndToEnd() : certificates(dir.path() / "certificates")
    {
        std::filesystem::create_directories(dir.path() / "certificates");
    }

    ~GaleraFailoverEndToEnd() override
    {
        // The next test finds the whole cluster again.
        if (killedNode != 0)
        {
            try
            {
                cluster.control("rejoin", killedNode);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << e.what();
            }
        }
    }

    std::unique_ptr<ServerProcess> startServer()
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .webPort = webPort,
                                                                              .agentsPort = agentsPort},
                                                                             data.database());
        // The server reaches the cluster through the balancer, not the node the test reads from.
        for (std::string& entry : environment)
            if (entry.starts_with("VQ_MySql_Server="))
                entry = "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(cluster.balancerPort);
        environment.insert(
            environment.end(),
            {"VQ_Server_IsBackingUpUsed=1", "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555"});
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environment, dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    int upload(const std::string& computer, const std::string& body)
    {
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                computer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    // Event rows per process pid.
    std::map<std::uint32_t, int> eventRowsByPid()
    {
        return vqtest::eventRowsByPid(data.query(vqtest::eventRowsByPidSql()));
    }

    static std::string cycleLines(const std::string& output)
    {
        std::istringstream lines(output);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.find("cycle") != std::string::npos || line.find("rror") != std::string::npos)
                kept += line + "\n";
        return kept;
    }

    std::size_t unprocessedBundles() const
    {
        std::size_t count = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(dir.path() / "data", error), end; !error && it != end;
             it.increment(error))
            if (it->path().string().find("/UnprocessedEvents/") != std::string::npos && it->is_regular_file(error))
                ++count;
        return error ? std::size_t{1} : count;
    }

    // A console login and the alarm count, as the console's first calls; the longest answer is kept, and how
    // the last call that did not answer ended.
    bool consoleAnswers()
    {
        const auto started = std::chrono::steady_clock::now();
        const auto login = servertest::consoleCall(webPort, "POST", "/FRONTEND/LOGIN",
                                                   R"({"username": "alice", "password": "alice-password"})");
        const std::string token = login.header("X-Security-Token").value_or("");
        std::optional<httptest::RawReply> count;
        if (login.status() == 200 && !token.empty())
            count = servertest::consoleCall(webPort, "POST", "/FRONTEND/ALARMS/COUNT", "{}", token);
        const auto took = std::chrono::steady_clock::now() - started;
        longestConsoleAnswer = std::max(longestConsoleAnswer, took);
        if (count && count->status() == 200)
            return true;
        const httptest::RawReply& failed = count ? *count : login;
        lastConsoleFailure = fmt::format("{} after {} ms: '{}' {}{}", count ? "the alarm count" : "the login",
                                         std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                                         failed.statusLine(), failed.error, failed.body().substr(0, 300));
        return false;
    }

    const vqtest::GaleraCluster& cluster = vqtest::GaleraCluster::fromEnvironment();
    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"galera_e2e"};
    httptest::TestCertificates certificates;
    std::uint16_t webPort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::size_t killedNode = 0;
    std::chrono::steady_clock::duration longestConsoleAnswer{};
    std::string lastConsoleFailure;
};

TEST_F(GaleraFailoverEndToEnd, ANodeKilledDuringUploadsLosesNoAdmittedBundleAndTheConsoleKeepsAnswering)
{
    std::unique_ptr<ServerProcess> server = startServer();
    ASSERT_TRUE(consoleAnswers()) << lastConsoleFailure << "\n" << server->output();
    const std::vector<std::string> computers{"galera-pc-1", "galera-pc-2", "galera-pc-3"};
    for (const std::string& computer : computers)
        ASSERT_TRUE(servertest::registerComputer(agentsPort, computer, data)) << computer << server->output();

    const std::int64_t startedAt = std::time(nullptr) - 65;
    std::mutex mutex;
    std::set<std::uint32_t> admitted;
    int refused = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> agents;
    // A failed assertion returns with the agents still uploading: they stop and are joined first.
    const vqtest::JoinOnExit joinAgents{stop, agents};
    for (std::uint32_t agent = 0; agent < computers.size(); ++agent)
        agents.emplace_back([&, agent] {
            for (std::uint32_t i = 1; !stop; ++i)
            {
                const std::uint32_t pid = 10000 * (agent + 1) + i;
                const int status = upload(computers[agent], vqtest::processWithFileBundle(pid, startedAt));
                std::lock_guard lock(mutex);
                if (status == 200)
                    admitted.insert(pid);
                else
                    ++refused;  // a full queue while the database is slow: the agent sends it again later
            }
        });
    auto admittedCount = [&] {
        std::lock_guard lock(mutex);
        return admitted.size();
    };
    auto uploadCounts = [&] {
        std::lock_guard lock(mutex);
        return fmt::format("{} admitted, {} refused", admitted.size(), refused);
    };

    // The cluster stores the first bundles; then the first node dies, with the server's sessions on it.
    ASSERT_TRUE(eventually([&] { return admittedCount() >= 15 && eventRowsByPid().size() >= 5; }, kProcessingBound))
        << uploadCounts() << ", " << eventRowsByPid().size() << " stored\n"
        << server->output();
    cluster.control("kill", 1);
    killedNode = 1;
    const std::size_t admittedAtKill = admittedCount();

    // Uploads go on and the console answers while the balancer moves the sessions to the other nodes.
    EXPECT_TRUE(eventually([&] { return consoleAnswers(); }, std::chrono::seconds(60))) << lastConsoleFailure << "\n"
                                                                                        << server->output();
    ASSERT_TRUE(eventually([&] { return admittedCount() >= admittedAtKill + 15; }, kProcessingBound))
        << uploadCounts() << ", " << admittedAtKill << " admitted at the kill\n"
        << server->output();
    stop = true;
    for (std::thread& agent : agents)
        agent.join();

    // Every admitted bundle is stored, once: each process's start and its file.
    EXPECT_TRUE(eventually(
        [&] {
            const std::map<std::uint32_t, int> rows = eventRowsByPid();
            return std::all_of(admitted.begin(), admitted.end(),
                               [&](std::uint32_t pid) { return rows.contains(pid); }) &&
                   unprocessedBundles() == 0;
        },
        kProcessingBound))
        << eventRowsByPid().size() << " stored of " << admitted.size() << " admitted, " << unprocessedBundles()
        << " bundles waiting\n"
        << server->output();
    const std::map<std::uint32_t, int> rows = eventRowsByPid();
    bool eachOnce = true;
    for (std::uint32_t pid : admitted)
    {
        const auto found = rows.find(pid);
        const int count = found == rows.end() ? 0 : found->second;
        EXPECT_EQ(count, 2) << "pid " << pid << ", its processes and events:\n"
                            << data.query("SELECT p.processId, e.eventId, e.opcode FROM processes p LEFT JOIN events e "
                                          "ON e.process = p.processId WHERE p.systemPid = " +
                                          std::to_string(pid));
        eachOnce = eachOnce && count == 2;
    }
    // What the server said about its processing cycles tells how a bundle came to be stored otherwise.
    if (!eachOnce)
        ADD_FAILURE() << cycleLines(server->output());
    // Nothing that was not admitted, except an upload whose answer was cut off, at most one per agent.
    EXPECT_LE(rows.size(), admitted.size() + computers.size());
    EXPECT_TRUE(consoleAnswers()) << lastConsoleFailure << "\n" << server->output();
    std::printf(
        "galera failover: %zu bundles admitted (%zu before the kill), %d refused, %zu stored, longest console "
        "answer %lld ms\n",
        admitted.size(), admittedAtKill, refused, rows.size(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longestConsoleAnswer).count()));

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace
