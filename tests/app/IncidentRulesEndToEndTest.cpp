// The running server raising incidents from rules: a bundle uploaded by an agent fires a rule whose action
// reports an incident, and the incident, its alarm, its objects and its graph edges are in the database.
// The console then serves the incident to an analyst who may see its group: listed, with its graph and
// the graph's hash, and with comments that only their author changes; a user of another group sees none.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>

#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/Base64.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreas.h"
#include "db/access/GroupRecords.h"
#include "db/access/IRulesEditingData.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "rules/model/RuleActions.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ScriptPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"
#include "tests/cloud/incidents/FakeIncidentService.h"

namespace
{

namespace fs = std::filesystem;

// Runs a real server process against a database of its own and judges it by what its two listeners
// answer and by SQL on that database. The tests that raise incidents store and enable a rule
// first, start the server, announce a computer with a poll, upload a bundle of events for it and
// then wait until a count in the database reaches its value, because an accepted upload is
// processed later. Console requests follow only after such a wait. The two cloud tests put a fake
// incident service beside the server and also read the calls it recorded. The bound is the longest
// that one such wait may last.
constexpr std::chrono::minutes kIncidentRuleBound{3};

// A process start rule on the image's file name that raises an alarm and reports it as an incident.
std::string incidentRuleXml(const std::string& name, const std::string& fileName)
{
    // The name and the file name go into the XML as they are, so callers pass text without
    // characters that XML reserves. The severity of 80 is repeated in storeIncidentRule and is the
    // score the first test expects to become severity 2.
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name>"
                       "<category>Test</category><severity>80</severity></description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{}\"/>"
                       "</process></definition><actions><action name=\"TriggerDetection\"/>"
                       "<action name=\"ReportIncident\" aggregateOn=\"Computers\"/></actions></rule>",
                       name, fileName);
}

// Describes one rule twice: as the XML of its definition and as the record's own columns. Name,
// category, severity and actions occur in both, so a change to one needs the same change in the
// other. The tests call this before startServer, so the rule is already enabled when the server
// comes up.
int storeIncidentRule(da::IDataAccessFactory& factory, const std::string& name, const std::string& fileName)
{
    da::DataAreas access = factory.create();
    da::RuleToStore rule;
    // Widens each char to one UTF-16 unit, which gives the right text for ASCII names only.
    rule.name = std::u16string(name.begin(), name.end());
    rule.message = u"A credential stealer ran";
    rule.category = u"Test";
    rule.severityScore = 80;
    rule.guid = boost::uuids::random_generator()();
    // The mask names the same two actions as the XML: 0x1 stands for its TriggerDetection element
    // and the other bit for ReportIncident. storeExtendedRule, whose XML has no TriggerDetection,
    // leaves 0x1 out.
    rule.actions = 0x1 | rules::actions::reportIncident;
    rule.accessGroupUuid = da::rootGroupUuid;
    // The GUID was drawn at random just above, so it meets no stored rule and the update by GUID
    // adds a new one. The id that comes back is what alarms refer to in their rule_id column.
    const int id = access.area<da::IRulesEditingData>()
                       ->updateRuleByGuid(rule, incidentRuleXml(name, fileName), true, {1}, da::RuleFlags(8), false,
                                          nullptr, 1200u)
                       .ruleId;
    // This has to be an EXPECT: a fatal ASSERT can only stand in a function that returns void. The
    // id is returned even when enabling failed, and the test then goes on with the failure
    // recorded.
    EXPECT_TRUE(access.area<da::IRulesEditingData>()->markRuleWithEnabled(id, true, nullptr));
    return id;
}

// A bundle in which the processes start; they started `startedAt` (seconds since the epoch).
std::string startsBundle(const std::vector<std::pair<std::uint32_t, std::string>>& starts, std::int64_t startedAt)
{
    vqtest::BundleBuilder bundle;
    // Paths are built from parent to child, each call giving the id that the next one hangs its
    // part on. For {300, "stealer.exe"} the folder "\Tools" is added under path 1 and
    // "\stealer.exe" under the folder.
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    bundle.timestamp(startedAt);
    for (const auto& [pid, image] : starts)
    {
        const std::uint32_t path = bundle.addPath(folder, "\\" + image);
        // The process is declared with its pid, path and start time before the record that refers
        // to it by pid. The record with the start event is what makes it a process start;
        // detectionsBundle leaves that record out when the process is merely to be named.
        bundle.timestamp(startedAt).process(pid, path, startedAt).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
    }
    return bundle.bytes();
}

// Detections of the agent's threat in processes with the image's file name; threat names are lower case.
std::string detectionOf(const std::string& fileName, const std::string& threat)
{
    // Both conditions must hold: the file name selects the process, the threat name the detection
    // in it. The rule gives the threat in lower case while the bundles carry the agent's spelling,
    // so "win32/dropper.a" here is met by an uploaded "Win32/Dropper.A".
    return fmt::format("<detection><process><condition component=\"FileItem\" property=\"FileName\" "
                       "condition=\"is\" value=\"{}\"/></process><operations><operation type=\"Detection\">"
                       "<condition component=\"Endpoint\" property=\"ThreatName\" condition=\"is\" value=\"{}\"/>"
                       "</operation></operations></detection>",
                       fileName, threat);
}

// A threshold or sequence rule (its definition given) that reports an incident per computer; it raises no
// alarm of its own.
int storeExtendedRule(da::IDataAccessFactory& factory, const std::string& name, const std::string& definition)
{
    // The definition is markup and goes in unescaped: a whole threshold or sequence element with
    // the detectionOf parts inside it. It is an argument and not part of the format string, so
    // braces in it would have no meaning to fmt.
    const std::string xml = fmt::format(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name><category>Test</category>"
        "<severity>70</severity></description><definition>{}</definition><actions><action name=\"ReportIncident\" "
        "aggregateOn=\"Computers\"/></actions></rule>",
        name, definition);
    da::DataAreas access = factory.create();
    da::RuleToStore rule;
    rule.name = std::u16string(name.begin(), name.end());
    rule.message = u"A dropper keeps being caught";
    rule.category = u"Test";
    rule.severityScore = 70;
    rule.guid = boost::uuids::random_generator()();
    // No 0x1 here, in step with the XML. Because the rule adds no alarm, the alarms that the tests
    // count in its incidents are just the ones the agent uploaded.
    rule.actions = rules::actions::reportIncident;
    rule.accessGroupUuid = da::rootGroupUuid;
    // The id is needed by the callers to find this rule's rows in vqr_matches, where its
    // detections wait until they complete the threshold or the sequence.
    const int id = access.area<da::IRulesEditingData>()
                       ->updateRuleByGuid(rule, xml, true, {1}, da::RuleFlags(8), false, nullptr, 1200u)
                       .ruleId;
    EXPECT_TRUE(access.area<da::IRulesEditingData>()->markRuleWithEnabled(id, true, nullptr));
    return id;
}

