// The public routes of rules, exclusions, computers and response actions on a real listener, behind the login
// gate, with the console's rule and remediation handlers over the test world's MariaDB database and groups.
// The remediations reach the real agents' control channel, so an agent's status poll shows a kill.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/remediations/RemediationsManager.h"
#include "app/application/ConsoleRemediationTasks.h"
#include "app/routing/PublicApiRoutes.h"
#include "app/routing/RemediationRunner.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"
#include "tests/cloud/incidents/FakeIncidentService.h"
#include "tests/support/RealTime.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicApiHandlerServices.h"

namespace public_rule_routes_test
{

// What the engine's targets cache was last told, per rule family and per exclusion.
class RecordingTargets : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override { return true; }
    // An id that nothing was told about yields an empty list, because operator[] adds the missing
    // entry. A wrong or forgotten notification therefore shows up as a failed comparison in the
    // test, not as an exception.
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t family) override
    {
        std::lock_guard lock(mutex);
        return rules[family];
    }
    std::vector<std::int32_t> getExclusionTargets(std::int32_t id) override
    {
        std::lock_guard lock(mutex);
        return exclusions[id];
    }
    // The UUID lookups are fixed to empty lists; the tests here check targets by their integer
    // group ids, for example 10 and 20.
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t) override { return {}; }
    // No UUID is looked up: whatever integer ids the caller passes as the fallback come back
    // unchanged.
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>&,
                                          const std::vector<std::int32_t>& fallback) override
    {
        return fallback;
    }
    // The new list replaces the last one, so the getter shows the latest state and not a history.
    // After targets 10 and 20 and then an edit to group 1, it gives just 1.
    void setRuleFamilyTargets(std::int32_t family, const std::vector<std::int32_t>& targets) override
    {
        std::lock_guard lock(mutex);
        rules[family] = targets;
    }
    void setExclusionTargets(std::int32_t id, const std::vector<std::int32_t>& targets) override
    {
        std::lock_guard lock(mutex);
        exclusions[id] = targets;
    }

    // Guards both maps. The setters can run on one of the listener's two threads while the test's
    // own thread reads through the getters, so code that touches the maps directly has to take it
    // too.
    std::mutex mutex;
    std::map<std::int32_t, std::vector<std::int32_t>> rules;
    std::map<std::int32_t, std::vector<std::int32_t>> exclusions;
};

// Builds a rule without any computer condition, which is why a version 1 edit with this text falls
// back to the caller's home group. Both arguments go into the XML unescaped, and the fixture's
// constructor also pastes the result into an SQL literal, so they must hold no markup characters
// and no single quotes.
std::string processRule(const std::string& name, const std::string& fileName)
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name>"
                       "<category>Test</category><severity>60</severity></description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{}\"/>"
                       "</process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>",
                       name, fileName);
}

// Writes the text as a complete JSON string value, with its surrounding quotation marks and
// escapes. The request bodies therefore put it straight after "body": and add no quotes of their
// own; the double quotes of the rule's XML would otherwise end the string early.
std::string jsonText(const std::string& text)
{
    return utils::JsonValue::writeShared(utils::JsonValue::makeString(text));
}

// Carries no name: an exclusion's name travels in its own JSON field beside this text.
const char* kExclusionBody =
    "<rule><definition><process><condition component=\"FileItem\" property=\"FileName\" condition=\"is\" "
    "value=\"backup.exe\"/></process></definition></rule>";

// Requests go from call() over a socket to publicServer, then through publicApi to the console
// handlers. A kill continues through the frontend handler, runner and manager to channel, and
// comes out on the connection that poll() returned. The test thread has to run drain() to move the
// channel's queued work along.
class PublicApiRuleRoutes : public rulesroutestest::RulesAndExclusionsRoutesFixture
{
protected:
    PublicApiRuleRoutes()
    {
        // The four rights below are granted in the groups alice can already see, so her requests
        // pass the checks made per group as well as those on the right itself. bob gets nothing
        // here; the tests use him for refusals.
        auto& alice = world.rights.users[world.alice];
        for (const taliso::AccessRight& right :
             {taliso::AccessRight{web::rights::createManageExclusion, taliso::AccessType::Write},
              taliso::AccessRight{web::rights::groupsAndComputers, taliso::AccessType::Read},
              taliso::AccessRight{web::rights::groupsAndComputers, taliso::AccessType::Use},
              taliso::AccessRight{web::consoleRightId(0x7022, 0x8), taliso::AccessType::Use}})
            alice.groupsOfRight[right] = alice.visibleGroups;
        // Rule 70 belongs to access group 20 (Lab) and rule 71 to group 10 (Sales), which bob
        // cannot see. Row id and family id are equal, so queries by either find the same rule, and
        // the repeated-digit GUIDs let a test write the UUID by hand. No object_targets rows are
        // added; a test that needs one inserts it.
        world.database.query(
            "INSERT INTO rules (id, family_id, guid, name, xml, access_group_id, creator_uuid, status, valid) VALUES"
            " (70, 70, UNHEX('70707070707070707070707070707070'), 'Lab rule', '" +
            processRule("Lab rule", "lab.exe") +
            "', 20, UNHEX('11111111222233334444555555555555'), 0, 1),"
            " (71, 71, UNHEX('71717171717171717171717171717171'), 'Sales rule', '" +
            processRule("Sales rule", "sales.exe") + "', 10, UNHEX('11111111222233334444555555555555'), 0, 1)");

        // The channel looks machines up in this fake, so poll("pc-lab") acts for computer 200, the
        // id that the process rows and the computer routes use too.
        machines.add(200, "pc-lab");
        // The manager is built without a control channel. This link is what lets a kill accepted
        // over HTTP reach an agent that waits on the channel.
        manager.setControlHandler(&channel);
        drain();
        web::FrontendConsoleServices services{access,
                                              notice,
                                              [] { return std::string("archive-pw"); },
                                              temporary.path(),
                                              nullptr,
                                              world.capability.get(),
                                              &world.configuration,
                                              nullptr};
        // Has to be set before the handler below is built, as the services are handed over in its
        // constructor.
        services.remediations = &runner;
        // Built once and kept in the fixture: a later bindPublicRoutes makes a new public handler
        // and listener but passes this same console handler on.
        frontend = std::make_shared<web::FrontendRouteFamilies>(
            world.database.log, web::FrontendRouteFamilies::Data(world.dataSource(), world.profiles), world.registry,
            world.database.connections(), utils::defaultTimeSource(), services);
        // Comes last because the public handler takes frontend, which must exist by now. Without
        // an incident client the server keeps the incidents itself, and the kill by cloud identity
        // answers 501.
        bindPublicRoutes(nullptr);
    }

