// The server in the cloud edition with the ingress enabled, run as a process against MariaDB, a fake ingress over
// mutual TLS and a fake identity server: the service account's token reaches the ingress, the ruleset and the
// blocked hashes are downloaded at the start, and a notification of the service account downloads them again; a
// start while the cloud refuses runs on the copy in the database until the cloud answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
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

// The cloud's fakes (ingress and identity server), the database with the group the cloud names and the module it
// blocks, and the server's settings for the cloud edition.
class CloudRulesEndToEnd : public ::testing::Test
{
protected:
    CloudRulesEndToEnd()
        : dir("vq-cloud-rules-e2e"),
          tls(dir.path()),
          certificates{dir.path() / "certificates"},
          data{"cloud_rules_e2e"},
          ingressDir(makeDirectory(dir.path() / "ingress")),
          ingress(std::vector<std::string>{
              "/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/microservices/fake_ingress.py", VQ_PROTOC,
              VQ_SOURCE_DIR "/proto", ingressDir.string(), tls.certificate(), ownerOnly(tls.key()), tls.ca()}),
          identity(servertest::identityServerPeerCommand(tls.certificate(), tls.key(), dir.path() / "identity"))
    {
        vqtest::writeFile(ingressDir / "ruleset.txt", "actions_enabled: false\n" +
                                                          ruleEntry(kDefinitionA, kRuleA, "cloudA") +
                                                          "exclusions { key: \"x\" value { exclusion_uuid: \"" +
                                                          kExclusion + "\" body: \"<exclusion/>\" rule_uuids: \"" +
                                                          kRuleA + "\" targets { uuid: \"" + kGroupUuid + "\" } } }\n");
        vqtest::writeFile(ingressDir / "state.txt",
                          std::string("static_group_response_actions { target_uuid: \"") + kGroupUuid +
                              "\" response_actions { hashes { sha1 { hex_digest: \"" + kSha1 +
                              "\" } } response_action: RESPONSE_ACTION_BLOCK_AND_CLEAN } }\n");
        // The service account is an API client of the identity server; its password is kept in an owner-only file.
        vqtest::writeFile(passwordFile, "api-secret");
        std::filesystem::permissions(passwordFile,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // A group the cloud names as the target, and the module it blocks.
        data.query(std::string("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) "
                               "VALUES (61, 1, 'Cloud targets', UNHEX(REPLACE('") +
                   kGroupUuid + "', '-', '')), 1, 0);INSERT INTO modules (moduleId, sha1) VALUES (6100, UNHEX('" +
                   kSha1 + "'))");
    }

    static std::filesystem::path makeDirectory(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path);
        return path;
    }

    static std::string ownerOnly(const std::string& file)
    {
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return file;
    }

    std::unique_ptr<servertest::ServerProcess> startServer()
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .webPort = webPort,
                                                                              .agentsPort = vqtest::freeLocalPort()},
                                                                             data.database());
        environment.insert(environment.end(),
                           {"VQ_Server_Cloud=true", "VQ_Server_EdrDataMigrated=true",
                            std::string("VQ_TalisoServer_Uuid=") + kServerUuid, "VQ_KelvoDefaultIngress_Enabled=true",
                            "VQ_KelvoDefaultIngress_Host=127.0.0.1:" + std::to_string(ingress.port()),
                            "VQ_KelvoDefaultIngress_UseTls=true",
                            base64Setting("VQ_KelvoDefaultIngress_TlsRootCertificatesBase64", tls.ca()),
                            base64Setting("VQ_KelvoDefaultIngress_TlsCertificateChainBase64", tls.certificate()),
                            "VQ_KelvoDefaultIngress_TlsPrivateKeyFile=" + tls.key(),
                            "VQ_NimbraMicroservices_Enabled=true", "VQ_NimbraMicroservices_ServiceUserName=api-client",
                            "VQ_NimbraMicroservices_ServiceUserPasswordFile=" + passwordFile.string(),
                            // The cloud notifies as the service account, an API client with a right of its own.
                            std::string("VQ_ClientAccessRights_") + kServiceAccountUser + "=" + kReadComputers});
        for (std::string& setting : servertest::identityServerEnvironment(identity.port()))
            environment.push_back(std::move(setting));
        auto server = std::make_unique<servertest::ServerProcess>(
            std::vector<std::string>{"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    std::string value(const std::string& sql) const { return servertest::queryValue(data, sql); }

    // Each cloud rule stored, with its state: 3 in force, 1 removed.
    std::string ruleStatus() const
    {
        return value("SELECT GROUP_CONCAT(CONCAT(LOWER(INSERT(INSERT(INSERT(INSERT(HEX(nr.rule_uuid), 9, 0, '-'), 14, "
                     "0, '-'), 19, 0, '-'), 24, 0, '-')), ':', r.status) ORDER BY r.id) FROM nimbra_rules nr JOIN "
                     "rules r ON r.id = nr.rule_id");
    }

    vqtest::TempDir dir;
    vqtest::LocalTlsFiles tls;
    httptest::TestCertificates certificates;
    vqtest::ShippedDataAccess data;
    const std::filesystem::path ingressDir;
    vqtest::ScriptPeer ingress;
    vqtest::ScriptPeer identity;
    const std::filesystem::path passwordFile = dir.path() / "service-password";
    const std::uint16_t webPort = vqtest::freeLocalPort();
};

TEST_F(CloudRulesEndToEnd, TheRulesetAndBlockedHashesAreDownloadedAtStartAndOnNotification)
{
    std::unique_ptr<servertest::ServerProcess> server = startServer();
    ASSERT_TRUE(server);

    // The start's downloads: the rule, its exclusion and the blocked hash are in the database before the listeners
    // serve, and each call carried the service account's token and this server's identity.
    EXPECT_EQ(ruleStatus(), std::string(kRuleA) + ":3") << server->output();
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
    EXPECT_TRUE(vqtest::eventually([&] { return ruleStatus() == std::string(kRuleA) + ":1," + kRuleB + ":3"; }))
        << ruleStatus() << "\n"
        << server->output();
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
    })) << server->output();
    EXPECT_EQ(recordedCalls(ingressDir, "Get").size(), 2u);

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0);
}

// The cloud refuses every call while the server starts: the server starts on the rules, exclusions and blocked
// hashes an earlier run stored, says so once, and takes the cloud's as soon as the cloud answers, without a
// restart.
TEST_F(CloudRulesEndToEnd, AStartWhileTheCloudRefusesRunsOnTheStoredCopyAndDownloadsOnceTheCloudAnswers)
{
    {
        std::unique_ptr<servertest::ServerProcess> earlier = startServer();
        ASSERT_EQ(ruleStatus(), std::string(kRuleA) + ":3") << earlier->output();
        ASSERT_EQ(value("SELECT moduleId, blocked FROM nimbra_blocked_hashes"), "6100\t1");
        earlier->signal(SIGTERM);
        ASSERT_EQ(earlier->finish(), 0) << earlier->output();
    }
    // Meanwhile the cloud has replaced rule A by rule B and unblocked the module, but it answers UNAVAILABLE.
    vqtest::writeFile(ingressDir / "ruleset.txt",
                      "actions_enabled: true\n" + ruleEntry(kDefinitionB, kRuleB, "cloudB"));
    vqtest::writeFile(ingressDir / "state.txt", "");
    vqtest::writeFile(ingressDir / "mode", "unavailable");
    const std::size_t rulesetCalls = recordedCalls(ingressDir, "GetRulesetCurrentState").size();
    const std::size_t stateCalls = recordedCalls(ingressDir, "Get").size();

    std::unique_ptr<servertest::ServerProcess> server = startServer();
    ASSERT_NE(server->output().find("Data server has started"), std::string::npos);
    const std::string warning = "Warning: the cloud could not be reached at start";
    EXPECT_EQ(servertest::occurrences(server->output(), warning), 1u) << server->output();
    EXPECT_EQ(server->output().find("Failed to download and store"), std::string::npos) << server->output();
    // It answers, on the copy its database holds.
    EXPECT_EQ(servertest::consoleCall(webPort, "POST", "/NOTIFICATIONS/RULES").status(), 401);
    EXPECT_EQ(ruleStatus(), std::string(kRuleA) + ":3");
    EXPECT_EQ(value("SELECT moduleId, blocked FROM nimbra_blocked_hashes"), "6100\t1");
    // Both receivers keep trying in the background, quietly: past the start's two attempts and a first try of two
    // more, each a trace only.
    EXPECT_TRUE(vqtest::eventually([&] {
        return recordedCalls(ingressDir, "GetRulesetCurrentState").size() > rulesetCalls + 4 &&
               recordedCalls(ingressDir, "Get").size() > stateCalls + 4;
    })) << vqtest::readFile(ingressDir / "calls.txt");
    EXPECT_TRUE(vqtest::eventually([&] {
        return server->output().find("Rules and exclusions download failed, trying again later") != std::string::npos &&
               server->output().find("Blocked entities download failed, trying again later") != std::string::npos;
    })) << server->output();
    EXPECT_EQ(servertest::occurrences(server->output(), warning), 1u);

    vqtest::writeFile(ingressDir / "mode", "ok");
    EXPECT_TRUE(vqtest::eventually([&] { return ruleStatus() == std::string(kRuleA) + ":1," + kRuleB + ":3"; }))
        << ruleStatus() << "\n"
        << server->output();
    EXPECT_TRUE(vqtest::eventually([&] {
        return value("SELECT moduleId, blocked FROM nimbra_blocked_hashes") == "6100\t0";
    })) << server->output();
    EXPECT_TRUE(vqtest::eventually([&] {
        return server->output().find("Blocked entities downloaded from the cloud") != std::string::npos &&
               server->output().find("Rules and exclusions downloaded from the cloud") != std::string::npos;
    })) << server->output();
    // Once the downloads got through the retries end: the cloud hears nothing more of the server.
    const std::size_t calls = recordedCalls(ingressDir, "GetRulesetCurrentState").size();
    EXPECT_EQ(servertest::occurrences(server->output(), warning), 1u);

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
    EXPECT_EQ(recordedCalls(ingressDir, "GetRulesetCurrentState").size(), calls);
}

// A server stopped while its receivers still try to reach the cloud stops as promptly as any other.
TEST_F(CloudRulesEndToEnd, AServerStoppedWhileTheCloudRefusesStopsAtOnce)
{
    vqtest::writeFile(ingressDir / "mode", "unavailable");
    std::unique_ptr<servertest::ServerProcess> server = startServer();
    ASSERT_NE(server->output().find("Data server has started"), std::string::npos);
    ASSERT_TRUE(vqtest::eventually([&] {
        return server->output().find("Rules and exclusions download failed, trying again later") != std::string::npos;
    })) << server->output();

    const auto stopping = std::chrono::steady_clock::now();
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
    // The stop ends a try's wait between its attempts and the back-off's wait before the next try alike.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(4)) << server->output();
    EXPECT_EQ(server->output().find("download failed. "), std::string::npos) << server->output();
}

}  // namespace cloud_rules_end_to_end_test
