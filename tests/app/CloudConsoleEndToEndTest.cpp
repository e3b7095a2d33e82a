// The server in the cloud edition, run as a process against MariaDB: its console connector reaches a fake cloud
// console over mutual TLS with a client token of a fake identity server, and the console's groups, computers and
// tags arrive in the database; its detections and their statistics reach the console.
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Microservices/TovraApi/zuvi_api.pb.h"
#include "common/utils/Base64.h"
#include "common/utils/UuidText.h"
#include "db/access/ObjectUuid.h"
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

namespace tovra = Taliso::Common::Microservices::TovraApi;
namespace detections = Taliso::Common::Microservices::Detections;

// Runs the server between two scripted peers, a cloud console and an identity server, and follows
// data both ways. Inventory from the console is awaited in the database; detections inserted there
// with SQL are awaited in the calls the fake console writes to a file, which are parsed back into
// protobuf messages and compared field by field. Both directions run on intervals of the server,
// so the first look at each result polls. The detections go in only after the inventory has
// arrived, since their rows take the client id of the computer named 'first'.
constexpr const char* kVqUuid = "6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192";
constexpr const char* kServerUuid = "0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5";

// The requests the fake console recorded for one method, in text format.
std::vector<std::string> requestsOf(const std::filesystem::path& dir, const std::string& method)
{
    // Each line starts with the method and a tab and ends with the request after its last tab. The
    // tab belongs to the prefix that is compared: without it, "PublishSentivarOverview" would also
    // match the lines of "PublishSentivarOverviewTotals". The file is read anew on each call, so a
    // polling caller sees requests recorded since its last look.
    std::vector<std::string> found;
    std::istringstream lines(vqtest::readFile(dir / "calls.txt"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(method + "\t", 0) == 0)
            found.push_back(line.substr(line.rfind('\t') + 1));
    return found;
}

std::string pemSetting(const std::string& key, const std::string& file)
{
    // PEM text spans several lines, so the file's content is carried base64-encoded in the
    // environment entry.
    return "VQ_TalisoServer_" + key + "=" + utils::encodeBase64(vqtest::readFile(file));
}

TEST(CloudConsoleEndToEnd, TheConsolesInventoryReachesTheDatabaseThroughTheGrpcConnector)
{
    vqtest::TempDir dir("vq-cloud-e2e");
    // One set of files serves three parties: the fake console, the identity server and the
    // connector, which presents the same certificate and key as its client identity. The server's
    // own PKCS#12 file comes from the separate certificates below.
    vqtest::LocalTlsFiles tls(dir.path());
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    vqtest::ShippedDataAccess data{"cloud_console_e2e"};
    // The two UUIDs given to the script are the ones set as VqUuid and Uuid for the server further
    // down; the two sides have to be changed together.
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
    // Entries with this prefix are dropped before new ones are added, so that no such setting is
    // there twice with different values. The prefix does not touch the connector's own
    // VQ_TalisoServer_ entries.
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("VQ_Server_Taliso", 0) == 0; });
    // The two-second intervals let the polls below see a synchronisation soon. The client id and
    // secret must equal those the identity server was started with, and both ports are asked of
    // the running peers.
    environment.insert(environment.end(), {"VQ_Server_Cloud=true",
                                           "VQ_Server_TalisoGroups=true",
                                           "VQ_Server_TalisoUsers=false",
                                           "VQ_Server_TalisoLogs=true",
                                           "VQ_Server_GroupsAndMachinesSyncInterval=2s",
                                           "VQ_Server_DetectionsSyncInterval=2s",
                                           "VQ_AlarmDetectionStats_Interval=2s",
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
    // Read once without polling: the group is expected to be there by the time its computers are.
    EXPECT_EQ(value("SELECT COUNT(*) FROM clients_groups WHERE name = 'Customers'"), "1");
    // The tags get a wait of their own, as the computers' arrival does not show that the tags are
    // stored too. Ordering inside GROUP_CONCAT makes the text independent of the order of
    // insertion.
    EXPECT_TRUE(vqtest::eventually([&] {
        return value("SELECT GROUP_CONCAT(t.name ORDER BY t.name) FROM object_tags ot JOIN tags t ON t.id = ot.tag_id "
                     "WHERE ot.object_type = 3") == "blue,green,red";
    })) << server.output();

    // Detections of the first computer are published to the console with the details of their type: a rule
    // detection with the actions it took and the incident rule it triggered, and a firewall detection.
    data.query("INSERT INTO config (name, value) VALUES ('lastExportedAlarmId', '0');"
               "INSERT INTO rules (id, family_id, guid, xml, severity_score) VALUES"
               " (901, 901, 0xe0000000000040008000000000000901, '<r/>', 80);"
               "INSERT INTO alarms (id, created, alarm_time, uuid, severity, rule_name, client_id, alarm_type,"
               " rule_id, event_id, process_id, status, reputation, sign_type, flags, is_silent)"
               " SELECT 1, NOW(3), UTC_TIMESTAMP(), 0x7a000000000000000000000000000001, 75, 'e2e rule', id, 1,"
               " 901, 900, 10000000001, 5, 3, 90, 1025, 1 FROM clients_groups WHERE name = 'first' LIMIT 1;"
               "INSERT INTO alarms (id, created, alarm_time, uuid, severity, rule_name, client_id, alarm_type,"
               " module_id, threat_name, detection_code, action, source_address, source_port,"
               " destination_address, destination_port, firewall_flags, source_mac, arp_mac, arp_flag)"
               " SELECT 2, NOW(3), UTC_TIMESTAMP(), 0x7a000000000000000000000000000002, 40, 'e2e firewall', id,"
               " 5, 44, 'Net.Block', 4, 7, '10.1.2.3', 4444, 'localhost', 443, 9, 1122334455, 17, 1"
               " FROM clients_groups WHERE name = 'first' LIMIT 1;"
               "INSERT INTO detection_incident_rules (alarm_id, rule_id) VALUES (1, 901)");
    // The two detections may come in one request or in two, so the requests are merged: MergeFrom
    // appends to the repeated field, which keeps the order in which the calls were recorded.
    const auto publishedAlerts = [&] {
        tovra::PublishAlertsRequest alerts;
        for (const std::string& request : requestsOf(dir.path(), "PublishAlerts"))
        {
            // A message of its own is needed for each request, since ParseFromString clears its
            // target: parsing into alerts directly would lose those collected before.
            tovra::PublishAlertsRequest one;
            EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(request, &one)) << request;
            alerts.MergeFrom(one);
        }
        return alerts;
    };
    EXPECT_TRUE(vqtest::eventually([&] { return publishedAlerts().alerts_size() >= 2; })) << server.output();
    // A snapshot is kept because the references taken below point into it. The wait accepts two or
    // more, but the count must then be exactly two, so a detection already published twice fails
    // here and the indexes 0 and 1 are valid.
    const tovra::PublishAlertsRequest alerts = publishedAlerts();
    ASSERT_EQ(alerts.alerts_size(), 2) << alerts.DebugString();
    // The binary uuid column comes out as text in groups of 8-4-4-4-12 digits: 0x7a followed by
    // zeros and a final 1 becomes 7a000000-0000-0000-0000-000000000001.
    EXPECT_EQ(alerts.alerts(0).detection_event_uuid(), "7a000000-0000-0000-0000-000000000001");
    EXPECT_EQ(alerts.alerts(0).source_uuid(), "11111111-1111-4111-8111-111111111111");
    const tovra::ExtendedDetection& rule = alerts.alerts(0).detection_details();
    EXPECT_EQ(rule.type(), detections::DETECTION_RULE_ACTIVATED);
    // Ids without a stored UUID are turned into one by objectUuidFromId, whose second argument
    // differs by kind of object: 4 for this process, 5 for a rule version, 14 for an event and 0
    // for a module.
    EXPECT_EQ(rule.process_uuid(), utils::toUuidString(da::objectUuidFromId(10000000001, 4)));
    // The first alarm was inserted without a module_id, which is published as the all-zero UUID
    // and not left empty.
    EXPECT_EQ(rule.module_uuid(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(rule.was_auto_resolved());
    ASSERT_EQ(rule.incident_rules_size(), 1);
    EXPECT_EQ(rule.incident_rules(0).rule_uuid(), "e0000000-0000-4000-8000-000000000901");
    // The rule's UUID is the guid stored in its row, while the version's UUID is derived from the
    // row id 901. Here id and family_id are equal, so this check cannot tell which of them was
    // used.
    EXPECT_EQ(rule.incident_rules(0).rule_version_uuid(), utils::toUuidString(da::objectUuidFromId(901, 5)));
    // The case is asserted before the details are read, because protobuf returns a default
    // instance for a oneof member that is not set, and the checks below would then compare
    // defaults.
    ASSERT_EQ(rule.value_case(), tovra::ExtendedDetection::kRuleDetection);
    EXPECT_EQ(rule.rule_detection().rule_uuid(), "e0000000-0000-4000-8000-000000000901");
    EXPECT_EQ(rule.rule_detection().rule_version_uuid(), utils::toUuidString(da::objectUuidFromId(901, 5)));
    EXPECT_EQ(rule.rule_detection().event_uuid(), utils::toUuidString(da::objectUuidFromId(900, 14)));
    EXPECT_TRUE(rule.rule_detection().is_silent());
    EXPECT_EQ(rule.rule_detection().repunet_data_on_detection().reputation(), 3);
    // The inserted row gives a reputation but no age, so the age has to be absent, which is
    // different from an age of zero.
    EXPECT_FALSE(rule.rule_detection().repunet_data_on_detection().has_age());
    EXPECT_EQ(rule.rule_detection().sign_type_on_detection(), detections::SIGN_TYPE_TRUSTED_BY_KORVAN);
    // Copied into a vector so that the number, the values and the order of the actions are
    // compared at once.
    EXPECT_EQ(std::vector<int>(rule.rule_detection().executed_actions().begin(),
                               rule.rule_detection().executed_actions().end()),
              (std::vector<int>{detections::RULE_ACTION_TRIGGER_ALARM, detections::RULE_ACTION_KILL_PROCESS}));

    EXPECT_EQ(alerts.alerts(1).detection_event_uuid(), "7a000000-0000-0000-0000-000000000002");
    const tovra::ExtendedDetection& network = alerts.alerts(1).detection_details();
    EXPECT_EQ(network.type(), detections::DETECTION_FIREWALL);
    EXPECT_EQ(network.module_uuid(), utils::toUuidString(da::objectUuidFromId(44, 0)));
    EXPECT_TRUE(network.incident_rules().empty());
    ASSERT_EQ(network.value_case(), tovra::ExtendedDetection::kEndpointDetection);
    const detections::EndpointDetection& endpoint = network.endpoint_detection();
    // The alarm names a threat but gives no type for it, so the field stays unset.
    EXPECT_FALSE(endpoint.has_threat_type());
    EXPECT_EQ(endpoint.threat_name(), "Net.Block");
    EXPECT_EQ(endpoint.executed_action(), detections::SCANNER_ACTION_BLOCK);
    EXPECT_TRUE(endpoint.was_blocked());
    ASSERT_EQ(endpoint.type_case(), detections::EndpointDetection::kFirewallDetection);
    const detections::FirewallDetection& firewall = endpoint.firewall_detection();
    EXPECT_EQ(firewall.firewall_flags(), 9u);
    EXPECT_EQ(firewall.src_ip().ip_v4(), std::string("\x0A\x01\x02\x03", 4));
    EXPECT_EQ(firewall.src_ip().port(), 4444u);
    // A name in a detection is never looked up.
    ASSERT_TRUE(firewall.has_dst_ip());
    // The row's destination_address is 'localhost'. The endpoint message is present, but its
    // address stays unset and is not filled with 127.0.0.1.
    EXPECT_EQ(firewall.dst_ip().ip_address_case(), detections::IpEndpoint::IP_ADDRESS_NOT_SET);
    // The row has source_mac 1122334455 without a flag, arp_mac 17 with arp_flag 1, and no
    // destination MAC. So the first is published with eui64 false, the second with eui64 true, and
    // the destination is missing altogether.
    EXPECT_EQ(firewall.src_mac_address().value(), 1122334455u);
    EXPECT_FALSE(firewall.src_mac_address().eui64());
    EXPECT_FALSE(firewall.has_dst_mac_address());
    EXPECT_EQ(firewall.arp_mac_address().value(), 17u);
    EXPECT_TRUE(firewall.arp_mac_address().eui64());

    // The detection statistics follow on their own interval: the rule detection counts as an unresolved error
    // of its day.
    const auto overviewWithTheDetection = [&] {
        // All recorded overviews are searched, not just the first: one published before the
        // detections were inserted cannot contain them.
        for (const std::string& request : requestsOf(dir.path(), "PublishSentivarOverview"))
        {
            tovra::PublishSentivarOverviewRequest overview;
            // A request that does not parse ends this attempt without a failure of the test, and
            // the poll tries again.
            if (!google::protobuf::TextFormat::ParseFromString(request, &overview))
                return false;
            // The count must be exactly 1 although both detections belong to this computer: a day
            // that also counted the firewall detection as an unresolved error would not match.
            for (const auto& day : overview.overviews())
                if (day.source_uuid() == "11111111-1111-4111-8111-111111111111" && day.errors_unresolved() == 1)
                    return true;
        }
        return false;
    };
    EXPECT_TRUE(vqtest::eventually(overviewWithTheDetection)) << server.output();
    EXPECT_FALSE(requestsOf(dir.path(), "PublishSentivarOverviewTotals").empty());

    // The server is stopped and waited for before its output is searched, so the check for
    // authentication failures covers the whole run, shutdown included.
    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0);
    // The console's tasks start once the identity-server token can be had: not one of their calls, the first
    // runs included, went out without it.
    EXPECT_EQ(server.output().find("failed during user authentication"), std::string::npos) << server.output();
}

}  // namespace