    // The order matters: requests enter through the listener, so it is stopped before the manager
    // loses its channel. The manager is then detached while both objects still exist, as members
    // are destroyed after this body.
    ~PublicApiRuleRoutes() override
    {
        publicServer->stop();
        manager.setControlHandler(nullptr);
    }

    // The public handler, with the given client of the cloud incident service (none: the incidents are kept
    // here), bound on a new listener in place of the last one.
    void bindPublicRoutes(std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidentApi)
    {
        // The first call, from the constructor, finds no listener yet. On a later call the old one
        // is stopped before publicApi and publicServer are replaced; call() asks for the port at
        // each request, so the tests follow the new listener without further steps.
        if (publicServer)
            publicServer->stop();
        // The values are positional and several are pointers, so their order has to match the
        // structure's. frontend is the handler built by this fixture, while handler comes from the
        // base fixture.
        web::PublicApiHandlerServices publicServices{
            world.database.log,
            world.configuration,
            vqtest::realTime(),
            web::PublicApiHandlerServices::Data(world.dataSource(), world.profiles),
            access,
            frontend,
            handler,
            nullptr};
        publicServices.publicAddress = api_helper::ServerPublicAddress{true, 8443, "edr.example"};
        // Points the handler at the recorder, so a test can ask which targets the engine's cache
        // would now hold.
        publicServices.ruleTargets = &targets;
        publicServices.agents = &agents;
        // The parameter is empty after this move and must not be used further down.
        publicServices.incidentApi = std::move(incidentApi);
        publicApi = std::make_shared<web::PublicApiHandler>(publicServices);

        web::ListenerConfiguration configuration;
        // With two threads a request can be handled while the test thread reads shared state,
        // hence the lock in RecordingTargets and the load() on the change counter.
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        // No port is set in the configuration; the tests read the real one from localPort().
        // Assigning the new listener also destroys the one stopped above.
        publicServer = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr, vqtest::realTime(),
                                                         "ConsoleServer");
        // The third value is the one the other fixture passes as edrDataMigrated. The fourth, the
        // slow-request reporter, is left out, which leaves these routes untimed.
        const application::PublicApiRouteBindings bindings{audit, nullptr, false};
        // The routes are registered before start(), so the first request already finds them. The
        // kill, isolation and integration routes under MACHINES, COMPUTERS and KELVOPROCESS come
        // with these three calls as well.
        application::registerPublicApiRuleRoutes(*publicServer, *gate, publicApi, bindings);
        application::registerPublicApiExclusionRoutes(*publicServer, *gate, publicApi, bindings);
        application::registerPublicApiComputerRoutes(*publicServer, *gate, publicApi, bindings);
        EXPECT_TRUE(publicServer->start());
    }

    // Sends one request as alice unless another user is named; a null user leaves out the
    // Authorization header, which the gate answers with 401. The path goes onto the request line
    // as it stands, so blanks and quotation marks must already be percent-encoded by the caller.
    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& body = "",
                            const char* user = webtest::aliceUuid)
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\n", method, path);
        if (user)
            request += "Authorization: Bearer " + webtest::userToken(user) + "\r\n";
        // The body is passed as an argument and not as part of the format text, so the braces of a
        // JSON body are not taken for placeholders. An empty body still sends Content-Length: 0.
        request += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(publicServer->localPort(), request);
    }

    // The result is plain text with a tab between columns and a line feed after each row: two
    // group ids read "10\n20\n". The expectations compare this text exactly, so a missing or extra
    // row fails them.
    std::string query(const std::string& sql) { return world.database.query(sql); }

    // What the server logged, for the message of a failed expectation.
    std::string logText() const
    {
        std::string text;
        for (const auto& [level, line] : world.database.log.lines())
            text += line + "\n";
        return text;
    }

    // Makes no check that the reply is an object, unlike the helper of the same name in the other
    // fixture. Tests that look further into a reply mostly assert its status first, so that a
    // refusal prints its body.
    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        return utils::JsonValue::parseTextDefault(reply.body());
    }

    // The "code" of an API error reply.
    static std::int64_t code(const httptest::RawReply& reply)
    {
        // findPath is used because a reply may have no code; that case becomes -1, which no
        // expected code equals. The getPath results elsewhere are dereferenced without such a
        // test.
        const utils::JsonValuePtr value = utils::JsonValue::findPath(json(reply), "code");
        return value ? value->asInt() : -1;
    }

    // Runs on the test's own thread whatever is ready on io, without waiting for more, so the
    // agent's side advances at points the test chooses. restart() is needed because a poll that
    // runs out of work leaves the io_context stopped, and the next poll would then return at once
    // and run nothing.
    void drain()
    {
        io.restart();
        io.poll();
    }

    // Plays the agent of the named machine asking for its status, by calling the channel directly
    // and not over HTTP. The returned connection stays unanswered while there is nothing to do; a
    // later kill is written to it. Call it before the kill, and keep the pointer to look at the
    // reply.
    std::shared_ptr<agentstest::FakeConnection> poll(const std::string& machine)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<agentstest::FakeConnection>();
        // The view below is made from this string's pointer and length, so the text is a named
        // local that lives until the drain has finished.
        const std::string body = "{}";
        channel.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    frontendtest::QuietRulesNotice notice;
    vqtest::TempDir temporary{"vq-public-rules"};
    RecordingTargets targets;
    agentstest::FakeMachines machines;
    // Members are constructed in the order they are declared, and the order here is needed: the
    // channel uses io, machines and channelTime, the manager uses consoleTasks, and the runner
    // uses the manager. Moving one below its user would hand out an object that does not exist
    // yet.
    boost::asio::io_context io;
    utils::SystemTimeSource channelTime;
    control_channel::ControlHandler channel{io, world.database.log, nullptr, &machines, nullptr, nullptr, channelTime};
    application::ConsoleRemediationTasks consoleTasks{nullptr};
    remediations::RemediationsManager manager{
        remediationstest::servicesOf(world.database.log, world.database, world.tree, &consoleTasks, nullptr)};
    application::RemediationRunner runner{manager};
    std::shared_ptr<web::FrontendRouteFamilies> frontend;
    std::shared_ptr<web::PublicApiHandler> publicApi;
    // Declared last, so it is destroyed first, before the handlers and services its routes lead
    // to.
    std::unique_ptr<web::AsioServer> publicServer;
};