// A bundle in which the process starts at `startedAt` (when `withStart`) and the agent then reports one
// malware detection in it per {alarm UUID of 16 bytes, threat name}, a second apart.
std::string detectionsBundle(std::uint32_t pid, const std::string& image, std::int64_t startedAt,
                             const std::vector<std::pair<std::string, std::string>>& alarms, bool withStart)
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    const std::uint32_t path = bundle.addPath(folder, "\\" + image);
    // The process is declared in each bundle, also when it does not start there, because the alarm
    // records below name it by its pid.
    bundle.timestamp(startedAt).process(pid, path, startedAt).pid(pid);
    if (withStart)
        bundle.record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); });
    // The clock is advanced before each alarm, so the first one lies a second after startedAt and
    // not on it. With startedAt + 5 and two alarms they fall at +6 and +7, in the order of the
    // list, which is the order the sequence test relies on.
    std::int64_t at = startedAt;
    for (const auto& [uuid, threat] : alarms)
    {
        // The alarm record carries no threat name but the id of a string in the bundle, so the
        // string has to be added before the record that uses it.
        const std::uint32_t malware = bundle.addString(threat);
        // Two records make up one detection: the UUID comes first and the malware alarm follows
        // directly. Keep them adjacent and in this order, so that with several alarms each UUID
        // stands before its own alarm.
        bundle.timestamp(++at).pid(pid).record([&](pbEvents::Event& e) { e.mutable_alarmuuid()->set_alarmuuid(uuid); });
        bundle.pid(pid).record([&](pbEvents::Event& e) {
            auto& alarm = *e.mutable_malwarealarmrecord();
            alarm.set_alarmtype(3);
            alarm.set_severity(2);
            alarm.set_trigger(4);
            alarm.set_action(5);
            alarm.set_actiondeferred(false);
            alarm.set_malwaretype(6);
            alarm.set_malwarenameid(malware);
            alarm.set_scannerid(7);
        });
    }
    return bundle.bytes();
}

// Holds what one test shares with its server: the folder, the database, the certificates and the
// two ports. gtest makes a new fixture for each test, so no rule, incident or log is carried from
// one to the next. The server itself is not a member, since tests store rules and choose settings
// before they start it.
class IncidentRulesEndToEnd : public ::testing::Test
{
protected:
    IncidentRulesEndToEnd() : certificates(dir.path() / "certificates") {}

