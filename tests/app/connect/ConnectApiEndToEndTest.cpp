// The cloud connect API of the running server: a Python gRPC client over TLS, with the session tokens of the
// REST login, lists, creates, redefines, switches and deletes rules and exclusions, blocks a module by its hash,
// and sees each change through the public REST API; a user without the rule-management rights is refused every
// change, and a hash of the wrong kind or length is refused as such. openssl shows whether the listener asks for a
// client certificate, as ServerKorvanConnectGrpc.clientVerification says.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace connect_api_e2e
{

using servertest::ServerProcess;

constexpr int kModuleId = 31;
constexpr const char* kModuleSha1 = "5d41402abc4b2a76b9719d911017c592aaaaaaaa";
constexpr const char* kModuleSha256 = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

class ConnectApiEndToEnd : public ::testing::Test
{
protected:
    ConnectApiEndToEnd() : certificates(dir.path() / "certificates") {}

    std::vector<std::string> environment(const std::string& clientVerification) const
    {
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort,
                                                                         .connectPort = connectPort},
                                                                        data.database());
        result.insert(result.end(), {"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                                     "VQ_MockUsers_bob=bob-password, 99999999-8888-7777-6666-555555555555, read_only",
                                     "VQ_ServerKorvanConnectGrpc_clientVerification=" + clientVerification});
        return result;
    }

    std::unique_ptr<ServerProcess> startServer(const std::string& clientVerification)
    {
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environment(clientVerification), dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("The connect API listens on")) << server->output();
        return server;
    }

    void stop(std::unique_ptr<ServerProcess>& server)
    {
        server->signal(SIGTERM);
        EXPECT_EQ(server->finish(), 0) << server->output();
        server.reset();
    }

    // What openssl's client prints of the listener's handshake when it offers "h2".
    std::string handshake() const
    {
        return servertest::shell(fmt::format("openssl s_client -connect 127.0.0.1:{} -alpn h2 -servername localhost "
                                             "</dev/null 2>&1",
                                             connectPort));
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"connectapi"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t connectPort = vqtest::freeLocalPort();
};

// The lines of a handshake that only a server's certificate request produces.
bool asksForClientCertificate(const std::string& handshake)
{
    return handshake.find("Requested Signature Algorithms") != std::string::npos ||
           handshake.find("Client Certificate Types") != std::string::npos;
}

TEST_F(ConnectApiEndToEnd, APythonClientManagesRulesAndExclusionsSeenThroughTheRestApi)
{
    // A module known by both its hashes, for the blocks by hash.
    data.query(fmt::format("INSERT INTO modules (moduleId, sha1, sha256) VALUES ({}, UNHEX('{}'), UNHEX('{}'))",
                           kModuleId, kModuleSha1, kModuleSha256));
    std::unique_ptr<ServerProcess> server = startServer("NotRequired");
    const std::string output = servertest::shell(
        fmt::format("/usr/bin/python3 {}/tests/app/connect/connect_api_client.py {} {} {} {}/proto {} {} {} {} 2>&1",
                    VQ_SOURCE_DIR, consolePort, (dir.path() / "certificates" / "server.pem").string(), VQ_PROTOC,
                    VQ_SOURCE_DIR, dir.path().string(), connectPort, kModuleSha1, kModuleSha256));
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();

    const std::string requested = handshake();
    EXPECT_NE(requested.find("ALPN protocol: h2"), std::string::npos) << requested;
    EXPECT_TRUE(asksForClientCertificate(requested)) << requested;

    // Each change names alice in the action history; bob's refused calls left no record in his name.
    EXPECT_NE(data.query("SELECT COUNT(*) FROM action_history WHERE user_uuid = "
                         "UNHEX('11111111222233334444555555555555') AND object_type IN (5, 6)"),
              "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM action_history WHERE user_uuid = "
                         "UNHEX('99999999888877776666555555555555') AND object_type IN (5, 6) AND status = 0"),
              "0\n");
    // The module is blocked once, by its SHA-1: the refused calls by hashes of the wrong kind left nothing.
    EXPECT_EQ(data.query(fmt::format("SELECT blocked FROM blocked_hashes WHERE moduleId = {}", kModuleId)), "1\n");
    EXPECT_EQ(data.query("SELECT operation FROM action_history WHERE object_type = 0 AND operation IN (30, 31)"),
              "31\n");
    stop(server);

    server = startServer("NotRequested");
    const std::string plain = handshake();
    EXPECT_NE(plain.find("ALPN protocol: h2"), std::string::npos) << plain;
    EXPECT_FALSE(asksForClientCertificate(plain)) << plain;
    stop(server);
}

}  // namespace connect_api_e2e
