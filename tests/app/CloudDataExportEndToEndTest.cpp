// The one-time export of a cloud server's data, run as a process against MariaDB, a fake orchestrator with its
// migration streams and a fake identity server: the export runs with the service account's token before the rule
// targets are read, so its success takes effect in the same start, and the next start knows the data has moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace cloud_data_export_end_to_end_test
{

constexpr const char* kConsoleUuid = "4d3c2b1a-0f9e-4d8c-8b7a-6e5d4c3b2a19";

// The requests of one method the fake recorded.
std::vector<std::string> recordedRequests(const std::filesystem::path& dir, const std::string& method)
{
    std::vector<std::string> result;
    std::ifstream in(dir / "calls.txt");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("method=" + method + "\t", 0) == 0 || line == "method=" + method)
            result.push_back(line);
    return result;
}

TEST(CloudDataExportEndToEnd, TheExportTakesEffectInTheStartThatRanIt)
{
    vqtest::TempDir dir("vq-cloud-export-e2e");
    vqtest::LocalTlsFiles tls(dir.path());
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    vqtest::ShippedDataAccess data{"cloud_export_e2e"};
    const std::filesystem::path cloudDir = dir.path() / "cloud";
    std::filesystem::create_directories(cloudDir);
    vqtest::ScriptPeer cloud(std::vector<std::string>{"/usr/bin/python3",
                                                      VQ_SOURCE_DIR "/tests/cloud/migration/fake_migration.py",
                                                      VQ_PROTOC, VQ_SOURCE_DIR "/proto", cloudDir.string()});
    std::filesystem::create_directories(dir.path() / "identity");
    vqtest::ScriptPeer identity(
        std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/web/auth/identity_server_peer.py", "--tls",
                                 tls.certificate(), tls.key(), "--dir", (dir.path() / "identity").string(),
                                 "--client-id", "vq-console", "--client-secret", "vq-secret"});
    const std::filesystem::path passwordFile = dir.path() / "service-password";
    vqtest::writeFile(passwordFile, "api-secret");
    std::filesystem::permissions(passwordFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A rule of the server's own, which moves to the cloud.
    data.query("INSERT INTO rules (id, family_id, guid, name, xml, enabled, status, actions) VALUES"
               " (77, 77, UNHEX('77777777777777777777777777777777'), 'moving', '<rule>mine</rule>', 1, 0, 1)");

    std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                          .certificate = certificates.serverPkcs12,
                                                                          .webPort = vqtest::freeLocalPort(),
                                                                          .agentsPort = vqtest::freeLocalPort()},
                                                                         data.database());
    environment.insert(
        environment.end(),
        {"VQ_Server_Cloud=true", "VQ_IdentityServerClient_Enabled=true", "VQ_IdentityServerClient_Host=localhost",
         "VQ_IdentityServerClient_Port=" + std::to_string(identity.port()), "VQ_IdentityServerClient_VerifyCert=false",
         "VQ_IdentityServerClient_ClientId=vq-console", "VQ_IdentityServerClient_ClientSecret=vq-secret",
         std::string("VQ_TalisoServer_Uuid=") + kConsoleUuid, "VQ_KelvoDefaultIngress_Enabled=true",
         "VQ_KelvoDefaultIngress_Host=127.0.0.1:" + std::to_string(cloud.port()), "VQ_NimbraMicroservices_Enabled=true",
         "VQ_NimbraMicroservices_ServiceUserName=api-client",
         "VQ_NimbraMicroservices_ServiceUserPasswordFile=" + passwordFile.string(),
         "VQ_NimbraDataExporter_Enabled=true"});
    {
        servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
        ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
        const std::string output = server.output();
        const std::size_t exported = output.find("EdrDataExporter: Data successfully exported");
        ASSERT_NE(exported, std::string::npos) << output;
        // The rule targets are read after the export, with the data already in the cloud.
        const std::size_t targets = output.find("Initialisation: rule targets");
        ASSERT_NE(targets, std::string::npos) << output;
        EXPECT_LT(exported, targets);
        EXPECT_NE(output.find("Resetting databaseID after migration to Nimbra"), std::string::npos) << output;

        const std::vector<std::string> attempts = recordedRequests(cloudDir, "RecordMigrationAttempt");
        ASSERT_EQ(attempts.size(), 1u) << vqtest::readFile(cloudDir / "calls.txt");
        EXPECT_NE(attempts[0].find("result: MIGRATION_ATTEMPT_RESULT_SUCCEEDED"), std::string::npos) << attempts[0];
        bool ruleSent = false;
        for (const std::string& request : recordedRequests(cloudDir, "MigrateRulesAndExclusions"))
            ruleSent = ruleSent || request.find("uuid: \"77777777-7777-7777-7777-777777777777\"") != std::string::npos;
        EXPECT_TRUE(ruleSent) << vqtest::readFile(cloudDir / "calls.txt");
        // The cloud's receivers of this start already download what the cloud now owns.
        EXPECT_EQ(recordedRequests(cloudDir, "GetRulesetCurrentState").size(), 1u);
        EXPECT_EQ(recordedRequests(cloudDir, "Get").size(), 1u);
        server.signal(SIGTERM);
        EXPECT_EQ(server.finish(), 0);
    }

    // The next start knows that the data has moved and asks the orchestrator nothing.
    servertest::ServerProcess again({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(again.waitForOutput("Data server has started")) << again.output();
    EXPECT_NE(again.output().find("EdrDataExporter: Data already exported"), std::string::npos) << again.output();
    EXPECT_EQ(again.output().find("Resetting databaseID after migration"), std::string::npos) << again.output();
    EXPECT_EQ(recordedRequests(cloudDir, "GetInstanceRoutingState").size(), 1u);
    again.signal(SIGTERM);
    EXPECT_EQ(again.finish(), 0);
}

}  // namespace cloud_data_export_end_to_end_test
