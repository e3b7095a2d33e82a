// The public REST API's rule, exclusion and response-action routes on the running server, driven over HTTPS by
// a python script that uses only the standard library, as a script writer would; an agent waiting on its status
// poll receives the kill the script asked for.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace public_rules_client_test
{

namespace fs = std::filesystem;
using servertest::ServerProcess;

constexpr const char* kComputer = "api-kill-pc";
constexpr std::int64_t kProcessId = 9300;

class PublicApiRulesClient : public ::testing::Test
{
protected:
    PublicApiRulesClient() : certificates(dir.path() / "certificates") {}

    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .webPort = plainPort,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        result.insert(result.end(), {"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                                     "VQ_MockUsers_bob=bob-password, 99999999-8888-7777-6666-555555555555, read_only"});
        return result;
    }

    std::unique_ptr<ServerProcess> startServer()
    {
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environment(), dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    // An agent's status poll: the jobs the server had for the computer within that many seconds.
    std::string pollForJobs(int seconds) { return servertest::agentStatusPoll(agentsPort, kComputer, seconds); }

    std::string client(const std::string& computerNodeId)
    {
        return servertest::shell("/usr/bin/python3 " + std::string(VQ_SOURCE_DIR) +
                                 "/tests/app/publicapi/public_api_rules_client.py " + std::to_string(consolePort) +
                                 " " + (dir.path() / "certificates" / "server.pem").string() + " " +
                                 std::to_string(kProcessId) + " " + computerNodeId + " 2>&1");
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"pubrules"};
    httptest::TestCertificates certificates;
    std::uint16_t plainPort = vqtest::freeLocalPort();
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(PublicApiRulesClient, AScriptWritesRulesAndExclusionsAndKillsAProcessOnAWaitingAgent)
{
    std::unique_ptr<ServerProcess> server = startServer();
    // The agent's first poll makes its computer known; the process to kill is one the agent reported.
    pollForJobs(1);
    std::string computer;
    ASSERT_TRUE(vqtest::eventually([&] {
        computer = data.query(fmt::format("SELECT id FROM clients_groups WHERE name = '{}'", kComputer));
        return !computer.empty();
    })) << server->output();
    computer.pop_back();
    data.query(fmt::format("INSERT INTO modules (moduleId, sha1) VALUES (701, UNHEX('{}'));"
                           "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, "
                           "p_last_used, processId, fileId, dirId, mountPoint, parentId) VALUES "
                           "(4242, 701, {}, NOW(), 0, 0, CURDATE(), {}, 0, 0, 0, NULL)",
                           std::string(40, 'a'), computer, kProcessId));

    std::future<std::string> waiting = std::async(std::launch::async, [this] { return pollForJobs(90); });
    const std::string output = client(computer);
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();

    const std::string jobs = waiting.get();
    EXPECT_NE(jobs.find("killProcess"), std::string::npos) << jobs << "\n" << server->output();
    EXPECT_NE(jobs.find("\"pid\":4242"), std::string::npos) << jobs;
    // The script's writes are in the database: one rule family with its edit, one exclusion bound to it.
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM exclusions e JOIN exclusions_to_rule r ON r.exclusion_id = e.id "
                         "JOIN rules ru ON ru.family_id = r.rule_family_id AND ru.name = 'Script rule 2'"),
              "1\n");

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace public_rules_client_test
