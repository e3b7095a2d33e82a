// Every route that changes the groups a rule, an exclusion, a blocked executable or a module's safe flag
// applies to keeps the stored groups the caller may not manage, whatever the request says: the console's rule,
// exclusion, hash and module routes on real listeners over one MariaDB database.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "support/RealTime.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace
{

// Forty hex digits spell the 20 bytes of a SHA-1, here 0x44 each, so the same text serves both
// UNHEX in the insert and the JSON of the block request.
const std::string kBlockedSha1 = std::string(40, '4');  // module 503, blocked already

// The rules routes of the fixture and, on a listener of its own, the console's hash and module routes, over
// the same database and groups. alice holds each kind's right in All, Sales and Lab, not in Acme (30), where
// every object below is also targeted.
class TargetsTheCallerMayNotManageRoutes : public rulesroutestest::RulesAndExclusionsRoutesFixture
{
protected:
    // The steps build on each other: the rights come before the first request, and rule family 70
    // is stored before the exclusion that refers to it. The console's listener comes last, once
    // every row is in place. Checks are EXPECT because the ASSERT macros return from the function,
    // which a constructor does not allow.
    TargetsTheCallerMayNotManageRoutes()
    {
        auto& alice = world.rights.users[world.alice];
        // Acme is left out on purpose. Group 30 is therefore the one group that alice's requests
        // may neither add nor remove, while 10 and 20 are hers to change.
        const std::set<boost::uuids::uuid> managed{utils::parseUuid("00000000-0000-0000-7001-000000000001"),
                                                   utils::parseUuid(gridcaptest::kSalesUuid),
                                                   utils::parseUuid(gridcaptest::kLabUuid)};
        // All four kinds get the same groups, so one expected result fits rules, exclusions,
        // blocked hashes and safe flags alike.
        for (const taliso::AccessRight& right :
             {web::group_rights::ruleTargets(), web::group_rights::exclusionTargets(),
              web::group_rights::blockedExecutableTargets(), web::group_rights::moduleSafeFlagTargets()})
            alice.groupsOfRight[right] = managed;
        // The import cases also need these two rights. They are keyed by the right together with
        // its access type, here Write.
        alice.groupsOfRight[{web::rights::importExportRules, taliso::AccessType::Write}] = managed;
        alice.groupsOfRight[{web::rights::importExportExclusions, taliso::AccessType::Write}] = managed;

        // Rule family 70 in Lab, alice's own; module 503 blocked; module 501 marked safe.
        sql("INSERT INTO rules (id, family_id, guid, name, xml, access_group_id, creator_uuid) VALUES"
            " (70, 70, UNHEX('70707070707070707070707070707070'), 'Lab rule', '<rule/>', 20, UNHEX('" +
            hex(webtest::aliceUuid) +
            "'));"
            "INSERT INTO modules (moduleId, sha1, ciReputation) VALUES (501, UNHEX(REPEAT('11', 20)), 9), (503, "
            "UNHEX('" +
            kBlockedSha1 +
            "'), 9);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (501, 100, 1), (503, 200, 1);"
            "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (503, 1, 0, 1);"
            "UPDATE modules SET flags = flags | 1 WHERE moduleId = 503;"
            "INSERT INTO object_targets (object_type, object_id, group_id) VALUES"
            " (5, 70, 10), (5, 70, 30), (8, 503, 10), (8, 503, 30), (0, 501, 10), (0, 501, 30)");
        // The exclusion is made through its own route, so it is stored the way the server stores
        // one. It starts with Sales (10) only, a group alice manages.
        const httptest::RawReply created = send("PUT", "/FRONTEND/EXCLUSION", R"({"definition": {"name": "E",
            "simpleDefinition": {"0": {"fileNames": ["a.exe"]}}}, "ruleFamilyIds": [70], "targets": [10]})");
        EXPECT_EQ(created.status(), 200) << created.body();
        // The id is known only from the reply. It is kept as text because it goes into both SQL
        // statements and request paths.
        exclusionId = std::to_string(
            utils::JsonValue::getPath(utils::JsonValue::parseTextDefault(created.body()), "id")->asInt());
        // The query result ends each row with a newline, so this holds 32 hex digits and one more
        // character; exclusionFile() cuts it back to 32.
        exclusionGuid = sql("SELECT LOWER(HEX(guid)) FROM exclusions WHERE id = " + exclusionId);
        // Acme is added directly in the table, since alice holds no right there that would let her
        // request it.
        sql("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (6, " + exclusionId + ", 30)");

        web::FrontendConsoleServices services{access,
                                              rulesNotice,
                                              [] { return std::string("archive-pw"); },
                                              temporary.path(),
                                              nullptr,
                                              world.capability.get(),
                                              &world.configuration,
                                              nullptr};
        console = std::make_shared<web::FrontendRouteFamilies>(
            world.database.log, web::FrontendRouteFamilies::Data(world.dataSource(), world.profiles), world.registry,
            world.database.connections(), utils::defaultTimeSource(), services);
        // No port is chosen here. The listener is bound to the loopback address, and
        // sendToConsole() asks the running server which port it has.
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        consoleServer = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr,
                                                          vqtest::realTime(), "ConsoleServer");
        // The routes are registered before start(), so the first request already finds them.
        application::addFrontendConsoleRoutes(*consoleServer, *gate, console,
                                              application::FrontendRouteBindings{audit, nullptr, false, false});
        EXPECT_TRUE(consoleServer->start());
    }
    // Members are destroyed only after this body has run, so the listener stops while the console,
    // the temporary directory and the base fixture's database still exist.
    ~TargetsTheCallerMayNotManageRoutes() override { consoleServer->stop(); }

    std::string sql(const std::string& text) { return world.database.query(text); }

    // Drops the hyphens and keeps the digits in their written order, turning the 36 characters of
    // a UUID into the 32 that UNHEX makes 16 bytes of.
    static std::string hex(const std::string& uuid)
    {
        std::string result;
        for (const char c : uuid)
            if (c != '-')
                result += c;
        return result;
    }

    // A request to the console's hash and module routes.
    httptest::RawReply sendToConsole(const std::string& method, const std::string& path, const std::string& body)
    {
        // The request is always alice's. Content-Length counts the bytes of the body, which is
        // what the server needs to know where the body ends.
        const std::string request =
            fmt::format("{} {} HTTP/1.1\r\nHost: console\r\nAuthorization: Bearer {}\r\nContent-Length: {}\r\n\r\n{}",
                        method, path, webtest::userToken(webtest::aliceUuid), body.size(), body);
        return httptest::roundTrip(consoleServer->localPort(), request);
    }

    // Builds the grid selection of a single row. The extra text is placed right after the opening
    // brace, so it must be empty or end with a comma: 501 with the targets of Lab gives
    // {"targets": [20], "selection": [...]}, with 501 as the only entry of uniqueIds.
    static std::string selecting(int id, const std::string& more = "")
    {
        return R"({)" + more + R"("selection": [{"column": "id", "uniqueIds": [)" + std::to_string(id) +
               R"(], "selectAll": false}]})";
    }

    // Gives one group per line in ascending order, so groups 20 and 30 read "20\n30\n" whatever
    // order the rows were written in. An object without targets gives an empty string.
    std::string targetsOf(int objectType, const std::string& objectId)
    {
        return sql("SELECT group_id FROM object_targets WHERE object_type = " + std::to_string(objectType) +
                   " AND object_id = " + objectId + " ORDER BY 1");
    }

    // An import file of one exclusion of rule family 70 under the stored exclusion's guid, aimed at Lab.
    std::string exclusionFile() const
    {
        // The stored guid goes in without hyphens and without the newline of the query result,
        // while the rule reference has its hyphens. Only Lab is named as a target, so Acme can
        // stay only if the import keeps it.
        return "<exclusionMetadata><guid>" + exclusionGuid.substr(0, 32) +
               "</guid><rule-ref>70707070-7070-7070-7070-707070707070</rule-ref><target>" + gridcaptest::kLabUuid +
               "</target><rule><description><name>E</name><category>Exclusion</category></description>"
               "<definition><process><condition component=\"FileItem\" property=\"FileName\" condition=\"is\" "
               "value=\"b.exe\"/></process></definition></rule></exclusionMetadata>";
    }

    // This notice and the temporary directory are handed to the console's services. Declared
    // before the console and its listener, they are destroyed after them.
    frontendtest::QuietRulesNotice rulesNotice;
    vqtest::TempDir temporary{"vq-targets-kept"};
    std::shared_ptr<web::FrontendRouteFamilies> console;
    std::unique_ptr<web::AsioServer> consoleServer;
    std::string exclusionId;
    std::string exclusionGuid;
};

// The rule for each kind is the same: stored groups outside alice's rights stay, and those within
// them are replaced by the requested ones. From 10 and 30, a request for 20 gives 20 and 30; a
// request for none leaves 30.
TEST_F(TargetsTheCallerMayNotManageRoutes, EveryKindKeepsTheStoredGroupsTheCallerMayNotManage)
{
    struct Case
    {
        const char* what;
        int objectType;
        std::function<std::string()> objectId;
        // The request is a function because the table is built in full before the loop runs.
        // Sending it at once would act on the targets before the loop has reset them.
        std::function<httptest::RawReply()> request;
        const char* targetsAfter;  // Lab (20) asked for, Sales (10) dropped, Acme (30) kept
    };
    // The captures copy the three strings. The arguments are temporaries that are gone by the time
    // the loop sends the request, so capturing by reference would leave them dangling.
    const auto rules = [this](const std::string& method, const std::string& path, const std::string& body) {
        return [=, this] { return send(method, path, body); };
    };
    // Does the same for the hash and module routes, which listen on the other server.
    const auto hashes = [this](const std::string& method, const std::string& path, const std::string& body) {
        return [=, this] { return sendToConsole(method, path, body); };
    };
    const auto fixed = [](const char* id) { return [id] { return std::string(id); }; };
    const auto exclusion = [this] { return exclusionId; };
    // The trailing comma is needed because selecting() puts this text in front of another member.
    const std::string lab = R"("targets": [20], )";
    // Object types as used here are 5 for a rule family, 6 for an exclusion, 8 for a blocked hash
    // and 0 for a safe module. The unblock must stay behind the block of the same module 503,
    // because the check after the loop looks at the state it leaves.
    const Case cases[] = {
        {"rule targets", 5, fixed("70"), rules("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": [20]})"),
         "20\n30\n"},
        {"rule targets emptied", 5, fixed("70"), rules("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": []})"),
         "30\n"},
        {"rule imported again", 5, fixed("70"),
         rules("POST", "/FRONTEND/RULES/IMPORT",
               "<ruleMetadata><guid>70707070-7070-7070-7070-707070707070</guid><target>" +
                   std::string(gridcaptest::kLabUuid) +
                   "</target><rule><description><name>Lab rule</name><category>Test</category></description>"
                   "<definition><process><condition component=\"FileItem\" property=\"FileName\" condition=\"is\" "
                   "value=\"lab.exe\"/></process></definition><actions><action name=\"TriggerDetection\"/>"
                   "</actions></rule></ruleMetadata>"),
         "20\n30\n"},
        {"exclusion targets", 6, exclusion,
         [this] { return send("POST", "/FRONTEND/EXCLUSION/" + exclusionId + "/TARGETS", R"({"targets": [20]})"); },
         "20\n30\n"},
        {"exclusion edited", 6, exclusion,
         [this] {
             return send("POST", "/FRONTEND/EXCLUSION/" + exclusionId, R"({"definition": {"name": "E",
                 "simpleDefinition": {"0": {"fileNames": ["b.exe"]}}}, "ruleFamilyIds": [70], "targets": [20]})");
         },
         "20\n30\n"},
        {"exclusion imported again", 6, exclusion,
         [this] { return send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", exclusionFile()); }, "20\n30\n"},
        {"hash blocked again with a reset", 8, fixed("503"),
         hashes("PUT", "/FRONTEND/HASHES/BLOCK",
                R"({"hashes": [")" + kBlockedSha1 +
                    R"("], "shouldClean": false, "note": "", "targets": [20], "resetTargets": true})"),
         "20\n30\n"},
        {"hash unblocked", 8, fixed("503"), hashes("PUT", "/FRONTEND/HASHES/UNBLOCK", selecting(503)), "30\n"},
        {"module marked safe", 0, fixed("501"), hashes("POST", "/FRONTEND/EXECUTABLES/SAFE", selecting(501, lab)),
         "20\n30\n"},
        {"module marked unsafe", 0, fixed("501"), hashes("POST", "/FRONTEND/EXECUTABLES/UNSAFE", selecting(501)),
         "30\n"},
    };
    for (const Case& c : cases)
    {
        // Names the case in each failure, as all of them share the same checks.
        SCOPED_TRACE(c.what);
        const std::string id = c.objectId();
        // Each case starts from Sales and Acme.
        sql("DELETE FROM object_targets WHERE object_type = " + std::to_string(c.objectType) +
            " AND object_id = " + id + "; INSERT INTO object_targets (object_type, object_id, group_id) VALUES (" +
            std::to_string(c.objectType) + ", " + id + ", 10), (" + std::to_string(c.objectType) + ", " + id + ", 30)");
        const httptest::RawReply reply = c.request();
        EXPECT_EQ(reply.status(), 200) << reply.body();
        // A status of 200 is not enough: the reply must not report a failed item in its body
        // either.
        EXPECT_EQ(reply.body().find("\"success\": false"), std::string::npos) << reply.body();
        // The whole list is compared, so a lost 30, a leftover 10 and a missing 20 each fail. An
        // unchanged "10\n30\n" would show that the request did nothing.
        EXPECT_EQ(targetsOf(c.objectType, id), c.targetsAfter);
    }
    // A flag whose targets are not all the caller's stays as it was: someone else set it.
    EXPECT_EQ(sql("SELECT flags & 1 FROM modules WHERE moduleId = 503"), "1\n") << "still blocked in Acme";
}

TEST_F(TargetsTheCallerMayNotManageRoutes, StoredTargetsThatCannotBeReadStopTheChange)
{
    // Without its targets' table no route can tell what must stay: each fails and none changes anything.
    {
        sql("RENAME TABLE object_targets TO object_targets_away");
        // A shared_ptr runs its deleter even for a null pointer, so the table gets its name back
        // when this block ends, also when something in it throws. The checks below and the
        // fixture's teardown need the table in place.
        const std::shared_ptr<void> renamed(
            nullptr, [this](void*) { sql("RENAME TABLE object_targets_away TO object_targets"); });
        EXPECT_EQ(send("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": [20]})").status(), 500);
        EXPECT_EQ(send("POST", "/FRONTEND/EXCLUSION/" + exclusionId + "/TARGETS", R"({"targets": [20]})").status(),
                  500);
        EXPECT_EQ(sendToConsole("POST", "/FRONTEND/EXECUTABLES/SAFE", selecting(501, R"("targets": [20], )")).status(),
                  500);
        // This request names no targets at all, yet it must fail too, because unblocking depends
        // on which stored groups have to stay.
        EXPECT_EQ(sendToConsole("PUT", "/FRONTEND/HASHES/UNBLOCK", selecting(503)).status(), 500);
    }
    // The constructor stores only groups 10 and 30, so a row with 20 could come only from one of
    // the failed requests.
    EXPECT_EQ(sql("SELECT object_type, object_id, group_id FROM object_targets WHERE group_id = 20"), "");
    // This table was reachable all the time, so the value 1 shows that the failed unblock left no
    // half-done change behind.
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 503"), "1\n");
}

}  // namespace
