// The running server raising incidents from rules: a bundle uploaded by an agent fires a rule whose action
// reports an incident, and the incident, its alarm, its objects and its graph edges are in the database.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>

#include "db/access/DataAccessRecords.h"
#include "db/access/IDataAccess.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "rules/model/RuleActions.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

namespace fs = std::filesystem;

constexpr std::chrono::minutes kIncidentRuleBound{3};

// A process start rule on the image's file name that raises an alarm and reports it as an incident.
std::string incidentRuleXml(const std::string& name, const std::string& fileName)
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name>"
                       "<category>Test</category><severity>80</severity></description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{}\"/>"
                       "</process></definition><actions><action name=\"TriggerDetection\"/>"
                       "<action name=\"ReportIncident\" aggregateOn=\"Computers\"/></actions></rule>",
                       name, fileName);
}

int storeIncidentRule(da::IDataAccessFactory& factory, const std::string& name, const std::string& fileName)
{
    std::shared_ptr<da::IDataAccess> access = factory.create();
    da::RuleToStore rule;
    rule.name = std::u16string(name.begin(), name.end());
    rule.message = u"A credential stealer ran";
    rule.category = u"Test";
    rule.severityScore = 80;
    rule.guid = boost::uuids::random_generator()();
    rule.actions = 0x1 | rules::actions::reportIncident;
    rule.accessGroupUuid = da::rootGroupUuid;
    int id = -1;
    int family = -1;
    std::string error;
    EXPECT_TRUE(access->updateRuleByGuid(rule, incidentRuleXml(name, fileName), true, {1}, da::RuleFlags(8), false, &id,
                                         &family, &error, nullptr, 1200u))
        << error;
    EXPECT_TRUE(access->markRuleWithEnabled(id, true, nullptr));
    return id;
}

// A bundle in which the processes start; they started `startedAt` (seconds since the epoch).
std::string startsBundle(const std::vector<std::pair<std::uint32_t, std::string>>& starts, std::int64_t startedAt)
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    bundle.timestamp(startedAt);
    for (const auto& [pid, image] : starts)
    {
        const std::uint32_t path = bundle.addPath(folder, "\\" + image);
        bundle.timestamp(startedAt).process(pid, path, startedAt).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
    }
    return bundle.bytes();
}

class IncidentRulesEndToEnd : public ::testing::Test
{
protected:
    IncidentRulesEndToEnd() : certificates(dir.path() / "certificates") {}