// Follows one rule through its whole life. The id in the public replies is the family id, so the
// same number serves for the paths, for object_targets and for the targets cache.
TEST_F(PublicApiRuleRoutes, ARuleIsCreatedWithItsTargetsReadEditedSwitchedAndDeleted)
{
    // Names one target by UUID (Lab, group 20) and the other by id (group 10). The reply must
    // merge both kinds into one list, {10, 20}, and give the UUIDs in the same order, Sales before
    // Lab.
    const std::string body = R"({"body": )" + jsonText(processRule("Public rule", "public.exe")) +
                             R"(, "targetUuids": [")" + gridcaptest::kLabUuid + R"("], "targetIds": [10]})";
    const httptest::RawReply created = call("POST", "/API/V2/RULES", body);
    ASSERT_EQ(created.status(), 201) << created.body();
    const utils::JsonValuePtr rule = utils::JsonValue::getPath(json(created), "RULE");
    const std::int64_t family = rule->asObject().find("id")->asInt();
    // The address points to version 1 although the rule was created through version 2.
    EXPECT_EQ(created.header("Location").value_or(""), fmt::format("https://edr.example:8443/api/v1/rules/{}", family));
    EXPECT_EQ(rule->asObject().find("name")->asString(), "Public rule");
    EXPECT_EQ(rule->asObject().find("targetIds")->asIntVector(), (std::vector<int>{10, 20}));
    EXPECT_EQ(rule->asObject().find("targetUuids")->asStringVector(),
              (std::vector<std::string>{gridcaptest::kSalesUuid, gridcaptest::kLabUuid}));
    // The requested targets replace the console's default: no home group is left beside them.
    const std::string f = std::to_string(family);
    // Rows of object type 5 hold the targets of rules, keyed by family id; the exclusion tests use
    // type 6. ORDER BY makes the text comparison independent of the storage order.
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = " + f + " ORDER BY 1"),
              "10\n20\n");
    EXPECT_EQ(targets.getRuleFamilyTargets(static_cast<std::int32_t>(family)), (std::vector<std::int32_t>{10, 20}));
    // Kept to compare with the count after the edit. Just a minimum and a growth are checked, so
    // the test does not depend on how many notifications one change causes.
    const int toldBefore = agents.changes.load();
    EXPECT_GE(toldBefore, 1);

    // By UUID it is the same rule.
    const std::string uuid = rule->asObject().find("uuid")->asString();
    // $idType=uuid changes how the path segment is read. The two replies are compared as whole
    // bodies, so neither form of address may add or drop a field.
    const httptest::RawReply byUuid = call("GET", "/API/V1/RULES/" + uuid + "?$idType=uuid");
    ASSERT_EQ(byUuid.status(), 200) << byUuid.body();
    EXPECT_EQ(byUuid.body(), call("GET", "/API/V1/RULES/" + f).body());

    // A version 1 edit without computer conditions applies the rule to the caller's home group (the root),
    // and the engine's cache hears of it.
    const httptest::RawReply edited = call("PUT", "/API/V1/RULES/" + f, processRule("Edited rule", "edited.exe"));
    ASSERT_EQ(edited.status(), 200) << edited.body();
    EXPECT_EQ(utils::JsonValue::getPath(json(edited), "RULE.name")->asString(), "Edited rule");
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = " + f), "1\n");
    EXPECT_EQ(targets.getRuleFamilyTargets(static_cast<std::int32_t>(family)), (std::vector<std::int32_t>{1}));
    EXPECT_GT(agents.changes.load(), toldBefore);

    // The switch takes the text "0" as well as the number 1, and both answer 204. The text "true"
    // is refused, as the table of RulePathsAndBodiesAreChecked shows.
    EXPECT_EQ(call("PATCH", "/API/V1/RULES/" + f, R"({"enabled": "0"})").status(), 204);
    EXPECT_FALSE(utils::JsonValue::getPath(json(call("GET", "/API/V1/RULES/" + f)), "RULE.enabled")->asBool());
    EXPECT_EQ(call("PATCH", "/API/V1/RULES/" + f, R"({"enabled": 1})").status(), 204);
    EXPECT_TRUE(utils::JsonValue::getPath(json(call("GET", "/API/V1/RULES/" + f)), "RULE.enabled")->asBool());

    const httptest::RawReply deleted = call("DELETE", "/API/V1/RULES/" + f);
    EXPECT_EQ(deleted.status(), 204);
    EXPECT_TRUE(deleted.body().empty()) << deleted.body();
    const httptest::RawReply gone = call("GET", "/API/V1/RULES/" + f);
    // A deleted rule answers like one that was never there: 404 with code 13, the same as id 4711
    // in the table of refused paths.
    EXPECT_EQ(gone.status(), 404);
    EXPECT_EQ(code(gone), 13);
}

TEST_F(PublicApiRuleRoutes, RulesOfOlderFormsAreConvertedBeforeTheyAreStored)
{
    // A script's rule still names its computers' group in a condition and uses the isset keyword: the group
    // becomes the target, and the stored text has neither.
    const std::string older =
        "<rule><description><name>Older rule</name><category>Test</category><severity>60</severity></description>"
        "<definition><process><operator type=\"AND\">"
        "<condition component=\"Halcyra\" property=\"ComputerGroup\" condition=\"is\" value=\"Lab\"/>"
        "<condition component=\"ProcessInfo\" property=\"CommandLine\" condition=\"isset\" value=\"\"/>"
        "</operator></process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>";
    // Version 1 takes the bare XML as the body, where version 2 wraps it in JSON and can list
    // targets beside it. The group named in the condition is therefore the sole source of the
    // target: the name Lab becomes group 20.
    const httptest::RawReply created = call("POST", "/API/V1/RULES", older);
    ASSERT_EQ(created.status(), 201) << created.body();
    const std::int64_t family = utils::JsonValue::getPath(json(created), "RULE.id")->asInt();
    const std::string f = std::to_string(family);
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = " + f), "20\n");
    // A family can have several rows, so the one with the highest id is read as the current text.
    const std::string stored = query("SELECT xml FROM rules WHERE family_id = " + f + " ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(stored.find("Halcyra"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("\"isset\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("isnotempty"), std::string::npos) << stored;

    // Conditions that cannot become targets refuse the rule before anything is stored: a group the rule
    // must not be in, and a keyword the conversion does not know.
    const std::string rules = query("SELECT COUNT(*) FROM rules");
    for (const char* condition : {R"(condition="notcontains" value="Lab")", R"(condition="sounds" value="Lab")"})
    {
        // Each round starts from a fresh copy of the older rule and swaps just the group
        // condition. If that text were no longer found, replace() would throw for the bad
        // position, so the test cannot go on with an unchanged, acceptable rule.
        std::string refused = older;
        refused.replace(refused.find(R"(condition="is" value="Lab")"),
                        std::string(R"(condition="is" value="Lab")").size(), condition);
        const httptest::RawReply reply = call("POST", "/API/V1/RULES", refused);
        EXPECT_EQ(reply.status(), 400) << condition << ": " << reply.body();
        EXPECT_EQ(code(reply), 21) << condition << ": " << reply.body();
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), rules);
}

TEST_F(PublicApiRuleRoutes, RefusedTargetsLeaveNoRuleAndNoChangedTargets)
{
    // Kept as text and compared after each refusal: the same number of rows means that no refused
    // rule was stored halfway.
    const std::string rules = query("SELECT COUNT(*) FROM rules");
    // Group 999 does not exist: refused before anything is stored.
    const httptest::RawReply refused = call(
        "POST", "/API/V2/RULES", R"({"body": )" + jsonText(processRule("Bad", "bad.exe")) + R"(, "targetIds": [999]})");
    EXPECT_EQ(refused.status(), 400) << refused.body();
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), rules);

    // Two unknown UUIDs cannot be converted at all.
    EXPECT_EQ(call("POST", "/API/V2/RULES",
                   R"({"body": "<rule/>", "targetUuids": ["a1000000-0000-0000-0000-0000000000f1",)"
                   R"( "a1000000-0000-0000-0000-0000000000f2"]})")
                  .status(),
              400);
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), rules);

    // An edit to a group that does not exist changes neither the text nor the targets.
    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 70, 20)");
    // The row inserted just above gives rule 70 a target that a half-done edit could lose. Group
    // 999 must be refused before either the text or the targets are touched.
    EXPECT_EQ(call("PUT", "/API/V2/RULES/70",
                   R"({"body": )" + jsonText(processRule("Changed", "changed.exe")) + R"(, "targetIds": [999]})")
                  .status(),
              400);
    // Reads the newest row of the family, so a stored edit would show here as Changed even if the
    // old row were still present.
    EXPECT_EQ(query("SELECT name FROM rules WHERE family_id = 70 ORDER BY id DESC LIMIT 1"), "Lab rule\n");
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = 70"), "20\n");
}

TEST_F(PublicApiRuleRoutes, RulePathsAndBodiesAreChecked)
{
    struct Case
    {
        const char* method;
        std::string path;
        std::string body;
        int status;
        std::int64_t code;
    };
    // The status alone does not tell these refusals apart, so the code is checked too. An unknown
    // $idType gives 5, a segment that is no number gives 4, and a malformed UUID gives 9, while a
    // well-formed but unknown one is 404 with 13. Code 14 is for a version 2 body that is no JSON;
    // the broken XML sent to version 1 gives 21.
    const std::vector<Case> cases{
        {"GET", "/API/V1/RULES/70?$idType=sha1", "", 400, 5},
        {"GET", "/API/V1/RULES/abc", "", 400, 4},
        {"GET", "/API/V1/RULES/not-a-uuid?$idType=uuid", "", 400, 9},
        {"GET", "/API/V1/RULES/7a7a7a7a-7a7a-7a7a-7a7a-7a7a7a7a7a7a?$idType=uuid", "", 404, 13},
        {"GET", "/API/V1/RULES/4711", "", 404, 13},
        {"PATCH", "/API/V1/RULES/70", "{}", 400, 3},
        {"PATCH", "/API/V1/RULES/70", R"({"enabled": "true"})", 400, 9},
        {"POST", "/API/V2/RULES", "not json", 400, 14},
        {"POST", "/API/V1/RULES", "<rule><name>broken", 400, 21},
    };
    // The checks are EXPECT and not ASSERT, so one wrong row does not hide those after it; method
    // and path in the message tell which row failed.
    for (const Case& c : cases)
    {
        const httptest::RawReply reply = call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.path << ": " << reply.body();
        EXPECT_EQ(code(reply), c.code) << c.method << " " << c.path << ": " << reply.body();
    }
    // bob cannot see Sales: its rule is hidden from him.
    EXPECT_EQ(call("GET", "/API/V1/RULES/71", "", webtest::bobUuid).status(), 403);
}

TEST_F(PublicApiRuleRoutes, TheRuleListCountsOnlyWhenAsked)
{
    const httptest::RawReply plain = call("GET", "/API/V1/RULES");
    ASSERT_EQ(plain.status(), 200) << plain.body() << logText();
    const utils::JsonValuePtr list = json(plain);
    EXPECT_FALSE(list->asObject().find("count"));
    // The reference points into the document held by list, which therefore has to stay alive while
    // entries is used.
    const auto& entries = list->asObject().find("value")->asArray().elements();
    // An ASSERT, because the lines below index the first entry. The two rules are those the
    // constructor inserts.
    ASSERT_EQ(entries.size(), 2u) << plain.body();
    EXPECT_TRUE(entries[0]->asObject().find("id"));
    EXPECT_TRUE(entries[0]->asObject().find("uuid"));
    EXPECT_FALSE(entries[0]->asObject().find("ruleFamilyId"));

    // The filter decodes to name eq "Lab rule". A raw blank would end the path on the request
    // line, hence the encoding. The count is that of the filtered rules, 1 of the 2.
    const httptest::RawReply counted = call("GET", "/API/V1/RULES?$count=1&$filter=name%20eq%20%22Lab%20rule%22");
    ASSERT_EQ(counted.status(), 200) << counted.body();
    EXPECT_EQ(utils::JsonValue::getPath(json(counted), "count")->asInt(), 1) << counted.body();
}

TEST_F(PublicApiRuleRoutes, AnExclusionIsCreatedReadEditedAndDeleted)
{
    // The blanks around Backup are on purpose: the reply must have the name trimmed. One rule is
    // given by id and the other by UUID, and the reply merges them into ruleIds {70, 71}.
    const std::string body = R"({"body": )" + jsonText(kExclusionBody) +
                             R"(, "autoResolve": false, "name": " Backup ", "note": "nightly", "ruleIds": [70],)"
                             R"( "ruleUuids": ["71717171-7171-7171-7171-717171717171"], "targetIds": [20]})";
    const httptest::RawReply created = call("POST", "/API/V2/EXCLUSIONS", body);
    ASSERT_EQ(created.status(), 201) << created.body();
    const utils::JsonValuePtr exclusion = utils::JsonValue::getPath(json(created), "EXCLUSION");
    const std::int64_t id = exclusion->asObject().find("id")->asInt();
    const std::string i = std::to_string(id);
    EXPECT_EQ(created.header("Location").value_or(""), "https://edr.example:8443/api/v1/exclusions/" + i);
    EXPECT_EQ(exclusion->asObject().find("name")->asString(), "Backup");
    EXPECT_EQ(exclusion->asObject().find("note")->asString(), "nightly");
    EXPECT_EQ(exclusion->asObject().find("ruleIds")->asIntVector(), (std::vector<int>{70, 71}));
    EXPECT_EQ(exclusion->asObject().find("targetIds")->asIntVector(), (std::vector<int>{20}));
    // The creator is left out of a normal reply; the request with $select=* further down does
    // return it.
    EXPECT_FALSE(exclusion->asObject().find("creatorUuid"));
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 AND object_id = " + i), "20\n");

    // The same name again, even with other blanks, is refused; a name of 257 code units is too long.
    const httptest::RawReply duplicate = call("POST", "/API/V2/EXCLUSIONS", body);
    EXPECT_EQ(duplicate.status(), 400);
    EXPECT_EQ(code(duplicate), 23);
    // One character above the limit of 256. Apart from the name the body has what an exclusion
    // needs, so the refusal can be put down to the length.
    const std::string longName = R"({"body": "<definition/>", "autoResolve": false, "ruleIds": [70], "name": ")" +
                                 std::string(257, 'n') + R"("})";
    const httptest::RawReply tooLong = call("POST", "/API/V2/EXCLUSIONS", longName);
    EXPECT_EQ(tooLong.status(), 400);
    EXPECT_EQ(code(tooLong), 19);
    EXPECT_NE(tooLong.body().find("Max size of 'name' is 256"), std::string::npos) << tooLong.body();

    const httptest::RawReply selected = call("GET", "/API/V1/EXCLUSIONS/" + i + "?$select=*");
    ASSERT_EQ(selected.status(), 200) << selected.body();
    EXPECT_EQ(utils::JsonValue::getPath(json(selected), "EXCLUSION.creatorUuid")->asString(), webtest::aliceUuid);

    // A version 2 edit may keep its own name; it moves the exclusion to Sales.
    const httptest::RawReply edited = call("PUT", "/API/V2/EXCLUSIONS/" + i,
                                           R"({"body": )" + jsonText(kExclusionBody) +
                                               R"(, "autoResolve": false, "name": "Backup", "ruleIds": [70],)"
                                               R"( "targetIds": [10]})");
    ASSERT_EQ(edited.status(), 200) << edited.body();
    // The row for group 20 is gone: an edit replaces the targets and does not add to them. The
    // rule list is replaced in the same way, from {70, 71} to {70}.
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 AND object_id = " + i), "10\n");
    EXPECT_EQ(utils::JsonValue::getPath(json(edited), "EXCLUSION.ruleIds")->asIntVector(), (std::vector<int>{70}));

    const httptest::RawReply list = call("GET", "/API/V1/EXCLUSIONS?$count=1");
    ASSERT_EQ(list.status(), 200) << list.body();
    // Still one exclusion, so neither the duplicate nor the overlong name left a row behind.
    EXPECT_EQ(utils::JsonValue::getPath(json(list), "count")->asInt(), 1) << list.body();
    // at(0) throws on an empty list, so a missing entry ends the test with an error and not with a
    // read past the end.
    const utils::JsonValuePtr entry = utils::JsonValue::getPath(json(list), "value")->asArray().elements().at(0);
    // The edit gave no note: it has none now.
    EXPECT_EQ(entry->asObject().find("note")->asString(), "") << list.body();
    EXPECT_TRUE(entry->asObject().find("uuid")) << list.body();

    const httptest::RawReply enabled = call("GET", "/API/V1/EXCLUSIONS/RULE/70");
    ASSERT_EQ(enabled.status(), 200);
    // Version 1 answers with a bare array of ids. Version 3, below, returns objects under "value",
    // which is how a disabled exclusion can be listed and still be told apart.
    EXPECT_EQ(enabled.body(), "[" + i + "]");
    // Disabled, it is left out of the version 1 list but not of the version 3 one.
    query("UPDATE exclusions SET enabled = 0 WHERE id = " + i);
    EXPECT_EQ(call("GET", "/API/V1/EXCLUSIONS/RULE/70").body(), "[]");
    const httptest::RawReply all = call("GET", "/API/V3/EXCLUSIONS/RULE/70");
    ASSERT_EQ(all.status(), 200) << all.body();
    const utils::JsonValuePtr listed = utils::JsonValue::getPath(json(all), "value")->asArray().elements().at(0);
    EXPECT_EQ(listed->asObject().find("id")->asInt(), id);
    EXPECT_FALSE(listed->asObject().find("enabled")->asBool());
    // Rule 71 was dropped from the exclusion by the edit above, so its list is empty even though
    // version 3 includes disabled ones.
    EXPECT_TRUE(call("GET", "/API/V3/EXCLUSIONS/RULE/71").body().find(R"("value":[])") != std::string::npos);

    // Unlike the deletion of a rule, which answers 204 without a body, this one answers 200 and
    // reports how many rows it removed.
    const httptest::RawReply deleted = call("DELETE", "/API/V1/EXCLUSIONS/" + i);
    ASSERT_EQ(deleted.status(), 200) << deleted.body();
    EXPECT_EQ(utils::JsonValue::getPath(json(deleted), "affectedRows")->asInt(), 1);
    EXPECT_EQ(call("GET", "/API/V1/EXCLUSIONS/" + i).status(), 404);
}

TEST_F(PublicApiRuleRoutes, AVersionOneExclusionStartsEnabledInTheCallersHomeGroup)
{
    const httptest::RawReply created =
        call("POST", "/API/V1/EXCLUSIONS",
             R"({"body": )" + jsonText(kExclusionBody) +
                 R"(, "autoResolve": false, "name": "First", "enabled": false, "ruleIds": [70]})");
    ASSERT_EQ(created.status(), 201) << created.body();
    // Version 1 gives no Location for a new exclusion, whereas version 2 does.
    EXPECT_TRUE(created.header("Location").value_or("").empty());
    const utils::JsonValuePtr exclusion = utils::JsonValue::getPath(json(created), "EXCLUSION");
    // The request said "enabled": false; version 1 does not follow it, and the exclusion starts
    // enabled.
    EXPECT_TRUE(exclusion->asObject().find("enabled")->asBool());
    const std::string i = std::to_string(exclusion->asObject().find("id")->asInt());
    // alice's home group is the root; exactly one row of it.
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 AND object_id = " + i), "1\n");

    const httptest::RawReply noRules =
        call("POST", "/API/V1/EXCLUSIONS", R"({"body": "<definition/>", "autoResolve": false, "name": "None"})");
    EXPECT_EQ(noRules.status(), 400);
    // Leaving the rules out altogether gives 20, while naming a rule that does not exist gives 22.
    // A client can thus tell an incomplete request from a wrong reference.
    EXPECT_EQ(code(noRules), 20);
    const httptest::RawReply unknownRule =
        call("POST", "/API/V1/EXCLUSIONS",
             R"({"body": "<definition/>", "autoResolve": false, "name": "X", "ruleIds": [4711]})");
    EXPECT_EQ(unknownRule.status(), 400);
    EXPECT_EQ(code(unknownRule), 22);
    // A malformed UUID gives code 10 for exclusions but 9 for rules; the two families do not share
    // this number.
    EXPECT_EQ(code(call("GET", "/API/V1/EXCLUSIONS/zz-9?$idType=uuid")), 10);
}

TEST_F(PublicApiRuleRoutes, ComputersAreReadWithinTheCallersGroups)
{
    const httptest::RawReply byId = call("GET", "/API/V1/COMPUTERS/200");
    ASSERT_EQ(byId.status(), 200) << byId.body();
    // Reading by UUID must give exactly the reply of reading by id, so whole bodies are compared.
    EXPECT_EQ(byId.body(),
              call("GET", std::string("/API/V1/COMPUTERS/") + gridcaptest::kLabPcUuid + "?$idType=uuid").body());
    EXPECT_EQ(utils::JsonValue::getPath(json(byId), "name")->asString(), "pc-lab");
    EXPECT_EQ(utils::JsonValue::getPath(json(byId), "uuid")->asString(), gridcaptest::kLabPcUuid);

    // pc-sales is outside bob's groups; a computer that does not exist is not found.
    EXPECT_EQ(call("GET", "/API/V1/COMPUTERS/100", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(call("GET", "/API/V1/COMPUTERS/200", "", webtest::bobUuid).status(), 200);
    EXPECT_EQ(call("GET", "/API/V1/COMPUTERS/4711").status(), 404);
    EXPECT_EQ(code(call("GET", "/API/V1/COMPUTERS/x?$idType=sha256")), 5);

    const httptest::RawReply counted = call("GET", "/API/V1/COMPUTERS?$count=1");
    ASSERT_EQ(counted.status(), 200) << counted.body();
    EXPECT_EQ(utils::JsonValue::getPath(json(counted), "count")->asInt(), 2) << counted.body();
    // The list is under "computers" here, where rules and exclusions use "value".
    EXPECT_EQ(utils::JsonValue::getPath(json(counted), "computers")->asArray().elements().size(), 2u);
    EXPECT_FALSE(json(call("GET", "/API/V1/COMPUTERS"))->asObject().find("count"));
}

TEST_F(PublicApiRuleRoutes, AKillReachesTheWaitingAgentAndOnlyANumberNamesTheProcess)
{
    // The process has two numbers: the path of the kill route takes processId 9300, while the
    // agent must be told the systemPid, 300. The row belongs to client 200, pc-lab, so that the
    // kill goes to the agent polling below.
    query("INSERT INTO modules (moduleId, sha1) VALUES (601, UNHEX('" + std::string(40, '7') +
          "'));"
          "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
          " fileId, dirId, mountPoint, parentId) VALUES (300, 601, 200, NOW(), 0, 0, CURDATE(), 9300, 0, 0, 0, NULL)");
    const auto waiting = poll("pc-lab");
    // Must hold before the kill; if the poll had been answered already, a reply seen later would
    // prove nothing.
    ASSERT_FALSE(waiting->isReplied());

    const httptest::RawReply killed = call("POST", "/API/V1/MACHINES/9300/KILL");
    EXPECT_LT(killed.status(), 300) << killed.body();
    // Runs what the kill has queued on io. Without it the agent's connection could still be
    // unanswered when it is checked below.
    drain();
    ASSERT_TRUE(waiting->isReplied());
    EXPECT_NE(waiting->body().find("killProcess"), std::string::npos) << waiting->body();
    EXPECT_NE(waiting->body().find("\"pid\":300"), std::string::npos) << waiting->body();

    // The segment must be a number from end to end. "9300-1" begins with the id of a real process
    // and must not kill it, and the last value is too large for 64 bits, so it must be refused and
    // not wrapped or cut off.
    for (const char* segment : {"abc", "9300-1", "99999999999999999999"})
    {
        const httptest::RawReply refused = call("POST", std::string("/API/V1/MACHINES/") + segment + "/KILL");
        EXPECT_EQ(refused.status(), 400) << segment;
        EXPECT_EQ(code(refused), 5) << segment;
    }
    // Processes have no cloud identities while this server keeps the incidents itself, whatever the body.
    for (const std::string& body : {R"({"process_id": "11111111-2222-3333-4444-555555555555", "device_id": ")" +
                                        std::string(gridcaptest::kLabPcUuid) + R"("})",
                                    std::string("{nope"), std::string()})
        EXPECT_EQ(call("POST", "/API/V1/KELVOPROCESS/KILL", body).status(), 501) << body;
}

TEST_F(PublicApiRuleRoutes, AUserWithoutRightsIsRefusedEveryWrite)
{
    struct Case
    {
        const char* method;
        const char* path;
    };
    // Taken before the requests and compared at the end, so a write that happened in spite of a
    // 403 would still be noticed.
    const std::string rules = query("SELECT COUNT(*) FROM rules");
    const std::string exclusions = query("SELECT COUNT(*) FROM exclusions");
    const std::string state = query("SELECT enabled, status FROM rules WHERE id = 70");
    // Some paths name things that are not there, such as exclusion 1 or process 9300, and still
    // expect 403 and not 404: the right is checked before the object is looked up. The shared body
    // would be a valid one for the PATCH route.
    for (const Case& c : std::vector<Case>{{"POST", "/API/V1/RULES"},
                                           {"POST", "/API/V2/RULES"},
                                           {"PUT", "/API/V1/RULES/70"},
                                           {"PUT", "/API/V2/RULES/70"},
                                           {"PATCH", "/API/V1/RULES/70"},
                                           {"DELETE", "/API/V1/RULES/70"},
                                           {"POST", "/API/V1/EXCLUSIONS"},
                                           {"POST", "/API/V2/EXCLUSIONS"},
                                           {"PUT", "/API/V1/EXCLUSIONS/1"},
                                           {"PUT", "/API/V2/EXCLUSIONS/1"},
                                           {"DELETE", "/API/V1/EXCLUSIONS/1"},
                                           {"POST", "/API/V1/MACHINES/200/ISOLATE"},
                                           {"POST", "/API/V1/COMPUTERS/200/INTEGRATE"},
                                           {"POST", "/API/V1/MACHINES/9300/KILL"},
                                           {"POST", "/API/V1/KELVOPROCESS/KILL"}})
        EXPECT_EQ(call(c.method, c.path, R"({"enabled": true})", webtest::bobUuid).status(), 403)
            << c.method << " " << c.path;
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), rules);
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions"), exclusions);
    EXPECT_EQ(query("SELECT enabled, status FROM rules WHERE id = 70"), state);
}

// The kill of a process named by the cloud incident service's identities, with that service in use: a
// client of a fake service in Python over TLS. Process 9300 on pc-lab and 9100 on pc-sales carry identities
// of their own; bob holds the kill right, but only in Lab.
class PublicApiCloudProcessKill : public PublicApiRuleRoutes
{
protected:
    // Written by hand into the processes rows, so the tests know each process's identity in
    // advance.
    static constexpr const char* kLabProcessUuid = "000093f0-0000-4000-8000-000000009300";
    static constexpr const char* kSalesProcessUuid = "000091f0-0000-4000-8000-000000009100";

    PublicApiCloudProcessKill()
    {
        // bob passes the route's gate; the kill itself checks his right on the process's computer.
        authorization.withoutRights.clear();
        // bob's visible groups include Lab but not Sales, so the same right lets him act on pc-lab
        // and not on pc-sales.
        auto& bob = world.rights.users[world.bob];
        bob.groupsOfRight[{web::consoleRightId(0x7022, 0x8), taliso::AccessType::Use}] = bob.visibleGroups;
        // The UUIDs are stored as 16 raw bytes, hence the removal of the dashes before UNHEX. Each
        // process sits on its own computer: 9300 on client 200 and 9100 on client 100.
        // action_history is emptied last, so that a test finds there just the rows it causes
        // itself.
        query("INSERT INTO modules (moduleId, sha1) VALUES (601, UNHEX('" + std::string(40, '7') +
              "'));"
              "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
              " fileId, dirId, mountPoint, parentId, processUuid) VALUES"
              " (300, 601, 200, NOW(), 0, 0, CURDATE(), 9300, 0, 0, 0, NULL, UNHEX(REPLACE('" +
              std::string(kLabProcessUuid) +
              "', '-', ''))),"
              " (100, 601, 100, NOW(), 0, 0, CURDATE(), 9100, 0, 0, 0, NULL, UNHEX(REPLACE('" +
              kSalesProcessUuid +
              "', '-', '')));"
              "DELETE FROM action_history");
        // The base constructor has already bound a listener without an incident client; this puts
        // another in its place. The client member keeps ownership of its api object, so the shared
        // pointer gets a deleter that does nothing; the default one would delete the object a
        // second time.
        bindPublicRoutes(
            std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>(client.api.get(), [](const auto*) {}));
    }

    static std::string killBody(const std::string& process, const std::string& device)
    {
        return R"({"process_id": ")" + process + R"(", "device_id": ")" + device + R"("})";
    }

    // Declared before client, which is built on it and so must also be destroyed first.
    incidenttest::FakeIncidentService fake;
    incidenttest::Client client{fake, incidenttest::EnabledSection};
};

TEST_F(PublicApiCloudProcessKill, TheNamedProcessIsKilledOnItsAgentAndOnlyThat)
{
    // One poll is held open through the whole test: it must stay silent during the refusals and be
    // answered by the one accepted kill at the end.
    const auto waiting = poll("pc-lab");
    ASSERT_FALSE(waiting->isReplied());
    const std::string lab = gridcaptest::kLabPcUuid;
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    struct Refusal
    {
        std::string body;
        int status;
        std::int64_t code;  // -1: the stock reply, without a code
    };
    // The reply depends on how far a body gets. Text that does not parse gives code 14 and an
    // identity that is no UUID gives 10; fields that are missing, nil or of the wrong type, and
    // pairs that match no process, get the stock reply. So 9300 as a number has no code, but
    // "9300" as text has code 10.
    for (const Refusal& refusal : std::vector<Refusal>{
             {"", 400, -1},
             {"{nope", 400, 14},
             {"[]", 400, -1},
             {R"({"device_id": ")" + lab + R"("})", 400, -1},
             // A known process without its computer is no request to kill it.
             {R"({"process_id": ")" + std::string(kLabProcessUuid) + R"("})", 400, -1},
             {killBody(kLabProcessUuid, nil), 400, -1},
             {killBody(nil, lab), 400, -1},
             {R"({"process_id": 9300, "device_id": ")" + lab + R"("})", 400, -1},
             {killBody("9300", lab), 400, 10},
             {killBody(kLabProcessUuid, "pc-lab"), 400, 10},
             // Well formed, but no process of this server: an unknown UUID, or the process on another computer.
             {killBody("000093f0-0000-4000-8000-000000000001", lab), 400, -1},
             {killBody(kLabProcessUuid, gridcaptest::kSalesPcUuid), 400, -1},
         })
    {
        const httptest::RawReply refused = call("POST", "/API/V1/KELVOPROCESS/KILL", refusal.body);
        EXPECT_EQ(refused.status(), refusal.status) << refusal.body << ": " << refused.body();
        // For the stock reply the word "code" must be missing from the body altogether; a code
        // with an unexpected value would not pass as none.
        if (refusal.code >= 0)
            EXPECT_EQ(code(refused), refusal.code) << refusal.body << ": " << refused.body();
        else
            EXPECT_EQ(refused.body().find("\"code\""), std::string::npos) << refusal.body << ": " << refused.body();
    }
    EXPECT_NE(logText().find("KELVO post request: process with uuid '000093f0-0000-4000-8000-000000000001' was not "
                             "found"),
              std::string::npos)
        << logText();
    // bob may kill in Lab, not on the Sales computer; without the right at all, not even reach the route.
    EXPECT_EQ(call("POST", "/API/V1/KELVOPROCESS/KILL", killBody(kSalesProcessUuid, gridcaptest::kSalesPcUuid),
                   webtest::bobUuid)
                  .status(),
              403);
    // With a null user the request carries no token, so it stops at the login gate with 401
    // although the identities are correct.
    EXPECT_EQ(call("POST", "/API/V1/KELVOPROCESS/KILL", killBody(kLabProcessUuid, lab), nullptr).status(), 401);
    // Needed for the check below to mean something: a kill queued by mistake would reach the
    // connection just now, when io runs.
    drain();
    EXPECT_FALSE(waiting->isReplied()) << waiting->body();
    // Each refusal the route answered itself is on record: a failure, and bob's as forbidden for that process.
    std::multiset<std::tuple<std::int64_t, std::int32_t, std::int32_t, std::int32_t>> records;
    // A multiset, because several refusals leave identical records and their number is what is
    // checked.
    for (const ah::ActionHistoryRecord& record : auditStore.records())
        records.emplace(record.objectId, record.objectType, record.operation, record.status);
    // Object id 0 means that the refusal is recorded without a process. bob's record below carries
    // 9100 instead: his process was found first, and then his right on its computer was checked.
    EXPECT_EQ(records.count({0, 4, 50, 2}), 7u);
    EXPECT_EQ(records.count({9100, 4, 50, 1}), 1u);

    const httptest::RawReply killed = call("POST", "/API/V1/KELVOPROCESS/KILL", killBody(kLabProcessUuid, lab));
    EXPECT_EQ(killed.status(), 204) << killed.body();
    drain();
    ASSERT_TRUE(waiting->isReplied());
    EXPECT_NE(waiting->body().find("killProcess"), std::string::npos) << waiting->body();
    EXPECT_NE(waiting->body().find("\"pid\":300"), std::string::npos) << waiting->body();
    // The accepted kill is the single row of the table, so the refusals read from auditStore above
    // are not in it. The row names the process by its id 9300, not by the pid 300 that the agent
    // was sent.
    EXPECT_EQ(query("SELECT object_id, object_type, operation, status FROM action_history"), "9300\t4\t50\t0\n");
    // The service itself is not asked: the identities are resolved here.
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace public_rule_routes_test
