// The running server's console link route: a link request on the web console listener is redirected to
// the console's audit page at the configured address.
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

TEST(HandlerConsoleLinksEndToEnd, AuditLinksRedirectToTheConfiguredAddress)
{
    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"handler_links"};
    httptest::TestCertificates certificates(dir.path() / "certificates");
    const std::uint16_t webPort = vqtest::freeLocalPort();
    const std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::vector<std::string> environment = servertest::serverEnvironment(
        {.folder = dir.path(), .certificate = certificates.serverPkcs12, .webPort = webPort, .agentsPort = agentsPort},
        data.database());
    environment.push_back("VQ_Server_PublicHostname=console.example");
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    // The Host a client sends does not reach the link.
    const auto reply = httptest::roundTrip(
        webPort, "GET /FRONTEND/AUDITLINK?$filter=action+eq+login&ott=t1 HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(reply.status(), 302) << reply.bytes;
    EXPECT_EQ(reply.header("Location"),
              "http://console.example:" + std::to_string(webPort) +
                  "/console/audit?filters=%7B%22AHOPERATION%22%3A%20%7B%22EQ%22%3A%2040%7D%7D&ott=t1");

    const auto refused = httptest::roundTrip(
        webPort, "POST /FRONTEND/AUDITLINK?$filter=ACTION+EQ+NOSUCHTHING HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(refused.status(), 400);
    EXPECT_EQ(refused.body(), R"({"code": 18, "error": "Filter is invalid"})");
}

}  // namespace
