// The running server after the database ended its idle sessions, as it does past its `wait_timeout` or on a
// KILL: the console's logins and the agents' uploads that come next are answered as before, each on a new
// session, and nothing in the log reads as an error.
#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

namespace fs = std::filesystem;

using servertest::ServerProcess;
using vqtest::eventually;

// More requests of each kind than either listener has threads, so that every thread that had a session meets
// its end.
constexpr int kRequestsPerRound = 24;
constexpr const char* kComputer = "idle-pc";

// The log lines at the levels that tell of a fault.
std::vector<std::string> faultLines(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" Error: ") != std::string::npos || line.find(" Critical: ") != std::string::npos)
            found.push_back(line);
    return found;
}

class IdleSessionsEndToEnd : public ::testing::Test
{
protected:
    IdleSessionsEndToEnd() : certificates(dir.path() / "certificates") {}

    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .webPort = webPort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        result.insert(result.end(), {"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555",
                                     "VQ_Server_IsBackingUpUsed=1",
                                     // Each line says its level.
                                     "VQ_Server_LogTimestamp=1", "VQ_Server_LogLevel=1"});
        return result;
    }

    int login()
    {
        return servertest::consoleCall(webPort, "POST", "/FRONTEND/LOGIN",
                                       R"({"username": "alice", "password": "alice-password"})")
            .status();
    }

    int upload(std::uint32_t pid)
    {
        const std::string body = vqtest::processWithFileBundle(pid, std::time(nullptr) - 65);
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                kComputer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    // Logins and uploads in turn, each after `before`; the statuses that were not 200, as "login 503".
    std::vector<std::string> round(std::uint32_t firstPid, const std::function<void()>& before = {})
    {
        std::vector<std::string> refused;
        for (int i = 0; i < kRequestsPerRound; ++i)
        {
            if (before)
                before();
            if (const int status = login(); status != 200)
                refused.push_back(fmt::format("login {}", status));
            if (before)
                before();
            if (const int status = upload(firstPid + static_cast<std::uint32_t>(i)); status != 200)
                refused.push_back(fmt::format("upload {}", status));
        }
        return refused;
    }

    // The ids of the sessions on the server's database that wait for their next statement, and how many of them
    // have waited for less than the given seconds.
    std::pair<std::vector<std::string>, int> idleSessions(int seconds) const
    {
        std::pair<std::vector<std::string>, int> found;
        std::istringstream lines(vqtest::MariaDbDatabase::queryServer(
            fmt::format("SELECT id, time FROM information_schema.processlist WHERE db = '{}' AND command = 'Sleep'",
                        data.database().name())));
        std::string id;
        int time = 0;
        while (lines >> id >> time)
        {
            found.first.push_back(id);
            found.second += time < seconds ? 1 : 0;
        }
        return found;
    }

    // Once every session of the server that waits for its next statement has waited for the given seconds, the
    // database ends them all; returns when they are gone.
    void killIdleSessions(int seconds) const
    {
        std::vector<std::string> sessions;
        ASSERT_TRUE(eventually([&] {
            const auto [ids, shorter] = idleSessions(seconds);
            sessions = ids;
            return !ids.empty() && shorter == 0;
        }));
        std::string kills;
        std::string list;
        for (const std::string& id : sessions)
        {
            kills += "KILL " + id + ";";
            list += (list.empty() ? "" : ",") + id;
        }
        try
        {
            vqtest::MariaDbDatabase::queryServer(kills);
        }
        catch (const std::runtime_error&)
        {
            // One ended meanwhile, and the statements after it did not run.
            for (const std::string& id : sessions)
            {
                try
                {
                    vqtest::MariaDbDatabase::queryServer("KILL " + id);
                }
                catch (const std::runtime_error&)
                {
                }
            }
        }
        ASSERT_TRUE(eventually([&] {
            return vqtest::MariaDbDatabase::queryServer(fmt::format(
                       "SELECT COUNT(*) FROM information_schema.processlist WHERE id IN ({})", list)) == "0\n";
        }));
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"idle"};
    httptest::TestCertificates certificates;
    std::uint16_t webPort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(IdleSessionsEndToEnd, LoginsAndUploadsAfterTheDatabaseEndedTheServersIdleSessionsAnswer200WithoutAnError)
{
    fs::create_directories(dir.path() / "certificates");
    auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                  environment(), dir.path() / "server.log");
    ASSERT_TRUE(server->waitForOutput("Data server has started")) << server->output();
    ASSERT_TRUE(servertest::registerComputer(agentsPort, kComputer, data)) << server->output();
    // Every listener thread that serves these holds a session of its own afterwards.
    const std::vector<std::string> warmUp = round(1000);
    ASSERT_TRUE(warmUp.empty()) << fmt::format("{}", fmt::join(warmUp, ", ")) << server->output();

    // The database ends the sessions moments after their last statement, before every request (the listener
    // threads then use them without asking first), and once after they were idle for longer than a second (the
    // server then checks each before it hands it out).
    for (const int idleSeconds : {0, 2})
    {
        SCOPED_TRACE(fmt::format("sessions idle for {} s", idleSeconds));
        const std::size_t logFrom = server->output().size();
        std::vector<std::string> refused;
        if (idleSeconds == 0)
        {
            refused = round(2000, [&] { killIdleSessions(0); });
        }
        else
        {
            killIdleSessions(idleSeconds);
            refused = round(3000);
        }
        EXPECT_TRUE(refused.empty()) << fmt::format("{}", fmt::join(refused, ", "));
        const std::vector<std::string> faults = faultLines(server->output().substr(logFrom));
        EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
    }
    // Every upload that was answered 200 is stored, once.
    const std::string expected = fmt::format("{}\t{}", 3 * kRequestsPerRound, 6 * kRequestsPerRound);
    std::string stored;
    EXPECT_TRUE(eventually(
        [&] {
            stored = servertest::queryValue(data, "SELECT COUNT(DISTINCT p.systemPid), COUNT(*) FROM events e JOIN "
                                                  "processes p ON p.processId = e.process");
            return stored == expected;
        },
        std::chrono::minutes(3)))
        << stored << "\n"
        << server->output();
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace
