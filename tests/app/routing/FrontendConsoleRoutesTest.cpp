// The web console's routes for the user, diagnostic tasks, target lists and webhook receivers, as a client
// reaches them: over 127.0.0.1 through the login gate with the rights of each route, on a real MariaDB.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/routing/FrontendConsoleRoutes.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "db/EDbmsType.h"
#include "support/EncryptedZipReader.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeDiagnosticTasksData.h"
#include "support/FakeGroupAccessRights.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTelemetryData.h"
#include "support/FakeTreeNode.h"
#include "support/FakeWebhooksData.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "web/access/AccessChecker.h"
#include "web/access/IUserHomeGroups.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IRulesChangeNotice.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/handlers/frontend/FrontendDiagnosticRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/server/AsioServer.h"

namespace
{

// The services hand out this password. The tests expect it in the task's details and open the
// downloaded archive with it, so all three must agree.
constexpr const char* kArchivePassword = "Zq7-archive-pw";
// The group alice may see, and also her home group. The next one is in the tree as well but
// visible to nobody, so target lists may only count it.
const boost::uuids::uuid kServersUuid = utils::parseUuid("20202020-2020-4020-8020-202020202020");
const boost::uuids::uuid kHiddenUuid = utils::parseUuid("30303030-3030-4030-8030-303030303030");
// A home group that is not in the tree.
const boost::uuids::uuid kGoneUuid = utils::parseUuid("40404040-4040-4040-8040-404040404040");

// Makes the base's connection manager reachable, since the handler needs the connections besides
// the data object built on the same database.
class FrontendRoutesDatabase : public vqtest::ShippedDataAccess
{
public:
    FrontendRoutesDatabase() : vqtest::ShippedDataAccess("vq_frontend_routes") {}
    dbc::IConnectionManager& connections() const { return *vqtest::ShippedDatabase::m_connections; }
};

class FrontendRoutesProfiles : public web::IUserProfileSource
{
public:
    std::string getUserName(const jwt::Token& token) override
    {
        // The comparison is on text, so the constants for the users must be spelled as
        // toUuidString writes them. Every user other than alice is named bob.
        return utils::toUuidString(token.getUserUuid().uuid()) == webtest::aliceUuid ? "alice" : "bob";
    }
    // The fixed 2 comes back as "locale" in the reply about the user.
    std::int32_t getLanguage(const jwt::Token&) override { return 2; }
};

// alice holds every right; bob is logged in but holds none of the rights a route asks for.
class FrontendRoutesAuthorization : public web::IAuthorizationProvider
{
public:
    bool authorize(const jwt::Token::UserUuid& user, const std::string&,
                   std::span<const taliso::AccessRight> rights) override
    {
        // A route that asks for no right passes an empty list and so lets bob in. A 403 for bob
        // therefore comes either from a route with a right or from the handler's own check.
        return utils::toUuidString(user.uuid()) == webtest::aliceUuid || rights.empty();
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

class FrontendRoutesGroups : public vqtest::FakeGroupsManager
{
public:
    // A linear search through the registered nodes. It gives null when no node has the UUID, which
    // is what happens for bob's home group.
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        for (const auto& [id, node] : nodes)
            if (node->name().uuid == uuid)
                return node;
        return nullptr;
    }
};

class FrontendRoutesHomeGroups : public web::IUserHomeGroups
{
public:
    std::map<std::string, boost::uuids::uuid> homes;
    boost::uuids::uuid getHomeGroup(const jwt::Token::UserUuid& user, const taliso::AccessRight&) override
    {
        // Throws for a user without an entry, so the constructor has to give each user of the
        // tests a home.
        return homes.at(utils::toUuidString(user.uuid()));
    }
};

class FrontendRoutesNotice : public web::IRulesChangeNotice
{
public:
    // Raised on the server's thread and read on the test's thread, hence atomic.
    std::atomic<int> changes{0};
    void diagnosticTasksChanged() override { ++changes; }
};

class FrontendConsoleRoutesTest : public ::testing::Test
{
protected:
    // The given areas answer in place of the database's object.
    explicit FrontendConsoleRoutesTest(const std::function<void(web::FrontendRouteFamilies::Data&)>& give = {})
        : data(da::supplyDataInLanguage(database), profiles)
    {
        // Replaced areas must be in data before the handler is built from it below. The test for
        // an empty function is needed because calling one throws.
        if (give)
            give(data);
        // The nodes carry the ids and UUIDs that the target list test later writes into the
        // tables, so that a stored target can be matched with a node of the tree.
        groupsTree.nodes[20] = std::make_shared<vqtest::FakeTreeNode>(20, da::NodeInfo(u"Servers", kServersUuid));
        groupsTree.nodes[30] = std::make_shared<vqtest::FakeTreeNode>(30, da::NodeInfo(u"Hidden", kHiddenUuid));
        rights.users[jwt::Token::UserUuid(utils::parseUuid(webtest::aliceUuid))].visibleGroups = {kServersUuid};
        // The subscript alone creates bob's entry with nothing visible: he is a known user without
        // groups.
        rights.users[jwt::Token::UserUuid(utils::parseUuid(webtest::bobUuid))];
        homes.homes[webtest::aliceUuid] = kServersUuid;
        homes.homes[webtest::bobUuid] = kGoneUuid;

        // The handler is shared between this member and the routes registered below. Assigning a
        // new one to the member later does not change what the running server calls.
        handler = std::make_shared<web::FrontendRouteFamilies>(
            database.log, data, registry, database.connections(), utils::defaultTimeSource(),
            web::FrontendConsoleServices{access, notice, [] { return std::string(kArchivePassword); }, temporary.path(),
                                         nullptr});
        // The gate gets the addresses of the fixture's fakes and does not own them, so they have
        // to live longer than the gate. Their declaration before it provides this, as members are
        // destroyed in reverse order.
        gate =
            std::make_shared<web::RequestAuthHandler>(database.log, &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 1u; };
        // Listens on the loopback address only. No port is set here; requests ask the running
        // server for its port.
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(database.log, configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        // The routes go in before the server starts, so no request can meet a half-filled table.
        application::addFrontendConsoleRoutes(*server, *gate, handler, application::FrontendRouteBindings{audit});
        // A constructor cannot use the ASSERT macros, as they return from the function. A failed
        // start is therefore only recorded, and the requests of the test then fail too.
        EXPECT_TRUE(server->start());
    }
    // The server's thread works on the members of this class, so it has to end before any of them
    // is destroyed.
    ~FrontendConsoleRoutesTest() override { server->stop(); }

    // Writes the request by hand, so a test can send any body, even a broken one. A null user
    // leaves the Authorization header out, which is how the tests reach the gate without a login.
    httptest::RawReply send(const std::string& method, const std::string& path, const std::string& body = "",
                            const char* user = webtest::aliceUuid)
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\n", method, path);
        if (user)
            request += "Authorization: Bearer " + webtest::userToken(user) + "\r\n";
        // The length is written for every method, so a GET without a body carries Content-Length:
        // 0.
        request += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(server->localPort(), request);
    }

    FrontendRoutesDatabase database;
    FrontendRoutesProfiles profiles;
    // Built from database and profiles in the constructor's initializer list, so it must stay
    // declared after both: members are initialized in the order of declaration, not of the list.
    web::FrontendRouteFamilies::Data data;
    web::RunningRequestsRegistry registry;
    FrontendRoutesGroups groupsTree;
    vqtest::FakeGroupAccessRights rights;
    FrontendRoutesHomeGroups homes;
    // Refers to the three fakes above, so a change a test makes to rights or homes is what the
    // handlers see on the next request.
    web::HandlerAccessContext access{groupsTree, rights, homes};
    FrontendRoutesNotice notice;
    vqtest::TempDir temporary{"vq-frontend-routes"};
    std::shared_ptr<web::FrontendRouteFamilies> handler;
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);

    webtest::FakeAuthentication authentication;
    FrontendRoutesAuthorization authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> gate;
    // Declared last and so destroyed first, before the gate, the handler and the data it serves.
    std::unique_ptr<web::AsioServer> server;
};

// The console writes its replies with line breaks; the expectations are written without them.
std::string compactJson(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Only the pair is dropped; a lone carriage return or line feed stays and would show in a
        // comparison. At the last character compare looks at the one that is left, so it does not
        // read past the end.
        if (text.compare(i, 2, "\r\n") == 0)
        {
            // Steps over the carriage return; the loop's own increment steps over the line feed.
            ++i;
            continue;
        }
        out.push_back(text[i]);
        // Removes one space after a quote and a colon, so "id": 20 becomes "id":20. Requiring the
        // quote keeps a value such as "note: text" as it is.
        if (text[i] == ':' && i > 0 && text[i - 1] == '"' && i + 1 < text.size() && text[i + 1] == ' ')
            ++i;
    }
    return out;
}

TEST_F(FrontendConsoleRoutesTest, UserHomeGroupAgentCountAndAsynchronousResults)
{
    const auto user = send("GET", "/FRONTEND/USERINFO");
    ASSERT_EQ(user.status(), 200) << user.bytes;
    EXPECT_EQ(compactJson(user.body()),
              fmt::format(R"({{"username":"alice","uuid":"{}","locale":2}})", webtest::aliceUuid));
    EXPECT_EQ(send("GET", "/FRONTEND/USERINFO", "", nullptr).status(), 401);

    // Only the elements of the array, without brackets, so a case can append a third one and get a
    // right of the wrong length.
    const std::string right = R"("00000000-0000-0000-7004-000000000000", 1)";
    const auto home = send("POST", "/FRONTEND/HOMEGROUP", fmt::format(R"({{"accessRight": [{}]}})", right));
    ASSERT_EQ(home.status(), 200) << home.bytes;
    EXPECT_EQ(compactJson(home.body()),
              R"({"id":20,"uuid":"20202020-2020-4020-8020-202020202020","name":"Servers","isTreeGroup":true})");
    struct Case
    {
        const char* what;
        std::string body;
        const char* user;
        int status;
    };
    // The last case sends the same body that gave alice her group. bob's home group has a UUID
    // that no node carries, and the answer is a refusal, not an empty group.
    for (const Case& c : std::vector<Case>{
             {"three elements", fmt::format(R"({{"accessRight": [{}, 2]}})", right), webtest::aliceUuid, 400},
             {"one element", R"({"accessRight": ["00000000-0000-0000-7004-000000000000"]})", webtest::aliceUuid, 400},
             {"no member", R"({"other": 1})", webtest::aliceUuid, 400},
             {"no body", "", webtest::aliceUuid, 400},
             {"a UUID that is no UUID", R"({"accessRight": ["nope", 1]})", webtest::aliceUuid, 400},
             {"home group missing from the tree", fmt::format(R"({{"accessRight": [{}]}})", right), webtest::bobUuid,
              403},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("POST", "/FRONTEND/HOMEGROUP", c.body, c.user).status(), c.status);
    }

    // Of the two computers one is marked removed, so the count must be 1 and not 2.
    database.query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (50, 1, 'pc1', 0), (51, 1, "
                   "'pc2', 0); INSERT INTO clients (client_id, removed) VALUES (50, 0), (51, 1)");
    // No login for the agent count.
    const auto agents = send("GET", "/agents", "", nullptr);
    ASSERT_EQ(agents.status(), 200) << agents.bytes;
    EXPECT_EQ(compactJson(agents.body()), R"({"count":1})");

    // Both ids are refused as bad requests before the pool matters; only a well-formed, nonzero
    // UUID gets as far as the 503 below.
    EXPECT_EQ(send("GET", "/FRONTEND/ASYNCTASK/00000000-0000-0000-0000-000000000000").status(), 400);
    EXPECT_EQ(send("GET", "/FRONTEND/ASYNCTASK/not-a-uuid").status(), 400);
    // This server runs without the pool of long requests.
    EXPECT_EQ(send("GET", "/FRONTEND/ASYNCTASK/5e5e5e5e-0000-4000-8000-000000000001").status(), 503);
}

TEST_F(FrontendConsoleRoutesTest, DiagnosticTaskFromCreationToTheArchiveAndDeletion)
{
    // Both rules belong to family 10, and the exclusion is tied to the family, not to a rule. That
    // is why the archive for rule 11 contains exclusion 7 as well.
    database.query("INSERT INTO rules (id, family_id, xml) VALUES (10, 10, '<rule v=\"1\"/>'), (11, 10, '<rule "
                   "v=\"2\"/>'); INSERT INTO exclusions (id, name, xml) VALUES (7, 'x', '<exclusion/>');"
                   "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (7, 10)");

    // 4294967295 is the largest unsigned 32-bit number and would be -1 as a signed one; it has to
    // be refused like the -1 written out. 999 is a fine number but names no rule.
    for (const char* body : {R"({"ruleId": 0})", R"({"ruleId": -1})", R"({"ruleId": 4294967295})", R"({"ruleId": 999})",
                             R"({"rule": 11})", "", "{not json"})
    {
        SCOPED_TRACE(body);
        EXPECT_EQ(send("POST", "/FRONTEND/DIAGNOSTICINFO", body).status(), 400);
    }
    // The query gives its result as text with a line feed after each row, hence "0\n". None of the
    // refused requests may have left a row.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM diagnostic_tasks"), "0\n");
    EXPECT_EQ(send("POST", "/FRONTEND/DIAGNOSTICINFO", R"({"ruleId": 11})", webtest::bobUuid).status(), 403);

    ASSERT_EQ(send("POST", "/FRONTEND/DIAGNOSTICINFO", R"({"ruleId": 11})").status(), 200);
    // A refused request sends no notice: the count stays at 1 through the second attempt below and
    // ends at 3, for creating, disabling and deleting.
    EXPECT_EQ(notice.changes.load(), 1);
    EXPECT_EQ(send("POST", "/FRONTEND/DIAGNOSTICINFO", R"({"ruleId": 11})").status(), 400) << "the rule has one";
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM diagnostic_tasks"), "1\n");
    const std::string id = database.query("SELECT id FROM diagnostic_tasks");
    // Cuts the line feed off the id, so it can be put into paths and further statements.
    const std::string task = id.substr(0, id.find('\n'));

    // Rule 10 is of the same family as rule 11 but has no task of its own. A task belongs to the
    // single rule, and the reply is 204 without a body.
    const auto none = send("GET", "/FRONTEND/RULE/10/DIAGNOSTICINFOTASK");
    EXPECT_EQ(none.status(), 204);
    EXPECT_EQ(compactJson(none.body()), "");
    // Two rows, so that the reported number of detections can be told from a plain yes or no.
    database.query("INSERT INTO diagnostic_task_detections (task_id, detection_time) VALUES (" + task +
                   ", UTC_TIMESTAMP()), (" + task + ", UTC_TIMESTAMP())");
    const auto active = send("GET", "/FRONTEND/RULE/11/DIAGNOSTICINFOTASK");
    ASSERT_EQ(active.status(), 200) << active.bytes;
    EXPECT_EQ(compactJson(active.body()),
              fmt::format(R"({{"taskId":{},"isActive":true,"numberOfStoredDetections":2}})", task));
    EXPECT_EQ(send("GET", "/FRONTEND/RULE/11/DIAGNOSTICINFOTASK", "", webtest::bobUuid).status(), 403);

    const auto details = send("GET", "/FRONTEND/DIAGNOSTICTASKDETAILS/" + task);
    ASSERT_EQ(details.status(), 200) << details.bytes;
    // Rebuilds the UUID's text from the 16 stored bytes: pieces of 4, 2, 2, 2 and 6 bytes become
    // 8, 4, 4, 4 and 12 hexadecimal digits, joined by dashes and in lower case as the reply writes
    // them.
    const std::string analysis = database.query("SELECT LOWER(CONCAT_WS('-', HEX(SUBSTR(analysis_uuid, 1, 4)), "
                                                "HEX(SUBSTR(analysis_uuid, 5, 2)), HEX(SUBSTR(analysis_uuid, 7, 2)), "
                                                "HEX(SUBSTR(analysis_uuid, 9, 2)), HEX(SUBSTR(analysis_uuid, 11)))) "
                                                "FROM diagnostic_tasks");
    // 32 digits and 4 dashes make 36 characters; the line feed of the query falls away.
    const std::string analysisText = analysis.substr(0, 36);
    EXPECT_EQ(compactJson(details.body()),
              fmt::format(R"({{"analysisUuid":"{}","archivePassword":"{}"}})", analysisText, kArchivePassword));
    // An id that does not fit into 32 bits is a bad request, while one that fits but names no task
    // is a failure of the lookup, so the two statuses differ.
    EXPECT_EQ(send("GET", "/FRONTEND/DIAGNOSTICTASKDETAILS/99999999999").status(), 400) << "past 32 bits";
    EXPECT_EQ(send("GET", "/FRONTEND/DIAGNOSTICTASKDETAILS/424242").status(), 500) << "no such task";

    // Without a stored report there is no archive, and nothing stays behind.
    EXPECT_EQ(send("GET", "/FRONTEND/DIAGNOSTICINFOZIP/" + task).status(), 500);
    database.query("INSERT INTO diagnostic_task_reports (task_id, body) VALUES (" + task + ", 'what was seen')");
    const auto zip = send("GET", "/FRONTEND/DIAGNOSTICINFOZIP/" + task);
    // The body is binary and may be long, so a failure prints just its beginning.
    ASSERT_EQ(zip.status(), 200) << zip.bytes.substr(0, 300);
    EXPECT_EQ(zip.header("Content-Type"), "application/zip");
    const std::string archiveName = "Diagnostic_Report_" + analysisText + ".zip";
    EXPECT_EQ(zip.header("Content-Disposition"), "attachment; filename=\"" + archiveName + "\"");
    const std::filesystem::path downloaded = temporary.path() / "downloaded.zip";
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete when the reader opens it.
    std::ofstream(downloaded, std::ios::binary) << zip.body();
    // The rule text is that of rule 11, the one the task was made for, not the first of its
    // family. The file name of an exclusion ends with the exclusion's id, here 7.
    EXPECT_EQ(vqtest::readEncryptedZip(downloaded, kArchivePassword),
              fmt::format("Diagnostic_Report_Body_{0}.txt=what was seen\nRule_Body_{0}.txt=<rule v=\"2\"/>\n"
                          "Exclusion_Body_{0}_7.txt=<exclusion/>\n",
                          analysisText));
    // Another password opens nothing (one in 256 passes the cipher's one-byte check and then fails the entry's
    // decompression or checksum).
    const std::string wrong = vqtest::readEncryptedZip(downloaded, "wrong");
    // The reader does not throw on a failure but returns the error output as its text, so the
    // failure is found by searching for it.
    EXPECT_NE(wrong.find("Traceback"), std::string::npos) << wrong;
    EXPECT_EQ(wrong.find("what was seen"), std::string::npos) << wrong;
    // Each download's folder is gone once the archive has been sent.
    ASSERT_TRUE(std::filesystem::is_directory(temporary.path() / "VQ"));
    // Only the owner may enter the folder, as reports lie in it while an archive is built. The
    // mask leaves out bits other than the nine access bits and the set-id and sticky bits.
    EXPECT_EQ((std::filesystem::status(temporary.path() / "VQ").permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
    // Covers the failed request before the report was stored as well as the successful download.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path() / "VQ"));
    EXPECT_EQ(send("GET", "/FRONTEND/DIAGNOSTICINFOZIP/" + task, "", webtest::bobUuid).status(), 403);

    ASSERT_EQ(send("POST", "/FRONTEND/DISABLEDIAGNOSTICTASK/" + task).status(), 200);
    // Disabling only stops the task: it still belongs to the rule and keeps its two detections.
    // Deleting it, below, is what removes the rows.
    EXPECT_EQ(compactJson(send("GET", "/FRONTEND/RULE/11/DIAGNOSTICINFOTASK").body()),
              fmt::format(R"({{"taskId":{},"isActive":false,"numberOfStoredDetections":2}})", task));
    ASSERT_EQ(send("POST", "/FRONTEND/DELETEDIAGNOSTICTASK/" + task).status(), 200);
    EXPECT_EQ(notice.changes.load(), 3);
    EXPECT_EQ(send("GET", "/FRONTEND/RULE/11/DIAGNOSTICINFOTASK").status(), 204);
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM diagnostic_tasks"), "0\n");
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM diagnostic_task_detections"), "0\n");
}

TEST_F(FrontendConsoleRoutesTest, TheArchiveOfAnUnusablePasswordFailsWithoutLeavingFiles)
{
    // The server's routes still hold the handler of the constructor, so this one is reached by a
    // direct call and not by a request. The password of 128 characters is one the archive cannot
    // be made with.
    handler = std::make_shared<web::FrontendRouteFamilies>(
        database.log, data, registry, database.connections(), utils::defaultTimeSource(),
        web::FrontendConsoleServices{access, notice, [] { return std::string(128, 'p'); }, temporary.path(), nullptr});
    // The rows are written straight into the tables, which gives the task a fixed id. Its report
    // is there, so the failure comes from the archive step and not from missing data.
    database.query("INSERT INTO rules (id, family_id, xml) VALUES (12, 12, '<r/>');"
                   "INSERT INTO diagnostic_tasks (id, analysis_uuid, rule_id, created, last_update) VALUES "
                   "(5, NULL, 12, UTC_TIMESTAMP(), UTC_TIMESTAMP());"
                   "INSERT INTO diagnostic_task_reports (task_id, body) VALUES (5, 'r')");
    EXPECT_FALSE(handler->diagnostic().createDiagnosticReportArchive(5));
    EXPECT_TRUE(database.log.contains("Failed creating report. Failed creating archive"));
    // The failure must be logged without the password that caused it.
    EXPECT_FALSE(database.log.contains(std::string(128, 'p')));
    // is_empty throws for a path that does not exist, so this also shows that the work folder was
    // created and then emptied.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path() / "VQ"));
}

TEST_F(FrontendConsoleRoutesTest, TargetListsHideWhatTheUserMayNotSee)
{
    const std::string sha1 = "00112233445566778899AABBCCDDEEFF00112233";
    // The expected replies show how the types are used: the rows of type 8 answer the request by
    // hash and the row of type 0 the request by module. Group 30 is in both, and alice may not see
    // it.
    database.query("INSERT INTO modules (moduleId, sha1, sha256) VALUES (42, UNHEX('" + sha1 +
                   "'), NULL);"
                   "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES (20, 1, 'Servers', "
                   "UNHEX('20202020202040208020202020202020'), 1), (30, 1, 'Hidden', "
                   "UNHEX('30303030303040308030303030303030'), 1);"
                   "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 42, 20), (8, 42, 30),"
                   "(0, 42, 30)");

    // The body is put together from raw strings around the hash and reads {"hash": "0011..."}.
    const auto blocked = send("POST", "/FRONTEND/HASH/TARGETS", R"({"hash": ")" + sha1 + R"("})");
    ASSERT_EQ(blocked.status(), 200) << blocked.bytes;
    // Type 8 has targets 20 and 30. The visible one is written in full; of the other the reply
    // gives nothing but its share in inaccessibleCount.
    EXPECT_EQ(compactJson(blocked.body()),
              R"({"targets":[{"id":20,"parentId":1,"uuid":"20202020-2020-4020-8020-202020202020","name":"Servers",)"
              R"("fqdn":"","isTreeGroup":true,"status":0}],"inaccessibleCount":1})");
    // bob sees no group at all.
    EXPECT_EQ(
        compactJson(send("POST", "/FRONTEND/HASH/TARGETS", R"({"hash": ")" + sha1 + R"("})", webtest::bobUuid).body()),
        R"({"targets":[],"inaccessibleCount":2})");
    // The only target of type 0 is the hidden group, so the list is empty while the count still
    // says that one exists.
    EXPECT_EQ(compactJson(send("GET", "/FRONTEND/MODULE/42/SAFE_TARGETS").body()),
              R"({"targets":[],"inaccessibleCount":1})");
    // A module id without any target is a normal empty answer, whereas an unknown hash gives 404
    // below. The route also takes POST and GET alike.
    EXPECT_EQ(compactJson(send("POST", "/FRONTEND/MODULE/43/SAFE_TARGETS").body()),
              R"({"targets":[],"inaccessibleCount":0})");

    struct Case
    {
        const char* what;
        std::string body;
        int status;
    };
    // Forty letters z have the length of a SHA-1 but are not hexadecimal, so 400. Sixty-four
    // letters a form a valid SHA-256 that no module has, so the request gets as far as the lookup
    // and ends in 404.
    for (const Case& c : std::vector<Case>{
             {"no hash in the text", R"({"hash": "abc"})", 400},
             {"not hexadecimal", R"({"hash": ")" + std::string(40, 'z') + R"("})", 400},
             {"no member", R"({"sha1": "x"})", 400},
             {"a number", R"({"hash": 5})", 400},
             {"empty body", "", 400},
             {"a module the server never saw", R"({"hash": ")" + std::string(64, 'a') + R"("})", 404},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("POST", "/FRONTEND/HASH/TARGETS", c.body).status(), c.status);
    }
    // Twenty nines are more than an unsigned 64-bit number can hold, which ends at
    // 18446744073709551615. The id must be refused and not wrapped into another module's.
    EXPECT_EQ(send("GET", "/FRONTEND/MODULE/99999999999999999999/SAFE_TARGETS").status(), 400);
}

TEST_F(FrontendConsoleRoutesTest, WebhookReceiversNeedTheSettingsRightAndNeverShowTheirSecret)
{
    const std::string receiver =
        R"({"address": "hooks.example/in", "port": 8443, "statusAddress": "hooks.example/hello", "statusPort": 8444})";
    EXPECT_EQ(send("PUT", "/FRONTEND/WEBHOOK", receiver, webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/WEBHOOKS", "", webtest::bobUuid).status(), 403);
    ASSERT_EQ(send("PUT", "/FRONTEND/WEBHOOK", receiver).status(), 200);
    // The request says nothing about enabling; a new receiver starts enabled.
    EXPECT_EQ(database.query("SELECT address, port, status_address, status_port, enabled FROM webhooks"),
              "hooks.example/in\t8443\thooks.example/hello\t8444\t1\n");

    // Numbers must be JSON numbers and texts JSON strings, without conversion: the port "8443" is
    // refused. Port 0 fails too, and the last body has both an empty address and a port above
    // 65535.
    for (const char* body : {"", "{", R"({"address": "a", "port": "8443", "statusAddress": "b", "statusPort": 1})",
                             R"({"address": "a", "port": 1, "statusAddress": "b"})",
                             R"({"address": 1, "port": 1, "statusAddress": "b", "statusPort": 1})",
                             R"({"address": "a", "port": 0, "statusAddress": "b", "statusPort": 1})",
                             R"({"address": "", "port": 1, "statusAddress": "b", "statusPort": 70000})"})
    {
        SCOPED_TRACE(body);
        EXPECT_EQ(send("PUT", "/FRONTEND/WEBHOOK", body).status(), 400);
    }
    EXPECT_TRUE(database.log.contains("Add webhook"));

    // Gives the stored receiver a secret, as otherwise the null in the list would prove nothing.
    database.query("UPDATE webhooks SET webhook_id = 'top-secret-hook-id'");
    const auto list = send("GET", "/FRONTEND/WEBHOOKS");
    ASSERT_EQ(list.status(), 200) << list.bytes;
    EXPECT_NE(compactJson(list.body()).find(R"("secret":null)"), std::string::npos) << list.body();
    EXPECT_EQ(list.body().find("top-secret"), std::string::npos);
    EXPECT_FALSE(database.log.contains("top-secret"));

    // Takes the first digit as the whole id, which holds while the ids in this fresh table stay
    // below 10.
    const std::string id = database.query("SELECT id FROM webhooks").substr(0, 1);
    EXPECT_EQ(send("GET", "/FRONTEND/WEBHOOK/" + id + "/DISABLE", "", webtest::bobUuid).status(), 403);
    ASSERT_EQ(send("GET", "/FRONTEND/WEBHOOK/" + id + "/DISABLE").status(), 200);
    EXPECT_EQ(database.query("SELECT enabled FROM webhooks"), "0\n");
    EXPECT_EQ(send("GET", "/FRONTEND/WEBHOOK/" + id + "/ENABLE", "", webtest::bobUuid).status(), 403);
    ASSERT_EQ(send("GET", "/FRONTEND/WEBHOOK/" + id + "/ENABLE").status(), 200);
    EXPECT_EQ(database.query("SELECT enabled FROM webhooks"), "1\n");
    EXPECT_EQ(send("GET", "/FRONTEND/WEBHOOK/99999999999/ENABLE").status(), 400);

    database.query("DELETE FROM webhooks");
    // With no receiver left the reply is an empty array, not null and not an empty body.
    EXPECT_EQ(compactJson(send("GET", "/FRONTEND/WEBHOOKS").body()), "[]");
}

}  // namespace

namespace
{

// The areas whose answers the database of the tests cannot give: another database kind, refused calls.
struct FrontendConsoleFakeAreas
{
    std::shared_ptr<vqtest::FakeDatabaseServerData> databaseServer = std::make_shared<vqtest::FakeDatabaseServerData>();
    std::shared_ptr<vqtest::FakeWebhooksData> webhooks = std::make_shared<vqtest::FakeWebhooksData>();
    std::shared_ptr<vqtest::FakeTelemetryData> telemetry = std::make_shared<vqtest::FakeTelemetryData>();
    std::shared_ptr<vqtest::FakeDiagnosticTasksData> tasks = std::make_shared<vqtest::FakeDiagnosticTasksData>();

    // Each fake is registered under its interface and stays shared with this struct, so a test can
    // script it and read its calls while the handler uses the same object.
    void giveTo(web::FrontendRouteFamilies::Data& data) const
    {
        data.give<da::IDatabaseServerData>(databaseServer)
            .give<da::IWebhooksData>(webhooks)
            .give<da::ITelemetryData>(telemetry)
            .give<da::IDiagnosticTasksData>(tasks);
    }
};

// The order of the bases matters. The fakes are created first, because the fixture's constructor
// already calls the function that hands them over; with the bases swapped, giveTo would read
// pointers that are not yet constructed.
class FrontendConsoleRoutesOverFakes : protected FrontendConsoleFakeAreas, public FrontendConsoleRoutesTest
{
protected:
    FrontendConsoleRoutesOverFakes()
        : FrontendConsoleRoutesTest([this](web::FrontendRouteFamilies::Data& data) { giveTo(data); })
    {
    }
};

TEST_F(FrontendConsoleRoutesOverFakes, AnswersOnlyTheDatabaseCanGiveDecideTheReplies)
{
    // Webhooks are stored only in MySQL: another database refuses them before anything is written.
    databaseServer->script.answer("getDbmsType", dbc::EDbmsType_MicrosoftSQL);
    const std::string receiver =
        R"({"address": "hooks.example/in", "port": 8443, "statusAddress": "hooks.example/hello", "statusPort": 8444})";
    // The body is one that the other tests get accepted, so the 405 can only come from the kind of
    // database.
    EXPECT_EQ(send("PUT", "/FRONTEND/WEBHOOK", receiver).status(), 405);
    // The refusal has to come before the write, and the untouched fake proves it.
    EXPECT_EQ(webhooks->script.count("insertWebhookReceivers"), 0u);
    EXPECT_TRUE(database.log.contains("Adding webhooks can only be done when using MySQL database"));

    // A count the database refuses is a failed request, not a count of nothing.
    telemetry->script.refuse("getClientsCount");
    EXPECT_EQ(send("GET", "/agents", "", nullptr).status(), 500);
    EXPECT_TRUE(database.log.contains("Cannot handle request to calculate number of active agents!"));

    // A task that could not be unlinked from its rule keeps its data.
    tasks->script.refuse("removeDiagnosticTaskFromRule");
    EXPECT_EQ(send("POST", "/FRONTEND/DELETEDIAGNOSTICTASK/5").status(), 500);
    // The list shows the order of a deletion: disable the task, unlink it from its rule, then
    // remove its data. As the second step fails, no call of the third may appear.
    EXPECT_EQ(tasks->script.calls(),
              (std::vector<std::string>{"disableDiagnosticTask", "removeDiagnosticTaskFromRule"}));
}

TEST_F(FrontendConsoleRoutesOverFakes, AWebhookCallTheDatabaseRefusesFailsTheRequest)
{
    // The calls report a failure only by throwing: the reply must not be a success or an empty list.
    const std::string receiver =
        R"({"address": "hooks.example/in", "port": 8443, "statusAddress": "hooks.example/hello", "statusPort": 8444})";
    struct Case
    {
        const char* operation;
        const char* method;
        const char* path;
        std::string body;
    };
    // Each row names the data call a route depends on, spelled as the fake records it, together
    // with a request that leads to it.
    for (const Case& c : std::vector<Case>{{"getAllWebhookReceivers", "GET", "/FRONTEND/WEBHOOKS", ""},
                                           {"setWebhookEnabled", "GET", "/FRONTEND/WEBHOOK/5/DISABLE", ""},
                                           {"insertWebhookReceivers", "PUT", "/FRONTEND/WEBHOOK", receiver}})
    {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(send(c.method, c.path, c.body).status(), 200) << "answered while the database takes the call";
        // The same request is sent before and after this line, so the change from 200 to 500 is
        // due to the refused call alone. A refusal stays in force but does not disturb later rows,
        // as they use other calls.
        webhooks->script.refuse(c.operation);
        EXPECT_EQ(send(c.method, c.path, c.body).status(), 500);
        // One call was taken and one refused. A count of 1 would mean that the second request
        // failed before it reached the database.
        EXPECT_EQ(webhooks->script.count(c.operation), 2u);
    }
}

}  // namespace
