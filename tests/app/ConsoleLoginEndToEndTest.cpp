// The web console's login road on the running server, driven over HTTPS by a python client that reads the
// tokens with its own JWT library: login, a protected route, rights, one-time tokens, a token the test signs
// under the secondary key, logout, the failed-login delay, and a restart that ends every session.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"
#include "web/auth/AccessRights.h"
#include "web/auth/IniUserPassword.h"

namespace
{

namespace fs = std::filesystem;
using servertest::ServerProcess;

class ConsoleLoginEndToEnd : public ::testing::Test
{
protected:
    ConsoleLoginEndToEnd() : certificates(dir.path() / "certificates") {}

    std::vector<std::string> environment() const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .webPort = plainPort,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        result.insert(
            result.end(),
            {
                "VQ_Server_SecondaryJwsKey=e2e-kid:e2e-secondary-key-of-the-test",
                "VQ_Server_LoginFailureThreshold=3",
                "VQ_Server_LoginFailureDelay=60s",
                // alice has the rights of a user without a role (use the product, read), bob those of "regular".
                "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555",
                "VQ_MockUsers_bob=" + web::IniUserPassword::derive("bob-password", 1000) +
                    ", 99999999-8888-7777-6666-555555555555, regular",
                "VQ_MockUsers_carol=carol-password, 55555555-2222-3333-4444-555555555555",
                // Four calls a minute per user; the test's calls stay below it until it means to pass it.
                "VQ_Server_EnableRestApiThrottlingLimit=true",
                "VQ_Server_ThrottlingRatePerMinute=4",
            });
        return result;
    }

    std::unique_ptr<ServerProcess> startServer()
    {
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environment(), dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    std::string client(const std::string& phase, const std::string& token = "")
    {
        return servertest::shell("/usr/bin/python3 " + std::string(VQ_SOURCE_DIR) +
                                 "/tests/app/console_login_client.py " + std::to_string(consolePort) + " " +
                                 (dir.path() / "certificates" / "server.pem").string() + " " + phase + " " +
                                 utils::toUuidString(web::rights::createManageRules) + " '" + token + "' 2>&1");
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"login"};
    httptest::TestCertificates certificates;
    std::uint16_t plainPort = vqtest::freeLocalPort();
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(ConsoleLoginEndToEnd, LoginRoadAndARestartThatEndsEverySession)
{
    std::string kept;
    {
        std::unique_ptr<ServerProcess> server = startServer();
        const std::string output = client("main");
        EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();
        const std::size_t at = output.find("KEPT ");
        ASSERT_NE(at, std::string::npos) << output;
        kept = output.substr(at + 5, output.find('\n', at) - at - 5);
        EXPECT_EQ(server->output().find("alice-password"), std::string::npos);
        // Each login recorded who the user is for the console's lists: name, home group (the groups' root of the
        // INI users), staff flag.
        EXPECT_EQ(data.query("SELECT name, home_group IS NOT NULL, staff FROM console_user_names WHERE user_uuid = "
                             "UNHEX('11111111222233334444555555555555')"),
                  "alice\t1\t0\n");
        server->signal(SIGTERM);
        EXPECT_EQ(server->finish(), 0) << server->output();
    }
    std::unique_ptr<ServerProcess> restarted = startServer();
    const std::string output = client("after-restart", kept);
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output;
    restarted->signal(SIGTERM);
    EXPECT_EQ(restarted->finish(), 0) << restarted->output();
}

}  // namespace
