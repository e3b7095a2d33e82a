// The console's login at the identity server on the running server, against a fake identity server over TLS: the
// identity server's trace shows its discovery document and token replies with only the secrets masked, and a
// session the identity server ends at a keep-alive is logged as ended, not as an expired token.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"
#include "web/auth/Token.h"

namespace identity_server_login_end_to_end_test
{

TEST(IdentityServerLoginEndToEnd, TheTraceMasksOnlySecretsAndAKeepAliveThatEndsTheSessionIsLoggedAsSuch)
{
    vqtest::TempDir dir("vq-identity-login-e2e");
    vqtest::LocalTlsFiles tls(dir.path());
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    vqtest::ShippedDataAccess data{"identity_login_e2e"};
    const std::filesystem::path identityDir = dir.path() / "identity";
    vqtest::ScriptPeer identity(servertest::identityServerPeerCommand(tls.certificate(), tls.key(), identityDir));
    const std::uint16_t webPort = vqtest::freeLocalPort();
    std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                          .certificate = certificates.serverPkcs12,
                                                                          .webPort = webPort,
                                                                          .agentsPort = vqtest::freeLocalPort()},
                                                                         data.database());
    for (std::string& setting : servertest::identityServerEnvironment(identity.port()))
        environment.push_back(std::move(setting));
    environment.insert(environment.end(),
                       {"VQ_IdentityServerClient_Log=2",
                        // Every request of a session asks the identity server whether its user is still there.
                        "VQ_IdentityServerClient_PingInterval=0",
                        // The rights of the identity server's user alice, who signs in there.
                        "VQ_MockUsers_alice=not-used-here, 0d5c5a0e-4a4b-4c1e-9e55-3f1d2a7b9c01, admin"});
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const std::string token = servertest::consoleLogin(webPort, "alice@example.test", R"(p&ss=w+rd \"1\")");
    ASSERT_FALSE(token.empty()) << server.output();
    EXPECT_EQ(servertest::consoleCall(webPort, "POST", "/NOTIFICATIONS/RULES", "{}", token).status(), 200)
        << server.output();

    // The trace shows what is no secret: the discovery document's endpoints and the token reply's type.
    const std::string issuer = "https://localhost:" + std::to_string(identity.port());
    for (const char* endpoint : {"authorization_endpoint", "token_endpoint", "device_authorization_endpoint"})
        EXPECT_NE(server.output().find("\"" + std::string(endpoint) + "\": \"" + issuer + "/"), std::string::npos)
            << endpoint << "\n"
            << server.output();
    EXPECT_NE(server.output().find(R"("token_type": "Bearer")"), std::string::npos);
    // It masks the secrets: the password, the client secret, the code of the redirect and the tokens.
    EXPECT_NE(server.output().find("/signin?code=********"), std::string::npos);
    for (const std::string& secret : {std::string("p&ss=w+rd"), std::string("vq-secret"), token.substr(0, 40)})
        EXPECT_EQ(server.output().find(secret), std::string::npos) << secret;

    // The user logs out at the identity server: its next keep-alive ends the session here too.
    const std::optional<std::string> session = jwt::Token(token).claims().getOptional<std::string>("user_session_id");
    ASSERT_TRUE(session);
    vqtest::writeFile(identityDir / "control.json", "{\"logged_out\": [\"" + *session + "\"]}");
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(servertest::consoleCall(webPort, "POST", "/NOTIFICATIONS/RULES", "{}", token).status(), 401);
    EXPECT_TRUE(vqtest::eventually([&] {
        return servertest::occurrences(server.output(), "User unauthorized: the token's session has ended") == 2;
    })) << server.output();
    EXPECT_EQ(servertest::occurrences(server.output(), "KeepAlive endpoint closes session"), 1u) << server.output();
    EXPECT_EQ(server.output().find("token has expired"), std::string::npos) << server.output();

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

}  // namespace identity_server_login_end_to_end_test
