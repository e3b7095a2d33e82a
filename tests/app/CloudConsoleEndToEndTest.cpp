// The server in the cloud edition, run as a process against MariaDB: its console connector reaches a fake cloud
// console over mutual TLS with a client token of a fake identity server, and the console's groups, computers and
// tags arrive in the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/utils/Base64.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

constexpr const char* kVqUuid = "6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192";
constexpr const char* kServerUuid = "0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5";

std::string pemSetting(const std::string& key, const std::string& file)
{
    return "VQ_TalisoServer_" + key + "=" + utils::encodeBase64(vqtest::readFile(file));
}

TEST(CloudConsoleEndToEnd, TheConsolesInventoryReachesTheDatabaseThroughTheGrpcConnector)
{
    vqtest::TempDir dir("vq-cloud-e2e");
    vqtest::LocalTlsFiles tls(dir.path());
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    vqtest::ShippedDataAccess data{"cloud_console_e2e"};
    vqtest::ScriptPeer console(
        std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/console/grpc/fake_cloud_console.py",
                                 VQ_PROTOC, VQ_SOURCE_DIR "/proto", VQ_SOURCE_DIR "/tests/proto/schemas",
                                 dir.path().string(), tls.certificate(), tls.key(), tls.ca(), kVqUuid, kServerUuid});
    std::filesystem::create_directories(dir.path() / "identity");
    vqtest::ScriptPeer identity(
        std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/web/auth/identity_server_peer.py", "--tls",
                                 tls.certificate(), tls.key(), "--dir", (dir.path() / "identity").string(),
                                 "--client-id", "vq-console", "--client-secret", "vq-secret"});

    std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                          .certificate = certificates.serverPkcs12,
                                                                          .webPort = vqtest::freeLocalPort(),
                                                                          .agentsPort = vqtest::freeLocalPort()},
                                                                         data.database());
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("VQ_Server_Taliso", 0) == 0; });
    environment.insert(environment.end(), {"VQ_Server_Cloud=true",
                                           "VQ_Server_TalisoGroups=true",
                                           "VQ_Server_TalisoUsers=false",
                                           "VQ_Server_TalisoLogs=true",
                                           "VQ_Server_GroupsAndMachinesSyncInterval=2s",
                                           "VQ_Server_DetectionsSyncInterval=2s",
                                           "VQ_IdentityServerClient_Enabled=true",
                                           "VQ_IdentityServerClient_Host=localhost",
                                           "VQ_IdentityServerClient_Port=" + std::to_string(identity.port()),
                                           "VQ_IdentityServerClient_VerifyCert=false",
                                           "VQ_IdentityServerClient_ClientId=vq-console",
                                           "VQ_IdentityServerClient_ClientSecret=vq-secret",
                                           "VQ_TalisoServer_Host=127.0.0.1",
                                           "VQ_TalisoServer_Port=" + std::to_string(console.port()),
                                           "VQ_TalisoServer_User=api-client",
                                           "VQ_TalisoServer_Password=api-secret",
                                           std::string("VQ_TalisoServer_VqUuid=") + kVqUuid,
                                           std::string("VQ_TalisoServer_Uuid=") + kServerUuid,
                                           pemSetting("GrpcSslRootCertificates", tls.ca()),
                                           pemSetting("GrpcSslPrivateKey", tls.key()),
                                           pemSetting("GrpcSslCertificateChain", tls.certificate())});
    servertest::ServerProcess server({"--wait", "900", "--mockCloud", "--talisoGroups", "--talisoLogs"}, environment,
                                     dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const auto value = [&](const std::string& sql) { return servertest::queryValue(data, sql); };
    EXPECT_TRUE(vqtest::eventually([&] {
        return value("SELECT COUNT(*) FROM clients WHERE display_name IN ('first', 'second')") == "2";
    })) << server.output();
    EXPECT_EQ(value("SELECT COUNT(*) FROM clients_groups WHERE name = 'Customers'"), "1");
    EXPECT_TRUE(vqtest::eventually([&] {
        return value("SELECT GROUP_CONCAT(t.name ORDER BY t.name) FROM object_tags ot JOIN tags t ON t.id = ot.tag_id "
                     "WHERE ot.object_type = 3") == "blue,green,red";
    })) << server.output();

    // A detection of the first computer is published to the console.
    data.query("INSERT INTO config (name, value) VALUES ('lastExportedAlarmId', '0');"
               "INSERT INTO alarms (created, alarm_time, uuid, severity, rule_name, client_id)"
               " SELECT NOW(3), NOW(), 0x7a000000000000000000000000000001, 75, 'e2e rule', id FROM clients_groups"
               " WHERE name = 'first' LIMIT 1");
    EXPECT_TRUE(vqtest::eventually([&] {
        return vqtest::readFile(dir.path() / "calls.txt").find("rule_name: \"e2e rule\"") != std::string::npos;
    })) << server.output();
    const std::string calls = vqtest::readFile(dir.path() / "calls.txt");
    const std::size_t published = calls.find("PublishAlerts\t");
    ASSERT_NE(published, std::string::npos) << calls;
    EXPECT_NE(calls.find("detection_event_uuid: \"7a000000-0000-0000-0000-000000000001\"", published),
              std::string::npos)
        << calls;

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace
