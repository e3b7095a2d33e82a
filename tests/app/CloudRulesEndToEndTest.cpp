// The server in the cloud edition with the ingress enabled, run as a process against MariaDB, a fake ingress over
// mutual TLS and a fake identity server: the service account's token reaches the ingress, the ruleset and the
// blocked hashes are downloaded at the start, and a notification of the service account downloads them again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace cloud_rules_end_to_end_test
{

constexpr const char* kServerUuid = "3c2b1a09-8f7e-4d6c-9b5a-4e3d2c1b0a98";
constexpr const char* kDefinitionA = "da000000-0000-4000-8000-00000000000a";
constexpr const char* kRuleA = "ea000000-0000-4000-8000-00000000000a";
constexpr const char* kDefinitionB = "db000000-0000-4000-8000-00000000000b";
constexpr const char* kRuleB = "eb000000-0000-4000-8000-00000000000b";
constexpr const char* kExclusion = "fa000000-0000-4000-8000-00000000000a";
constexpr const char* kGroupUuid = "a3000000-0000-0000-0000-000000000061";
constexpr const char* kSha1 = "61000000000000000000000000000000000000AB";
// The user of the API client "api-client": the name-based UUID of its name in the OID namespace, as Python's
// uuid.uuid5(uuid.NAMESPACE_OID, "api-client") gives it.
constexpr const char* kServiceAccountUser = "27062fed4e03501eadc1e9f531c893f3";
constexpr const char* kReadComputers = "00000000-0000-0000-7004-000000000000:Read";

std::string base64Setting(const std::string& name, const std::string& file)
{
    return name + "=" + utils::encodeBase64(vqtest::readFile(file));
}

std::string ruleEntry(const char* definition, const char* rule, const std::string& name)
{
    return "rules { key: \"" + std::string(rule) + "\" value { rule_definition_uuid: \"" + definition +
           "\" rule_uuid: \"" + rule + "\" body: \"<rule><description><name>" + name +
           "</name><category>Test</category><severity>60</severity></description><definition><process>"
           "<condition component=\\\"FileItem\\\" property=\\\"FileName\\\" condition=\\\"is\\\" value=\\\"" +
           name +
           ".exe\\\"/></process></definition></rule>\" active_actions: RULE_ACTION_TRIGGER_DETECTION "
           "targets { uuid: \"" +
           kGroupUuid + "\" } } }\n";
}

// The attempts of one method the fake ingress recorded, with the metadata it received.
std::vector<std::string> recordedCalls(const std::filesystem::path& dir, const std::string& method)
{
    std::vector<std::string> result;
    std::ifstream in(dir / "calls.txt");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("method=" + method + "\t", 0) == 0)
            result.push_back(line);
    return result;
}

TEST(CloudRulesEndToEnd, TheRulesetAndBlockedHashesAreDownloadedAtStartAndOnNotification)
{
    vqtest::TempDir dir("vq-cloud-rules-e2e");
    vqtest::LocalTlsFiles tls(dir.path());
    std::filesystem::permissions(tls.key(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    vqtest::ShippedDataAccess data{"cloud_rules_e2e"};
    const std::filesystem::path ingressDir = dir.path() / "ingress";
    std::filesystem::create_directories(ingressDir);
    vqtest::writeFile(ingressDir / "ruleset.txt", "actions_enabled: false\n" +
                                                      ruleEntry(kDefinitionA, kRuleA, "cloudA") +
                                                      "exclusions { key: \"x\" value { exclusion_uuid: \"" +
                                                      kExclusion + "\" body: \"<exclusion/>\" rule_uuids: \"" + kRuleA +
                                                      "\" targets { uuid: \"" + kGroupUuid + "\" } } }\n");
    vqtest::writeFile(ingressDir / "state.txt", std::string("static_group_response_actions { target_uuid: \"") +
                                                    kGroupUuid +
                                                    "\" response_actions { hashes { sha1 { hex_digest: \"" + kSha1 +
                                                    "\" } } response_action: RESPONSE_ACTION_BLOCK_AND_CLEAN } }\n");
    vqtest::ScriptPeer ingress(std::vector<std::string>{
        "/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/microservices/fake_ingress.py", VQ_PROTOC,
        VQ_SOURCE_DIR "/proto", ingressDir.string(), tls.certificate(), tls.key(), tls.ca()});
    std::filesystem::create_directories(dir.path() / "identity");
    vqtest::ScriptPeer identity(
        std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/web/auth/identity_server_peer.py", "--tls",
                                 tls.certificate(), tls.key(), "--dir", (dir.path() / "identity").string(),
                                 "--client-id", "vq-console", "--client-secret", "vq-secret"});
    // The service account is an API client of the identity server; its password is kept in an owner-only file.
    const std::filesystem::path passwordFile = dir.path() / "service-password";
    vqtest::writeFile(passwordFile, "api-secret");
    std::filesystem::permissions(passwordFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A group the cloud names as the target, and the module it blocks.
    data.query(std::string("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES"
                           " (61, 1, 'Cloud targets', UNHEX(REPLACE('") +
               kGroupUuid + "', '-', '')), 1, 0);INSERT INTO modules (moduleId, sha1) VALUES (6100, UNHEX('" + kSha1 +
               "'))");

    const std::uint16_t webPort = vqtest::freeLocalPort();
    std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                          .certificate = certificates.serverPkcs12,
                                                                          .webPort = webPort,
                                                                          .agentsPort = vqtest::freeLocalPort()},
                                                                         data.database());
    environment.insert(environment.end(),
                       {"VQ_Server_Cloud=true", "VQ_Server_EdrDataMigrated=true",
                        "VQ_IdentityServerClient_Enabled=true", "VQ_IdentityServerClient_Host=localhost",
                        "VQ_IdentityServerClient_Port=" + std::to_string(identity.port()),
                        "VQ_IdentityServerClient_VerifyCert=false", "VQ_IdentityServerClient_ClientId=vq-console",
                        "VQ_IdentityServerClient_ClientSecret=vq-secret",
                        std::string("VQ_TalisoServer_Uuid=") + kServerUuid, "VQ_KelvoDefaultIngress_Enabled=true",
                        "VQ_KelvoDefaultIngress_Host=127.0.0.1:" + std::to_string(ingress.port()),
                        "VQ_KelvoDefaultIngress_UseTls=true",
                        base64Setting("VQ_KelvoDefaultIngress_TlsRootCertificatesBase64", tls.ca()),
                        base64Setting("VQ_KelvoDefaultIngress_TlsCertificateChainBase64", tls.certificate()),
                        "VQ_KelvoDefaultIngress_TlsPrivateKeyFile=" + tls.key(), "VQ_NimbraMicroservices_Enabled=true",
                        "VQ_NimbraMicroservices_ServiceUserName=api-client",
                        "VQ_NimbraMicroservices_ServiceUserPasswordFile=" + passwordFile.string(),
                        // The cloud notifies as the service account, an API client with a right of its own.
                        std::string("VQ_ClientAccessRights_") + kServiceAccountUser + "=" + kReadComputers});
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();

    const auto value = [&](const std::string& sql) { return servertest::queryValue(data, sql); };
    const std::string ruleStatus =
        "SELECT GROUP_CONCAT(CONCAT(LOWER(INSERT(INSERT(INSERT(INSERT(HEX(nr.rule_uuid), 9, 0, '-'), 14, 0, '-'), 19, "
        "0, '-'), 24, 0, '-')), ':', r.status) ORDER BY r.id) FROM nimbra_rules nr JOIN rules r ON r.id = nr.rule_id";
    // The start's downloads: the rule, its exclusion and the blocked hash are in the database before the listeners
    // serve, and each call carried the service account's token and this server's identity.
    EXPECT_EQ(value(ruleStatus), std::string(kRuleA) + ":3") << server.output();
    EXPECT_EQ(value("SELECT COUNT(*) FROM nimbra_exclusions ne JOIN exclusions e ON e.id = ne.exclusion_id WHERE "
                    "ne.exclusion_uuid = UNHEX(REPLACE('" +
                    std::string(kExclusion) + "', '-', ''))"),
              "1");
    EXPECT_EQ(value("SELECT moduleId, blocked, shouldClean FROM nimbra_blocked_hashes"), "6100\t1\t1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM object_targets WHERE object_type = 26 AND group_id = 61"), "1");
    const std::vector<std::string> atStart = recordedCalls(ingressDir, "GetRulesetCurrentState");
    ASSERT_EQ(atStart.size(), 1u) << vqtest::readFile(ingressDir / "calls.txt");
    EXPECT_NE(atStart[0].find("authorization=Bearer ey"), std::string::npos) << atStart[0];
    EXPECT_NE(atStart[0].find(std::string("server_uuid=") + kServerUuid), std::string::npos) << atStart[0];
    EXPECT_EQ(recordedCalls(ingressDir, "Get").size(), 1u);

    // The cloud replaces rule A by rule B and notifies as the service account.
    vqtest::writeFile(ingressDir / "ruleset.txt",
                      "actions_enabled: true\n" + ruleEntry(kDefinitionB, kRuleB, "cloudB"));
    const std::string token = servertest::shell(
        "curl -sk -u api-client:api-secret -d 'grant_type=client_credentials&scope=vqc_api' "
        "https://127.0.0.1:" +
        std::to_string(identity.port()) +
        "/connect/token | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)[\"access_token\"], "
        "end=\"\")'");
    ASSERT_FALSE(token.empty());
    const auto answered = servertest::consoleCall(webPort, "POST", "/NOTIFICATIONS/RULES", "{}", token);
    EXPECT_EQ(answered.status(), 200) << answered.bytes;
    EXPECT_TRUE(vqtest::eventually([&] { return value(ruleStatus) == std::string(kRuleA) + ":1," + kRuleB + ":3"; }))
        << value(ruleStatus) << "\n"
        << server.output();
    EXPECT_EQ(recordedCalls(ingressDir, "GetRulesetCurrentState").size(), 2u);
    EXPECT_EQ(value("SELECT COUNT(*) FROM nimbra_exclusions ne JOIN exclusions e ON e.id = ne.exclusion_id WHERE "
                    "e.state = 0"),
              "0");

    // The cloud no longer blocks the module: after its notification the module is unblocked.
    vqtest::writeFile(ingressDir / "state.txt", "");
    const auto hashes = servertest::consoleCall(webPort, "POST", "/NOTIFICATIONS/BLOCKED_HASHES", "{}", token);
    EXPECT_EQ(hashes.status(), 200) << hashes.bytes;
    EXPECT_TRUE(vqtest::eventually([&] {
        return value("SELECT moduleId, blocked FROM nimbra_blocked_hashes") == "6100\t0";
    })) << server.output();
    EXPECT_EQ(recordedCalls(ingressDir, "Get").size(), 2u);

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace cloud_rules_end_to_end_test