    std::unique_ptr<servertest::ServerProcess> startServer()
    {
        std::vector<std::string> environment = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                                "VQ_Service_UnitDirectory=" + (dir.path() / "units").string(),
                                                "VQ_Server_LogToFile=0",
                                                "VQ_Server_LoggingLevel=0",
                                                "VQ_Server_TalisoUsers=false",
                                                "VQ_Server_TalisoGroups=false",
                                                "VQ_Server_TalisoLogs=false",
                                                "VQ_Server_useUnsecureConnection=1",
                                                "VQ_Server_PortForWeb=" + std::to_string(webPort),
                                                "VQ_Server_PublicHostname=console.example",
                                                "VQ_Server_PortForSecureWeb=0",
                                                "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
                                                "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
                                                "VQ_Server_CertificatePasswordForAgents=secret",
                                                "VQ_Server_IsBackingUpUsed=1",
                                                "VQ_Server_RulesChangeCheckInterval=1s"};
        for (const std::string& entry : servertest::databaseEnvironment(data.database()))
            environment.push_back(entry);
        auto server = std::make_unique<servertest::ServerProcess>(
            std::vector<std::string>{"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    void poll(const std::string& computer)
    {
        servertest::shell(fmt::format("curl -sk --max-time 2 -o /dev/null -X POST --data "
                                      "'{{\"ping\":{{\"major\":4,\"minor\":2,\"build\":100}}}}' "
                                      "https://127.0.0.1:{}/CONTROL/STATUS/{}",
                                      agentsPort, computer));
    }

    int upload(const std::string& computer, const std::string& body)
    {
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                computer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    std::string value(const std::string& sql)
    {
        std::string text = data.query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"incident_rules"};
    httptest::TestCertificates certificates;
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t webPort = vqtest::freeLocalPort();
};

TEST_F(IncidentRulesEndToEnd, AnUploadFiringAnIncidentRuleStoresTheIncidentWithItsAlarmAndGraph)
{
    const int rule = storeIncidentRule(data, "Stealer start", "stealer.exe");
    std::unique_ptr<servertest::ServerProcess> server = startServer();
    poll("incident-pc");

    const std::int64_t startedAt = std::time(nullptr) - 65;
    ASSERT_EQ(upload("incident-pc", startsBundle({{300, "stealer.exe"}, {301, "plain.exe"}}, startedAt)), 200)
        << server->output();
    const std::string alarmOfRule = fmt::format("SELECT COUNT(*) FROM alarms WHERE rule_id = {}", rule);
    ASSERT_TRUE(vqtest::eventually([&] { return value("SELECT COUNT(*) FROM incidents") == "1"; }, kIncidentRuleBound))
        << "alarms: " << value(alarmOfRule) << "\n"
        << server->output();
    // The incident row is stored before the graph writer links its detection, its computer and its process,
    // and their edges come last.
    ASSERT_TRUE(vqtest::eventually(
        [&] {
            return value("SELECT COUNT(DISTINCT objectType) FROM incidents_objects WHERE objectType IN (1, 3, 4)") ==
                       "3" &&
                   value("SELECT COUNT(*) FROM incident_edges") != "0";
        },
        kIncidentRuleBound))
        << server->output();

    // The incident is named after the rule, explained by its message, and HIGH for a score of 80.
    EXPECT_EQ(value("SELECT CONCAT_WS('|', name, description, severity, created_by_rule) FROM incidents"),
              "Stealer start|A credential stealer ran|2|1");
    const std::string alarm = value(fmt::format("SELECT id FROM alarms WHERE rule_id = {}", rule));
    ASSERT_FALSE(alarm.empty());
    // The alarm is the incident's origin, with the computer and the process it names.
    EXPECT_EQ(
        value("SELECT CONCAT(objectType, ':', objectId, ':', isOrigin) FROM incidents_objects WHERE objectType = 1"),
        "1:" + alarm + ":1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incidents_objects WHERE objectType = 3"), "1");
    EXPECT_EQ(value("SELECT p.systemPid FROM incidents_objects o JOIN processes p ON p.processId = o.objectId "
                    "WHERE o.objectType = 4"),
              "300");
    // The alarm relates its computer and its process: an edge from the computer (type 3) to the process.
    EXPECT_EQ(value("SELECT COUNT(*) FROM incident_edges e JOIN processes p ON p.processId = e.targetId WHERE "
                    "e.sourceType = 3 AND e.targetType = 4 AND p.systemPid = 300 AND e.alarmId = " +
                    alarm),
              "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incident_edges WHERE edgeUuid IS NULL"), "0");

    // The incident's shareable link leads to its graph on the configured address, whatever Host the
    // client names; a number written with leading zeros names the same incident.
    const std::string console = "http://console.example:" + std::to_string(webPort) + "/console/";
    const std::string incident = value("SELECT id FROM incidents");
    const auto graph = httptest::roundTrip(webPort, "GET /FRONTEND/INCIDENTSLINK/000" + incident +
                                                        "?ott=t1 HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(graph.status(), 302) << graph.bytes;
    EXPECT_EQ(graph.header("Location"), console + "incident/" + incident + "/graph?ott=t1");

    // The list link carries its filter in the console's form and its values, encoded.
    const auto list = httptest::roundTrip(webPort, "GET /FRONTEND/INCIDENTSLINK?$filter=status+eq+closed&ott=b%20c"
                                                   "&locale=en HTTP/1.1\r\nHost: console.example\r\n\r\n");
    EXPECT_EQ(list.status(), 302) << list.bytes;
    EXPECT_EQ(list.header("Location"),
              console + "incidents?filters=%7B%22INCIDENTSTATUS%22%3A%20%7B%22EQ%22%3A%204%7D%7D&ott=b%20c&locale=en");
    // A line break in a value never gets as far as the link.
    EXPECT_EQ(httptest::roundTrip(webPort, "GET /FRONTEND/INCIDENTSLINK?ott=a%0D%0ALocation:%20x HTTP/1.1\r\n"
                                           "Host: console.example\r\n\r\n")
                  .status(),
              400);

    struct Refusal
    {
        std::string target;
        int status;
        std::string body;
    };
    const Refusal refusals[] = {
        {"/FRONTEND/INCIDENTSLINK/2147483648", 400, R"({"code": 4, "error": "Given ID may be out of range"})"},
        {"/FRONTEND/INCIDENTSLINK?$filter=name+eq+abc", 400, R"({"code": 18, "error": "Filter is invalid"})"},
        {"/FRONTEND/INCIDENTSLINK?foo=1", 400, R"({"code": 2, "error": "Query contains unrecognized parameters"})"},
        {"/FRONTEND/DETECTIONSLINK/" + alarm, 400, ""},
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.target);
        const auto reply =
            httptest::roundTrip(webPort, "GET " + refusal.target + " HTTP/1.1\r\nHost: console.example\r\n\r\n");
        EXPECT_EQ(reply.status(), refusal.status) << reply.bytes;
        if (!refusal.body.empty())
        {
            EXPECT_EQ(reply.body(), refusal.body);
        }
    }

    // A detection named by its UUID: its page, or the dashboard when no detection has that UUID.
    const std::string alarmUuid = value("SELECT LOWER(CONCAT_WS('-', SUBSTR(HEX(uuid), 1, 8), SUBSTR(HEX(uuid), 9, 4), "
                                        "SUBSTR(HEX(uuid), 13, 4), SUBSTR(HEX(uuid), 17, 4), SUBSTR(HEX(uuid), 21))) "
                                        "FROM alarms WHERE id = " +
                                        alarm);
    const auto detection = httptest::roundTrip(webPort, "GET /FRONTEND/DETECTIONSLINK/" + alarmUuid +
                                                            "?$idType=UUID HTTP/1.1\r\nHost: console.example\r\n\r\n");
    EXPECT_EQ(detection.header("Location"), console + "detection/" + alarm) << detection.bytes;
    const auto missing =
        httptest::roundTrip(webPort, "GET /FRONTEND/DETECTIONSLINK/00000000-0000-0000-0000-0000000000ab"
                                     "?$idType=uuid&ott=z HTTP/1.1\r\nHost: console.example\r\n\r\n");
    EXPECT_EQ(missing.header("Location"), console + "dashboard/detections?detectionNotFound=1&ott=z") << missing.bytes;
    // The computer's page, on the tab the link names when it is one of the computer's tabs.
    const std::string computerUuid = "0a1b2c3d-0000-4000-8000-00000000c0de";
    data.query("UPDATE clients_groups SET uuid = UNHEX('0A1B2C3D00004000800000000000C0DE') WHERE id = "
               "(SELECT client_id FROM alarms WHERE id = " +
               alarm + ")");
    const std::string computerId = value("SELECT client_id FROM alarms WHERE id = " + alarm);
    for (const auto& [subpage, tab] : std::vector<std::pair<std::string, std::string>>{
             {"terminal", "terminal"}, {"Events", "details"}, {"", "details"}})
    {
        const auto endpoint =
            httptest::roundTrip(webPort, "GET /FRONTEND/ENDPOINTSLINK/" + computerUuid + "?$idType=uuid" +
                                             (subpage.empty() ? "" : "&$subpage=" + subpage) +
                                             " HTTP/1.1\r\nHost: console.example\r\n\r\n");
        EXPECT_EQ(endpoint.header("Location"), console + "machines/" + computerId + "/" + tab) << endpoint.bytes;
    }

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace
