// The agents' control channel of the running server as an agent meets it: a python agent keeps its status
// poll open over TLS while a console user changes a rule, kills a process and blocks an executable, and each
// reaches the agent as the job it acts on (the rules diff inflated with zlib, the ban list's new version).
#include <gtest/gtest.h>
#include <signal.h>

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

namespace agent_jobs_test
{

using servertest::ServerProcess;

constexpr const char* kComputer = "agent-road-pc";
const std::string kSha1 = "5A1D5A1D5A1D5A1D5A1D5A1D5A1D5A1D5A1D5A1D";

class AgentJobsEndToEnd : public ::testing::Test
{
protected:
    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .webPort = plainPort,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        result.insert(result.end(), {"VQ_RemoteClientConfiguration_Level=3",
                                     "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin"});
        return result;
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"agentjobs"};
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    std::uint16_t plainPort = vqtest::freeLocalPort();
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(AgentJobsEndToEnd, AnAgentOnItsPollGetsTheRulesDiffTheKillAndTheBanListTheConsoleCausedInTurn)
{
    ServerProcess server(std::vector<std::string>{"--wait", "900", "--mockCloud"}, environment(),
                         dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    // The computer is registered by a first poll of its agent; the executable to block is one it reported.
    servertest::shell(fmt::format("curl -sk --max-time 1 -X POST --data '{{}}' https://127.0.0.1:{}/CONTROL/STATUS/{}",
                                  agentsPort, kComputer));
    std::string computer;
    ASSERT_TRUE(vqtest::eventually([&] {
        computer = data.query(fmt::format("SELECT id FROM clients_groups WHERE name = '{}'", kComputer));
        return !computer.empty();
    })) << server.output();
    computer.pop_back();
    data.query(fmt::format("INSERT INTO modules (moduleId, sha1) VALUES (801, UNHEX('{}'))", kSha1));

    const std::string output = servertest::shell(fmt::format(
        "/usr/bin/python3 {}/tests/app/agent_jobs_client.py {} {} {} {} {} {} 2>&1", VQ_SOURCE_DIR, agentsPort,
        consolePort, (dir.path() / "certificates" / "server.pem").string(), kComputer, computer, kSha1));
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server.output();

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

}  // namespace agent_jobs_test