    // Starts the server on the fixture's database and ports and returns once it has reported its
    // start, so that callers can connect straight away. Settings in `extra` are "NAME=value"
    // entries like the others and are added after them.
    std::unique_ptr<servertest::ServerProcess> startServer(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .webPort = webPort,
                                                                              .agentsPort = agentsPort},
                                                                             data.database());
        // The public host name is the one that the link tests expect in each Location header,
        // whatever Host the client sent.
        environment.insert(environment.end(), {"VQ_Server_PublicHostname=console.example",
                                               "VQ_Server_IsBackingUpUsed=1", "VQ_Server_RulesChangeCheckInterval=1s"});
        environment.insert(environment.end(), extra.begin(), extra.end());
        auto server = std::make_unique<servertest::ServerProcess>(
            std::vector<std::string>{"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
        // Without this wait the first poll or login could reach a port on which nobody listens
        // yet. When the line does not come, the failure prints the server's output and the process
        // is still handed to the caller, which owns it.
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    // Sends a computer's status ping; the tests do so before that computer's first upload, under
    // the same name. The reply is discarded and curl's result is not looked at, so a failed ping
    // shows only in what comes after it.
    void poll(const std::string& computer)
    {
        // Doubled braces are fmt's way to write one, so the body sent is
        // {"ping":{"major":4,"minor":2,"build":100}}. The -k option accepts the test certificate,
        // which no public authority has signed.
        servertest::shell(fmt::format("curl -sk --max-time 2 -o /dev/null -X POST --data "
                                      "'{{\"ping\":{{\"major\":4,\"minor\":2,\"build\":100}}}}' "
                                      "https://127.0.0.1:{}/CONTROL/STATUS/{}",
                                      agentsPort, computer));
    }

    // Sends a bundle as the named computer and gives the HTTP status alone. A 200 says that the
    // bundle was accepted, not that its events have been processed, which is why the tests wait on
    // the database afterwards.
    int upload(const std::string& computer, const std::string& body)
    {
        // The body is binary and may contain zero bytes, so its length is taken from the string's
        // size and it is appended whole after the header's blank line.
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                computer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    // Logs the user in on the console's listener; the session token.
    std::string login(const std::string& user, const std::string& password)
    {
        // User and password are put into the JSON unchanged, so a caller whose password contains
        // quotes has to pass them already escaped, as the cloud test does in its raw string. The
        // empty token means that no Authorization header is sent.
        const auto reply = console("POST", "/FRONTEND/LOGIN", "",
                                   R"({"username": ")" + user + R"(", "password": ")" + password + R"("})");
        // A missing header gives an empty token, and console() would then send its request without
        // authorization. Callers therefore assert that the token is not empty before they use it.
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        return reply.header("X-Security-Token").value_or("");
    }

    // Sends one request to the console's listener on a connection of its own. An empty token
    // leaves the Authorization header out, and Content-Length is sent even when the body is empty,
    // so the same code serves GET, POST, PUT and DELETE.
    httptest::RawReply console(const std::string& method, const std::string& path, const std::string& token,
                               const std::string& body = "")
    {
        std::string request =
            fmt::format("{} {} HTTP/1.1\r\nHost: console.example\r\nConnection: close\r\n", method, path);
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(webPort, request);
    }

    // Runs the query and returns its result as text, so counts are compared with "1" and not with
    // 1. Just the newlines at the end are removed: a second row would stay in the text and make a
    // comparison with a single value fail.
    std::string value(const std::string& sql)
    {
        std::string text = data.query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Has to be declared before certificates: members are initialised in the order of their
    // declaration, and the constructor creates the certificates in a folder below this one. It is
    // also destroyed after them.
    vqtest::TempDir dir;
    // Serves both sides of a test: the store functions take it as their data access factory, and
    // value() queries the database that startServer names to the server.
    vqtest::ShippedDataAccess data{"incident_rules"};
    httptest::TestCertificates certificates;
    // Both ports are picked when the fixture is made and stay the same for the whole test. The
    // agents' port takes polls and uploads, the web port takes console requests and links.
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t webPort = vqtest::freeLocalPort();
};

// Follows one alarm from the upload to the stored incident, its objects and its edges, and then
// uses the same alarm, incident and computer as the targets of the shareable links. The link
// checks thus depend on the ids read from the database in the first half.
TEST_F(IncidentRulesEndToEnd, AnUploadFiringAnIncidentRuleStoresTheIncidentWithItsAlarmAndGraph)
{
    // The id is kept to single out the alarm that this rule raised.
    const int rule = storeIncidentRule(data, "Stealer start", "stealer.exe");
    std::unique_ptr<servertest::ServerProcess> server = startServer();
    poll("incident-pc");

    const std::int64_t startedAt = std::time(nullptr) - 65;
    // Two processes start but only stealer.exe meets the rule. The other one is the
    // counterexample: pid 301 must not turn up among the incident's processes.
    ASSERT_EQ(upload("incident-pc", startsBundle({{300, "stealer.exe"}, {301, "plain.exe"}}, startedAt)), 200)
        << server->output();
    // Used for the failure message alone, to tell a rule that never fired from one that fired
    // without an incident being stored.
    const std::string alarmOfRule = fmt::format("SELECT COUNT(*) FROM alarms WHERE rule_id = {}", rule);
    ASSERT_TRUE(vqtest::eventually([&] { return value("SELECT COUNT(*) FROM incidents") == "1"; }, kIncidentRuleBound))
        << "alarms: " << value(alarmOfRule) << "\n"
        << server->output();
    // The incident row is stored before the graph writer links its detection, its computer and its process,
    // and their edges come last.
    ASSERT_TRUE(vqtest::eventually(
        [&] {
            // Counting distinct types makes "3" mean one of each kind, alarm, computer and
            // process. A plain count would also be satisfied by three objects of one kind.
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
    // The id is spliced into the SQL and the links below, where an empty text would give malformed
    // queries and misleading failures.
    ASSERT_FALSE(alarm.empty());
    // The alarm is the incident's origin, with the computer and the process it names.
    EXPECT_EQ(
        value("SELECT CONCAT(objectType, ':', objectId, ':', isOrigin) FROM incidents_objects WHERE objectType = 1"),
        "1:" + alarm + ":1");
    // Together with the next check this fixes the extent of the incident: one computer, and of the
    // two uploaded processes just pid 300. Had 301 been linked too, the query would return two
    // rows and not equal "300".
    EXPECT_EQ(value("SELECT COUNT(*) FROM incidents_objects WHERE objectType = 3"), "1");
    EXPECT_EQ(value("SELECT p.systemPid FROM incidents_objects o JOIN processes p ON p.processId = o.objectId "
                    "WHERE o.objectType = 4"),
              "300");
    // The alarm relates its computer and its process: an edge from the computer (type 3) to the process.
    EXPECT_EQ(value("SELECT COUNT(*) FROM incident_edges e JOIN processes p ON p.processId = e.targetId WHERE "
                    "e.sourceType = 3 AND e.targetType = 4 AND p.systemPid = 300 AND e.alarmId = " +
                    alarm),
              "1");
    // A count of missing UUIDs is also zero when there are no edges at all; the wait above has
    // already made sure that there are some.
    EXPECT_EQ(value("SELECT COUNT(*) FROM incident_edges WHERE edgeUuid IS NULL"), "0");

    // The incident's shareable link leads to its graph on the configured address, whatever Host the
    // client names; a number written with leading zeros names the same incident.
    const std::string console = "http://console.example:" + std::to_string(webPort) + "/console/";
    // Links are made from the id as the database prints it. With id 1 the request names 0001 and
    // the Location must name 1, so the server has to write the number anew and cannot copy the
    // text.
    const std::string incident = value("SELECT id FROM incidents");
    const auto graph = httptest::roundTrip(webPort, "GET /FRONTEND/INCIDENTSLINK/000" + incident +
                                                        "?ott=t1 HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(graph.status(), 302) << graph.bytes;
    EXPECT_EQ(graph.header("Location"), console + "incident/" + incident + "/graph?ott=t1");

    // The list link carries its filter in the console's form and its values, encoded.
    const auto list = httptest::roundTrip(webPort, "GET /FRONTEND/INCIDENTSLINK?$filter=status+eq+closed&ott=b%20c"
                                                   "&locale=en HTTP/1.1\r\nHost: console.example\r\n\r\n");
    EXPECT_EQ(list.status(), 302) << list.bytes;
    // Decoded, the filter is {"INCIDENTSTATUS": {"EQ": 4}}: the plus signs of "status eq closed"
    // are read as spaces and the word closed becomes the number 4. The ott and locale values
    // follow, with the space in "b c" still written as %20.
    EXPECT_EQ(list.header("Location"),
              console + "incidents?filters=%7B%22INCIDENTSTATUS%22%3A%20%7B%22EQ%22%3A%204%7D%7D&ott=b%20c&locale=en");
    // A line break in a value never gets as far as the link.
    EXPECT_EQ(httptest::roundTrip(webPort, "GET /FRONTEND/INCIDENTSLINK?ott=a%0D%0ALocation:%20x HTTP/1.1\r\n"
                                           "Host: console.example\r\n\r\n")
                  .status(),
              400);

    // One link that must be refused and the answer expected. An empty body means that the reply's
    // body is not compared and the status alone counts.
    struct Refusal
    {
        std::string target;
        int status;
        std::string body;
    };
    // 2147483648 is one more than the largest signed 32-bit number, so it is the smallest id that
    // does not fit. The last entry names a detection by its database id without an $idType; the
    // requests further down reach the same detection by its UUID.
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
    // The id type is accepted in either case: UUID here, uuid in the next request. The UUID was
    // put together from the stored bytes with hyphens after 8, 12, 16 and 20 hex digits.
    const auto detection = httptest::roundTrip(webPort, "GET /FRONTEND/DETECTIONSLINK/" + alarmUuid +
                                                            "?$idType=UUID HTTP/1.1\r\nHost: console.example\r\n\r\n");
    EXPECT_EQ(detection.header("Location"), console + "detection/" + alarm) << detection.bytes;
    const auto missing =
        httptest::roundTrip(webPort, "GET /FRONTEND/DETECTIONSLINK/00000000-0000-0000-0000-0000000000ab"
                                     "?$idType=uuid&ott=z HTTP/1.1\r\nHost: console.example\r\n\r\n");
    EXPECT_EQ(missing.header("Location"), console + "dashboard/detections?detectionNotFound=1&ott=z") << missing.bytes;
    // The computer's page, on the tab the link names when it is one of the computer's tabs.
    const std::string computerUuid = "0a1b2c3d-0000-4000-8000-00000000c0de";
    // Gives the computer a UUID known to the test while the server is running. The hex digits are
    // those of computerUuid without the hyphens, and the two have to be changed together, or the
    // links below name no computer.
    data.query("UPDATE clients_groups SET uuid = UNHEX('0A1B2C3D00004000800000000000C0DE') WHERE id = "
               "(SELECT client_id FROM alarms WHERE id = " +
               alarm + ")");
    const std::string computerId = value("SELECT client_id FROM alarms WHERE id = " + alarm);
    // "terminal" is a tab and is kept, "Events" is not taken as one and falls back to details, and
    // the empty entry leaves the parameter out of the link altogether, with the same fallback.
    for (const auto& [subpage, tab] : std::vector<std::pair<std::string, std::string>>{
             {"terminal", "terminal"}, {"Events", "details"}, {"", "details"}})
    {
        const auto endpoint =
            httptest::roundTrip(webPort, "GET /FRONTEND/ENDPOINTSLINK/" + computerUuid + "?$idType=uuid" +
                                             (subpage.empty() ? "" : "&$subpage=" + subpage) +
                                             " HTTP/1.1\r\nHost: console.example\r\n\r\n");
        EXPECT_EQ(endpoint.header("Location"), console + "machines/" + computerId + "/" + tab) << endpoint.bytes;
    }

    // Each test ends like this: the server is asked to stop and must exit with 0, so a crash or an
    // error while shutting down fails the test even when all the checks before it passed.
    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// One incident raised by the rule, seen through the console by alice, who may see every group, by carol, who
// may too, and by bob, who sees only the Lab group.
TEST_F(IncidentRulesEndToEnd, TheConsoleServesTheRulesIncidentWithItsGraphAndCommentsToThoseWhoMaySeeIt)
{
    // Adds a group as a child of group 1, the one that bob's entry below names. The rule is stored
    // in the root group and the computer is never moved into Lab, so what bob may see does not
    // include the incident.
    data.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES "
               "(60, 1, 'Lab', UNHEX('a3000000000000000000000000000060'), 1, 0)");
    storeIncidentRule(data, "Dumper start", "dumper.exe");
    // Each entry gives a user's password, UUID and role, and bob's also the group he is confined
    // to. The passwords are repeated in the logins below.
    std::unique_ptr<servertest::ServerProcess> server =
        startServer({"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                     "VQ_MockUsers_carol=carol-password, 33333333-2222-3333-4444-555555555555, admin",
                     "VQ_MockUsers_bob=bob-password, 22222222-2222-3333-4444-555555555555, regular, Lab"});
    poll("dumper-pc");
    ASSERT_EQ(upload("dumper-pc", startsBundle({{410, "dumper.exe"}}, std::time(nullptr) - 65)), 200)
        << server->output();
    // Edges are written last, so once there is one the incident and its objects are stored too,
    // and the console can be asked for all of them.
    ASSERT_TRUE(
        vqtest::eventually([&] { return value("SELECT COUNT(*) FROM incident_edges") != "0"; }, kIncidentRuleBound))
        << server->output();
    const std::string incident = value("SELECT id FROM incidents");
    const std::string alice = login("alice", "alice-password");
    const std::string carol = login("carol", "carol-password");
    const std::string bob = login("bob", "bob-password");
    ASSERT_FALSE(alice.empty() || carol.empty() || bob.empty());
    const auto parse = [](const httptest::RawReply& reply) {
        return utils::JsonValue::parseTextShared(reply.body(), true);
    };

    // The list holds the rule's incident.
    const auto list = console("POST", "/FRONTEND/INCIDENTS/0", alice, R"({"frontendFields": ["id", "name"]})");
    ASSERT_EQ(list.status(), 200) << list.bytes;
    // The parsed document is a temporary that ends with this statement; the shared pointer keeps
    // the found element alive beyond it.
    const utils::JsonValuePtr entities = parse(list)->asObject().find("entities");
    ASSERT_TRUE(entities) << list.body();
    ASSERT_EQ(entities->asArray().elements().size(), 1u) << list.body();
    EXPECT_EQ(entities->asArray().elements()[0]->asObject().find("name")->asString(), "Dumper start");
    // The console gives the id as a JSON number and SQL gives it as text, so the number is turned
    // into text for the comparison.
    EXPECT_EQ(std::to_string(entities->asArray().elements()[0]->asObject().find("id")->asInt()), incident);

    // Its graph: the alarm's module, computer and process joined by the alarm's edges, under a SHA-1 in
    // upper-case hex.
    const auto graph = console("GET", "/FRONTEND/INCIDENTS/" + incident + "/GRAPH", alice);
    ASSERT_EQ(graph.status(), 200) << graph.bytes;
    const utils::JsonValuePtr graphDocument = parse(graph);
    const utils::JsonValuePtr drawn = graphDocument->asObject().find("graph");
    ASSERT_TRUE(drawn && drawn->isObject()) << graph.body();
    // Collects the pairs of source and target types, where 0 is the module, 3 the computer and 4
    // the process. A set drops repetitions, so this checks which kinds are joined, while the node
    // count below checks that nothing else was drawn.
    std::set<std::pair<std::int64_t, std::int64_t>> edgeTypes;
    for (const utils::JsonValuePtr& edge : drawn->asObject().find("edges")->asArray().elements())
    {
        edgeTypes.emplace(edge->asObject().find("source")->asObject().find("type")->asInt(),
                          edge->asObject().find("target")->asObject().find("type")->asInt());
        // One alarm was raised, so each edge has to list exactly that one detection.
        EXPECT_EQ(edge->asObject().find("detections")->asArray().elements().size(), 1u) << graph.body();
    }
    EXPECT_EQ(edgeTypes, (std::set<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {0, 4}, {3, 4}})) << graph.body();
    EXPECT_EQ(drawn->asObject().find("nodes")->asArray().elements().size(), 3u) << graph.body();
    const std::string hash = graphDocument->asObject().find("graphHash")->asString();
    // A SHA-1 has 20 bytes, which makes 40 hex digits. The check that follows accepts 0 to 9 and A
    // to F and thereby refuses lower case.
    EXPECT_EQ(hash.size(), 40u) << hash;
    EXPECT_TRUE(std::all_of(hash.begin(), hash.end(), [](unsigned char c) {
        return std::isdigit(c) || (c >= 'A' && c <= 'F');
    })) << hash;
    // Asks for the unchanged graph a second time: the hash must depend on the graph alone, not on
    // the time of the request or on an order that varies between two readings.
    EXPECT_EQ(parse(console("GET", "/FRONTEND/INCIDENTS/" + incident + "/GRAPH", alice))
                  ->asObject()
                  .find("graphHash")
                  ->asString(),
              hash);

    // A comment of alice's: carol may read it but neither rewrite nor delete it; alice may do both.
    const std::string selection =
        R"({"selection": [{"column": "id", "uniqueIds": [)" + incident + R"(], "selectAll": false}])";
    // The selection text has no closing brace; the part added here continues the same object and
    // closes it. The incident is named by its id in uniqueIds, whereas the later requests use
    // objectId.
    const auto added = console("PUT", "/FRONTEND/COMMENTS/ADD", alice,
                               selection + R"(, "objectType": 13, "comment": "dumped lsass"})");
    ASSERT_EQ(added.status(), 200) << added.bytes;
    // A fragment without braces, so that it can begin the bodies for listing, changing and
    // deleting alike.
    const std::string target = R"("objectType": 13, "objectId": )" + incident;
    const auto comments = [&](const std::string& token) {
        const auto reply = console("POST", "/FRONTEND/COMMENTS", token, "{" + target + "}");
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        // The lambda returns the elements by value, as a copy of the vector, so callers can keep
        // them after the parsed reply is gone.
        return parse(reply)->asArray().elements();
    };
    const auto read = comments(carol);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->asObject().find("commentValue")->asString(), "dumped lsass");
    const std::string commentId = std::to_string(read[0]->asObject().find("commentId")->asInt());
    // The change and the removal are built once and sent unaltered by carol, bob and alice. As the
    // bodies are the same, the different answers can only come from whose token goes with them.
    const std::string edit = "{" + target + R"(, "commentId": )" + commentId + R"(, "comment": "rewritten"})";
    const std::string removal = "{" + target + R"(, "commentId": )" + commentId + "}";
    EXPECT_EQ(console("PUT", "/FRONTEND/COMMENT/UPDATE", carol, edit).status(), 400);
    EXPECT_EQ(console("DELETE", "/FRONTEND/COMMENT", carol, removal).status(), 400);
    // A refusal by status is not enough: the stored text is read as well, to show that neither of
    // carol's requests had an effect before it was answered.
    EXPECT_EQ(value("SELECT text FROM comments"), "dumped lsass");
    EXPECT_EQ(console("PUT", "/FRONTEND/COMMENT/UPDATE", alice, edit).status(), 200);
    EXPECT_EQ(comments(alice)[0]->asObject().find("commentValue")->asString(), "rewritten");

    // bob's group holds none of it: not in his list, and neither the incident, its graph nor its comments.
    const auto bobsList = console("POST", "/FRONTEND/INCIDENTS/0", bob, R"({"frontendFields": ["id", "name"]})");
    ASSERT_EQ(bobsList.status(), 200) << bobsList.bytes;
    const utils::JsonValuePtr bobsEntities = parse(bobsList)->asObject().find("entities");
    // The list may leave the entities out or give them empty; either way bob is shown nothing.
    EXPECT_TRUE(!bobsEntities || bobsEntities->asArray().elements().empty()) << bobsList.body();
    // These run while alice's comment still exists, so there is something to refuse. The update
    // and the removal name the real comment id and would work for its author.
    for (const auto& [method, path, body] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"POST", "/FRONTEND/INCIDENT/" + incident, "{}"},
             {"GET", "/FRONTEND/INCIDENTS/" + incident + "/GRAPH", ""},
             {"GET", "/FRONTEND/INCIDENTS/" + incident + "/OBJECTS", ""},
             {"POST", "/FRONTEND/COMMENTS", "{" + target + "}"},
             {"PUT", "/FRONTEND/COMMENT/UPDATE", edit},
             {"DELETE", "/FRONTEND/COMMENT", removal}})
    {
        SCOPED_TRACE(method + " " + path);
        const auto refused = console(method, path, bob, body);
        EXPECT_TRUE(refused.status() == 403 || refused.status() == 400) << refused.bytes;
        // By now the comment reads "rewritten", so finding the word in an answer would mean that
        // its text reached bob, even under an error status. His own update request contains the
        // word too, so the answer must not echo the request either.
        EXPECT_EQ(refused.body().find("rewritten"), std::string::npos) << refused.body();
    }

    EXPECT_EQ(console("DELETE", "/FRONTEND/COMMENT", alice, removal).status(), 200);
    EXPECT_TRUE(comments(alice).empty());
    EXPECT_EQ(value("SELECT COUNT(*) FROM comments"), "0");

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// A threshold rule counts the agent's detections in matching processes: the process start itself is no
// detection, two detections within the interval raise one incident holding both, and a later detection
// within the interval joins that incident instead of opening another.
TEST_F(IncidentRulesEndToEnd, AThresholdRuleRaisesOneIncidentFromItsDetectionsThatLaterOnesJoin)
{
    // Two matching detections within ten minutes reach the threshold. The returned id is needed
    // for the count of waiting matches below.
    const int rule = storeExtendedRule(data, "Dropper burst",
                                       "<threshold count=\"2\" interval=\"10m\">" +
                                           detectionOf("dropper.exe", "win32/dropper.a") + "</threshold>");
    std::unique_ptr<servertest::ServerProcess> server = startServer({"VQ_Server_VqrSpeedUpDuration=1s"});
    poll("threshold-pc");
    // Stays the same for all three uploads, whose detections fall at +1, +6 and +11 seconds. They
    // are thus well within the ten minutes, and even the last one still lies some 54 seconds in
    // the past.
    const std::int64_t startedAt = std::time(nullptr) - 65;

    // One detection reaches no threshold of two.
    ASSERT_EQ(upload("threshold-pc",
                     detectionsBundle(500, "dropper.exe", startedAt, {{"alarm-uuid-00001", "Win32/Dropper.A"}}, true)),
              200)
        << server->output();
    const std::string detections = "SELECT COUNT(*) FROM incidents_objects WHERE objectType = 1";
    // Counts the detections that are held for this rule and not yet part of an incident. It goes
    // from 1 after the first upload to 0 once the second completes the threshold.
    const std::string pending = fmt::format("SELECT COUNT(*) FROM vqr_matches WHERE rule_id = {}", rule);
    // Waiting for the held match shows that the detection has been processed; without it the zero
    // incidents checked next could just mean that nothing had happened yet. The bundle also has
    // the process start, so a count of 1 shows that the start was not taken as a detection.
    ASSERT_TRUE(vqtest::eventually([&] { return value(pending) == "1"; }, kIncidentRuleBound))
        << "alarms: " << value("SELECT COUNT(*) FROM alarms") << "\n"
        << server->output();
    EXPECT_EQ(value("SELECT COUNT(*) FROM incidents"), "0");

    // The second one does, with both detections in the incident.
    ASSERT_EQ(upload("threshold-pc", detectionsBundle(500, "dropper.exe", startedAt + 5,
                                                      {{"alarm-uuid-00002", "Win32/Dropper.A"}}, false)),
              200)
        << server->output();
    ASSERT_TRUE(vqtest::eventually([&] { return value(detections) == "2"; }, kIncidentRuleBound))
        << "incidents: " << value("SELECT COUNT(*) FROM incidents") << ", pending: " << value(pending) << "\n"
        << server->output();
    EXPECT_EQ(value("SELECT CONCAT_WS('|', name, created_by_rule) FROM incidents"), "Dropper burst|1");
    // The held match is used up by the incident, so the first detection cannot count again towards
    // another one.
    EXPECT_EQ(value(pending), "0");

    // A third detection within the interval joins the incident.
    ASSERT_EQ(upload("threshold-pc", detectionsBundle(500, "dropper.exe", startedAt + 10,
                                                      {{"alarm-uuid-00003", "Win32/Dropper.A"}}, false)),
              200)
        << server->output();
    ASSERT_TRUE(vqtest::eventually([&] { return value(detections) == "3"; }, kIncidentRuleBound))
        << "incidents: " << value("SELECT COUNT(*) FROM incidents") << ", pending: " << value(pending) << "\n"
        << server->output();
    // The third detection is already known to be in an incident, so a single incident here means
    // that it joined the existing one.
    EXPECT_EQ(value("SELECT COUNT(*) FROM incidents"), "1");
    // Joins the incident's alarms to their computer by the name used in the uploads: all three
    // must belong to it, not merely be three alarms.
    EXPECT_EQ(value(fmt::format("SELECT COUNT(*) FROM incidents_objects o JOIN alarms a ON a.id = o.objectId WHERE "
                                "o.objectType = 1 AND a.client_id = (SELECT id FROM clients_groups WHERE name = "
                                "'threshold-pc')")),
              "3");

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// A sequence rule needs its detections in their order within its span: the second step alone changes
// nothing, and the first followed by the second raises one incident holding both detections.
TEST_F(IncidentRulesEndToEnd, ASequenceRuleRaisesAnIncidentOnlyForItsStepsInOrder)
{
    // The steps are the detectionOf elements in the order they are written: first the dropper,
    // then the stealer, both in dropper.exe and no more than ten minutes apart.
    const int rule =
        storeExtendedRule(data, "Dropper then stealer",
                          "<sequence count=\"1\" maxSpan=\"10m\">" + detectionOf("dropper.exe", "win32/dropper.a") +
                              detectionOf("dropper.exe", "win32/stealer.b") + "</sequence>");
    std::unique_ptr<servertest::ServerProcess> server = startServer({"VQ_Server_VqrSpeedUpDuration=1s"});
    poll("sequence-pc");
    const std::int64_t startedAt = std::time(nullptr) - 65;
    const std::string pending = fmt::format("SELECT COUNT(*) FROM vqr_matches WHERE rule_id = {}", rule);

    ASSERT_EQ(upload("sequence-pc",
                     detectionsBundle(600, "dropper.exe", startedAt, {{"alarm-uuid-00011", "Win32/Stealer.B"}}, true)),
              200)
        << server->output();
    // The lone second step is held as a match. Waiting for it makes sure that it was processed
    // before the complete sequence arrives, otherwise the test would not show that an early step
    // is left out.
    ASSERT_TRUE(vqtest::eventually([&] { return value(pending) == "1"; }, kIncidentRuleBound)) << server->output();

    // Both steps come in one bundle, the dropper at +6 and the stealer at +7 seconds after the
    // first start time. Their UUIDs are plain text of 16 characters and show up in hex in the last
    // query: alarm-uuid-00012 is the value that ends in 3132.
    ASSERT_EQ(upload("sequence-pc",
                     detectionsBundle(
                         600, "dropper.exe", startedAt + 5,
                         {{"alarm-uuid-00012", "Win32/Dropper.A"}, {"alarm-uuid-00013", "Win32/Stealer.B"}}, false)),
              200)
        << server->output();
    const std::string detections = "SELECT COUNT(*) FROM incidents_objects WHERE objectType = 1";
    // Three detections have been uploaded by now, but the incident has to stop at the two of the
    // complete sequence.
    ASSERT_TRUE(vqtest::eventually([&] { return value(detections) == "2"; }, kIncidentRuleBound))
        << "incidents: " << value("SELECT COUNT(*) FROM incidents") << ", pending: " << value(pending) << "\n"
        << server->output();
    EXPECT_EQ(value("SELECT CONCAT_WS('|', name, created_by_rule) FROM incidents"), "Dropper then stealer|1");
    // The incident holds the steps of the complete sequence, not the earlier lone second step.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(LOWER(HEX(a.uuid)) ORDER BY a.id) FROM incidents_objects o JOIN alarms a ON "
                    "a.id = o.objectId WHERE o.objectType = 1"),
              "616c61726d2d757569642d3030303132,616c61726d2d757569642d3030303133");

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// With the cloud incident service, the incident the rule raises is created there too, as the service account
// of the identity server, and the local incident is linked to it.
TEST_F(IncidentRulesEndToEnd, WithTheCloudIncidentServiceTheRulesIncidentIsCreatedThere)
{
    // Declared before the server and therefore destroyed after it, so the service stays reachable
    // for as long as the server runs. The same holds for the identity peer below.
    const incidenttest::FakeIncidentService incidents;
    std::filesystem::create_directories(dir.path() / "identity");
    // The identity server presents the fake service's certificate and key and works in the folder
    // made just before. The client id and secret have to equal the ones in the server's settings
    // below.
    vqtest::ScriptPeer identity(
        std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/web/auth/identity_server_peer.py", "--tls",
                                 incidents.certificate(), incidents.key(), "--dir", (dir.path() / "identity").string(),
                                 "--client-id", "vq-console", "--client-secret", "vq-secret"});
    storeIncidentRule(data, "Cloud stealer start", "cloudstealer.exe");
    // The peers have to be running already, since their address and port go into the settings
    // here. The fake service's root certificates are passed in Base64, so that the server can
    // verify its TLS connection to it.
    std::unique_ptr<servertest::ServerProcess> server = startServer({
        "VQ_TalisoServer_Uuid=0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5",
        "VQ_KelvoDefaultIngress_Enabled=true",
        "VQ_KelvoDefaultIngress_Host=" + incidents.target(),
        "VQ_KelvoDefaultIngress_UseTls=true",
        "VQ_KelvoDefaultIngress_TlsRootCertificatesBase64=" + utils::encodeBase64(incidents.roots()),
        "VQ_KelvoIncidentManagement_Enabled=true",
        std::string("VQ_KelvoIncidentManagement_ServiceUserUuid=") + incidenttest::ServiceUser,
        std::string("VQ_KelvoIncidentManagement_ZOZServiceUserUuid=") + incidenttest::ZozUser,
        "VQ_NimbraMicroservices_ServiceUserName=api-client",
        "VQ_NimbraMicroservices_ServiceUserPassword=api-secret",
        "VQ_IdentityServerClient_Enabled=true",
        "VQ_IdentityServerClient_Host=localhost",
        "VQ_IdentityServerClient_Port=" + std::to_string(identity.port()),
        "VQ_IdentityServerClient_VerifyCert=false",
        "VQ_IdentityServerClient_ClientId=vq-console",
        "VQ_IdentityServerClient_ClientSecret=vq-secret",
        // The rights of the identity server's user alice, who signs in there.
        "VQ_MockUsers_alice=not-used-here, 0d5c5a0e-4a4b-4c1e-9e55-3f1d2a7b9c01, admin",
    });
    poll("cloud-incident-pc");

    const std::int64_t startedAt = std::time(nullptr) - 65;
    ASSERT_EQ(upload("cloud-incident-pc", startsBundle({{400, "cloudstealer.exe"}}, startedAt)), 200)
        << server->output();
    // Waits for the link between the local and the remote incident. That row needs the UUID which
    // the service gave, so once it exists the call to create the incident has been answered and
    // can be examined.
    ASSERT_TRUE(vqtest::eventually([&] { return value("SELECT COUNT(*) FROM incident_kelvo_uuids") == "1"; },
                                   kIncidentRuleBound))
        << server->output();

    const auto calls = incidents.calls();
    // One call and no more: the incident must not be created twice, and nothing else may have been
    // asked of the service so far.
    ASSERT_EQ(calls.size(), 1u) << server->output();
    EXPECT_EQ(calls[0].at("method"), "CreateIncident");
    Taliso::Common::Microservices::IncidentManagement::CreateIncidentRequest request;
    // The fake service records requests in protobuf's text format, so they are parsed back into
    // the message and checked by field.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(calls[0].at("request"), &request));
    EXPECT_EQ(request.name(), "Cloud stealer start");
    EXPECT_EQ(request.severity(), Taliso::Common::Microservices::IncidentManagement::INCIDENT_SEVERITY_HIGH);
    EXPECT_GT(request.incident_objects_data_size(), 0) << request.ShortDebugString();
    // The local incident is linked to the incident the service created.
    const std::string created = vqtest::readFile(incidents.dir() / "created.txt");
    // The service writes its UUID as text and the database keeps bytes. Taking just the hex
    // digits, in lower case, drops hyphens and a line end and gives the form of LOWER(HEX(...)).
    // The casts to unsigned char are needed because the character functions are undefined for
    // negative values.
    EXPECT_EQ(value("SELECT LOWER(HEX(incident_uuid)) FROM incident_kelvo_uuids"), [&] {
        std::string hex;
        for (char c : created)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return hex;
    }());
    EXPECT_EQ(value("SELECT i.name FROM incidents i JOIN incident_kelvo_uuids k ON k.incident_id = i.id"),
              "Cloud stealer start");

    // The console lists the service's incidents: a user who signs in at the identity server sees the rule's
    // incident, made by no user.
    const std::string alice = login("alice@example.test", R"(p&ss=w+rd \"1\")");
    ASSERT_FALSE(alice.empty()) << server->output();
    const auto listed = console("POST", "/FRONTEND/INCIDENTS/1", alice, R"({"pageSize": 10})");
    ASSERT_EQ(listed.status(), 200) << listed.bytes << server->output();
    const utils::JsonValuePtr page = utils::JsonValue::parseTextShared(listed.body(), true);
    // Copies the vector of elements, which the reference to the first entity below depends on.
    const auto entities = page->asObject().find("entities")->asArray().elements();
    ASSERT_EQ(entities.size(), 1u) << listed.body();
    const utils::JsonObject& incident = entities[0]->asObject();
    EXPECT_EQ(incident.find("name")->asString(), "Cloud stealer start");
    EXPECT_EQ(incident.find("severity")->asInt(), 2);
    EXPECT_EQ(incident.find("authorName")->asString(), "Korvan");
    // The reply gives the UUID with its hyphens, so this comparison removes only the white space
    // at the end of the file's text, unlike the one with the database above.
    std::string createdId = created;
    while (!createdId.empty() && std::isspace(static_cast<unsigned char>(createdId.back())))
        createdId.pop_back();
    EXPECT_EQ(incident.find("uuid")->asString(), createdId);
    // The last recorded call belongs to the list request just made. The page size of 10 asked of
    // the console has to arrive at the service unchanged.
    const auto listRequest = incidents.calls().back();
    EXPECT_EQ(listRequest.at("method"), "ListIncidents");
    EXPECT_NE(listRequest.at("request").find("page_size: 10"), std::string::npos) << listRequest.at("request");
    // The rule engine and the console use the server's one client of the service, over one connection.
    EXPECT_EQ(listRequest.at("peer"), calls[0].at("peer"));

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

// With the cloud incident service, the console's comments of an incident are those the service keeps.
TEST_F(IncidentRulesEndToEnd, WithTheCloudIncidentServiceTheConsolesIncidentCommentsAreTheServices)
{
    // No rule, poll or upload is needed here: the incident exists only in the service's answers,
    // which the test writes itself, and its comments are read and changed through the console.
    const incidenttest::FakeIncidentService incidents;
    std::unique_ptr<servertest::ServerProcess> server = startServer({
        "VQ_TalisoServer_Uuid=0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5",
        "VQ_KelvoDefaultIngress_Enabled=true",
        "VQ_KelvoDefaultIngress_Host=" + incidents.target(),
        "VQ_KelvoDefaultIngress_UseTls=true",
        "VQ_KelvoDefaultIngress_TlsRootCertificatesBase64=" + utils::encodeBase64(incidents.roots()),
        "VQ_KelvoIncidentManagement_Enabled=true",
        std::string("VQ_KelvoIncidentManagement_ServiceUserUuid=") + incidenttest::ServiceUser,
        std::string("VQ_KelvoIncidentManagement_ZOZServiceUserUuid=") + incidenttest::ZozUser,
        "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
    });

    // The console's comments of the incident are those the cloud service keeps, the incident named by its
    // identifier text; a comment never edited has no edit time.
    const std::string cloudId = "d0000000-0000-4000-8000-0000000000d1";
    // The same UUID as in alice's entry in the settings, so the comments the service returns are
    // her own.
    const std::string author = "11111111-2222-3333-4444-555555555555";
    // Prepares the service's answer in protobuf's text format: two comments of which only the
    // second has an edit time. 1796119200 seconds are 2026-12-01T10:00:00Z and the edit is 60
    // seconds later, which gives the 10:01:00 expected below.
    incidents.write("details.txt",
                    "incident_overview { id: \"" + cloudId + "\" tenant_id: \"" + incidenttest::Tenant +
                        "\" created_by { type: AUTHOR_TYPE_MACHINE_LEARNING } } comments { id: "
                        "\"c0000000-0000-4000-8000-000000000001\" author_id: \"" +
                        author +
                        "\" content: \"first look\" time_created { seconds: 1796119200 } } comments { id: "
                        "\"c0000000-0000-4000-8000-000000000002\" author_id: \"" +
                        author +
                        "\" content: \"edited\" time_created { seconds: 1796119200 } "
                        "time_last_edited { seconds: 1796119260 } }");
    const std::string alice = login("alice", "alice-password");
    ASSERT_FALSE(alice.empty());
    // The incident's id is sent as a JSON string, where the local incidents of the earlier test
    // are named by a number.
    const auto comments =
        console("POST", "/FRONTEND/COMMENTS", alice, R"({"objectType": 13, "objectId": ")" + cloudId + R"("})");
    ASSERT_EQ(comments.status(), 200) << comments.bytes << server->output();
    const utils::JsonValuePtr list = utils::JsonValue::parseTextShared(comments.body(), true);
    ASSERT_EQ(list->asArray().elements().size(), 2u) << comments.body();
    const utils::JsonObject& first = list->asArray().elements()[0]->asObject();
    EXPECT_EQ(first.find("commentId")->asString(), "c0000000-0000-4000-8000-000000000001");
    EXPECT_EQ(first.find("commentValue")->asString(), "first look");
    EXPECT_EQ(first.find("authorUuid")->asString(), author);
    EXPECT_EQ(first.find("creationTime")->asString(), "2026-12-01T10:00:00Z");
    // The member has to be present with a null value; were it left out, there would be no element
    // to ask.
    EXPECT_TRUE(first.find("lastEditTime")->isNull()) << comments.body();
    EXPECT_EQ(list->asArray().elements()[1]->asObject().find("lastEditTime")->asString(), "2026-12-01T10:01:00Z");

    // An identifier that names no cloud incident is refused as the caller's mistake.
    for (const char* wrong : {R"("not-an-incident")", "42", R"("")"})
    {
        SCOPED_TRACE(wrong);
        // Each value brings its own quotes or none, so 42 goes out as a JSON number, the form in
        // which a local incident is named. With the cloud service that form is refused just like
        // text that is no UUID.
        EXPECT_EQ(console("POST", "/FRONTEND/COMMENTS", alice,
                          std::string(R"({"objectType": 13, "objectId": )") + wrong + "}")
                      .status(),
                  400);
    }

    // A new comment goes to the service; one on an incident the service finds inactive is refused.
    const auto added = console("PUT", "/FRONTEND/COMMENTS/ADD", alice,
                               R"({"objectType": 13, "objectId": ")" + cloudId + R"(", "comment": "on it"})");
    EXPECT_EQ(added.status(), 200) << added.bytes;
    EXPECT_EQ(added.body(), R"({"affectedRows":1})");
    // A copy of the calls recorded up to here, so it is taken after the request whose call it
    // should contain. The comment's text must be found in the last of them.
    const auto recorded = incidents.calls();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back().at("method"), "CreateIncidentComment");
    EXPECT_NE(recorded.back().at("request").find("on it"), std::string::npos) << recorded.back().at("request");
    // A comment is changed and deleted by its UUID; the service decides whose it may be.
    const std::string named =
        R"({"objectType": 13, "objectId": ")" + cloudId + R"(", "commentId": "c0000000-0000-4000-8000-000000000002")";
    // The shared text has no closing brace: the update adds the new comment and the brace, the
    // deletion just the brace.
    EXPECT_EQ(console("PUT", "/FRONTEND/COMMENT/UPDATE", alice, named + R"(, "comment": "rewritten"})").status(), 200);
    EXPECT_EQ(console("DELETE", "/FRONTEND/COMMENT", alice, named + "}").status(), 200);
    const auto changes = incidents.calls();
    // Guards the index below, which would wrap round to a huge unsigned number if fewer than two
    // calls had been recorded. The last two must be the update and the deletion, in the order they
    // were sent.
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[changes.size() - 2].at("method"), "UpdateIncidentComment");
    EXPECT_EQ(changes.back().at("method"), "DeleteIncidentComment");
    // The comment's UUID is well formed here, so the refusal is due to the incident's identifier
    // alone.
    EXPECT_EQ(
        console("DELETE", "/FRONTEND/COMMENT", alice,
                R"({"objectType": 13, "objectId": "no-incident", "commentId": "c0000000-0000-4000-8000-000000000002"})")
            .status(),
        400);
    // Marks the incident inactive for the service. This comes last because the comment added above
    // needs it to be still active.
    incidents.write("inactive.txt", cloudId + "\n");
    EXPECT_EQ(console("PUT", "/FRONTEND/COMMENTS/ADD", alice,
                      R"({"objectType": 13, "objectId": ")" + cloudId + R"(", "comment": "late"})")
                  .status(),
              400);

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace
