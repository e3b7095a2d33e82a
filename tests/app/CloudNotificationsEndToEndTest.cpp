// The running server's cloud notification routes: bound on the web console listener behind the token check,
// answered 200 at once with an empty page for a signed-in caller, 401 without a token.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

TEST(CloudNotificationsEndToEnd, TheRoutesAnswerAtOnceBehindTheTokenCheck)
{
    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"cloud_notifications"};
    httptest::TestCertificates certificates(dir.path() / "certificates");
    const std::uint16_t webPort = vqtest::freeLocalPort();
    const std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::vector<std::string> environment = servertest::serverEnvironment(
        {.folder = dir.path(), .certificate = certificates.serverPkcs12, .webPort = webPort, .agentsPort = agentsPort},
        data.database());
    environment.push_back("VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin");
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    const std::string token = servertest::consoleLogin(webPort, "alice", "alice-password");
    ASSERT_FALSE(token.empty());

    for (const char* path : {"/NOTIFICATIONS/RULES", "/NOTIFICATIONS/BLOCKED_HASHES"})
    {
        SCOPED_TRACE(path);
        const auto refused = servertest::consoleCall(webPort, "POST", path);
        EXPECT_EQ(refused.status(), 401) << refused.bytes;
        const auto answered = servertest::consoleCall(webPort, "POST", path, "{}", token);
        EXPECT_EQ(answered.status(), 200) << answered.bytes;
        EXPECT_TRUE(answered.body().empty()) << answered.bytes;
        EXPECT_EQ(answered.header("Content-Type").value_or(""), "text/html");
    }
}

}  // namespace
