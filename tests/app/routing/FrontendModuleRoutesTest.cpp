// The executables lists, module details and origins, where a module was seen and run, safe marking and the
// hashes of selected modules, as the console calls them over the real listener and database.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/IModuleSafetyNotice.h"

namespace
{

// Seeds a small database, sends console requests over the test listener, and checks the status,
// parsed members or exact text of the replies. Requests run as alice unless bob's UUID is passed,
// so the same seeded rows show what each user may see. Tests that mark modules first call
// grantMarkingOutsideAcme(), then read the tables back through rows() to see what was really
// stored. The last fixture swaps in a handler with a recorder, to count the notices that marking
// sends.
constexpr const char* kSha1 = "00112233445566778899AABBCCDDEEFF00112233";
constexpr const char* kSha256 = "A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0";

// Module 1 runs on pc-sales (Sales), module 2 (SHA-256 only) on pc-lab (Lab), the library 3 is seen on both
// and loaded by pc-lab's process. The executables' object type keeps the safe flag's targets.
class FrontendModuleRoutesTest : public frontendtest::FrontendRoutesFixture
{
protected:
    // The ids are fixed because the tests name them directly. Process ids start at 10000000001,
    // above the 32-bit limit of 4294967295, so an id cut to 32 bits would miss its row. Module 3
    // has no row in processes, just one in loaded_modules, which is what sets the library case
    // apart.
    void SetUp() override
    {
        world.database.query(
            std::string("INSERT INTO modules (moduleId, sha1, sha256, module_type_flags) VALUES (1, UNHEX('") + kSha1 +
            "'), NULL, 0), (2, NULL, UNHEX('" + kSha256 +
            "'), NULL), (3, UNHEX('FFEEDDCCBBAA99887766554433221100FFEEDDCC'), NULL, 4);"
            "INSERT INTO module_paths (pathId, moduleId, mdId, mfId, mountPoint) VALUES (1, 1, 0, 0, 0);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (1, 100, 1), (2, 200, 1), (3, 100, 1), "
            "(3, 200, 1);"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, "
            "UNHEX(SHA2('x', 256)), 'x.exe');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
            "processId) VALUES (10, 1, 100, '2026-12-01', 0, 1, '2026-12-01', 10000000001), (11, 2, 200, "
            "'2026-12-01', 0, 1, '2026-12-01', 10000000002);"
            "INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES (10000000002, 3, 0, 0, "
            "0);"
            "INSERT INTO processes_scripts (processId, url) VALUES (10000000001, 'http://x'), (10000000002, "
            "'http://y');");
    }

    // alice may mark modules safe in Sales and Lab, not in Acme.
    void grantMarkingOutsideAcme()
    {
        // The assignment replaces the whole set of groups alice holds for this one right and
        // leaves her other rights alone. Call it before the first marking request of a test.
        world.rights.users[world.alice].groupsOfRight[web::group_rights::moduleSafeFlagTargets()] = {
            utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
            utils::parseUuid(gridcaptest::kLabUuid)};
    }

    // Callers use the result at once, without a null check, so it suits replies whose body is a
    // JSON object. Tests that care about the status check it first, which gives a clearer failure.
    static utils::JsonValuePtr parse(const httptest::RawReply& reply)
    {
        return utils::JsonValue::parseTextDefault(reply.body());
    }

    // The "id" of each entity of a grid page, in page order.
    static std::vector<std::int64_t> ids(const httptest::RawReply& reply)
    {
        std::vector<std::int64_t> found;
        // The parsed document needs a name here. Temporaries inside a range-for expression die
        // before the first pass under the rules before C++23, and the loop would then walk a
        // destroyed tree.
        const utils::JsonValuePtr root = parse(reply);
        for (const utils::JsonValuePtr& entity : root->asObject().find("entities")->asArray().elements())
            found.push_back(entity->asObject().find("id")->asInt());
        return found;
    }

    // Use this where the page order is not part of the promise. A set also hides repeats: a page
    // with ids 1, 1, 2 compares equal to {1, 2}, so use ids() when order or the number of rows
    // matters.
    static std::set<std::int64_t> idSet(const httptest::RawReply& reply)
    {
        const std::vector<std::int64_t> list = ids(reply);
        return {list.begin(), list.end()};
    }

    // The reply's JSON text without its layout (the texts compared hold no spaces).
    static std::string withoutSpace(std::string text)
    {
        // Spaces inside string values go too, which is why expected texts must not contain any.
        // Member order stays as sent, so a comparison with this text also fixes the order of the
        // members.
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        return text;
    }

    // The result is plain text with a tab between columns and a newline after each row, so two
    // rows of two columns read "1\t10\n1\t20\n".
    std::string rows(const std::string& sql) { return world.database.query(sql); }

    // Builds a request body that selects modules by id. The text in more goes in right after the
    // opening brace, so it must end with a comma: selecting({1, 2}, "targets": [10], ) gives
    // {"targets": [10], "selection": [...]} with uniqueIds [1, 2].
    static std::string selecting(std::initializer_list<int> moduleIds, const std::string& more = {})
    {
        std::string list;
        for (const int id : moduleIds)
            list += (list.empty() ? "" : ", ") + std::to_string(id);
        return R"({)" + more + R"("selection": [{"column": "id", "uniqueIds": [)" + list +
               R"(], "selectAll": false}]})";
    }
};

// Module 3 is seen on both computers, so it belongs in either user's list, while modules 1 and 2
// each show up for one computer alone. That makes a leak from Sales visible as an extra id 1 in
// bob's results.
TEST_F(FrontendModuleRoutesTest, ExecutablesListsShowOnlyWhatTheUserSees)
{
    const auto all = send("POST", "/FRONTEND/EXECUTABLES/0", "{}");
    ASSERT_EQ(all.status(), 200) << all.bytes;
    EXPECT_EQ(idSet(all), (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(idSet(send("POST", "/FRONTEND/EXECUTABLES/0", R"({"groupId": 10})")), (std::set<std::int64_t>{1, 3}));
    // bob sees the top group but holds computer visibility in Lab only.
    EXPECT_EQ(idSet(send("POST", "/FRONTEND/EXECUTABLES/0", "", webtest::bobUuid)), (std::set<std::int64_t>{2, 3}));
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
    // A member of the wrong type and a body that does not parse are both answered with 400. An
    // empty body, as in bob's request above, is accepted by this route and means no narrowing.
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/0", R"({"groupUuid": 7})").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/0", "{not json").status(), 400);

    const auto instances = send("POST", "/FRONTEND/EXECUTABLE_INSTANCES/0", R"({"groupId": 20})", webtest::bobUuid);
    ASSERT_EQ(instances.status(), 200) << instances.bytes;
    EXPECT_EQ(idSet(instances), (std::set<std::int64_t>{2, 3}));
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLE_INSTANCES/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
    // A group that does not exist gets the same 403 as one bob may not see, so the reply does not
    // reveal which ids are in use.
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLE_INSTANCES/0", R"({"groupId": 12345})", webtest::bobUuid).status(),
              403);
}

TEST_F(FrontendModuleRoutesTest, ModuleDetailsTellWhetherTheAuditLogIsOpenToTheUser)
{
    const auto details = send("GET", "/FRONTEND/MODULE/1");
    ASSERT_EQ(details.status(), 200) << details.bytes;
    utils::JsonValuePtr root = parse(details);
    EXPECT_EQ(root->asObject().find("id")->asInt(), 1);
    // The hash is stored as bytes through UNHEX and comes back as upper-case hex without
    // separators, the same form as the constant.
    EXPECT_EQ(root->asObject().find("sha1")->asString(), kSha1);
    EXPECT_FALSE(root->asObject().find("auditLogAccess")->asBool());

    // The right is added between two requests on the same handler, so the second reply shows that
    // access is worked out per request and not remembered from the first.
    world.rights.users[world.alice].groupsOfRight[{web::rights::auditLog, taliso::AccessType::Read}] = {
        utils::parseUuid("00000000-0000-0000-7001-000000000001")};
    root = parse(send("GET", "/FRONTEND/MODULE/1"));
    EXPECT_TRUE(root->asObject().find("auditLogAccess")->asBool());

    EXPECT_EQ(send("POST", "/FRONTEND/MODULE/1", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
    // With strictGroup set, an unknown group is reported as not found, even to alice, instead of
    // the list falling back to some other group.
    EXPECT_EQ(send("POST", "/FRONTEND/MODULE/1", R"({"strictGroup": true, "groupId": 12345})").status(), 404);
}

TEST_F(FrontendModuleRoutesTest, OriginsComeFromTheComputersTheUserSees)
{
    world.database.query(
        "INSERT INTO module_origin_urls (moduleId, clientId, url) VALUES (3, 100, 'http://sales'), (3, 200, "
        "'http://lab'), (3, 200, 'http://sales');"
        "INSERT INTO module_origin_emails (moduleId, clientId, sender, receiver, subject, receivedAt) VALUES "
        "(3, 200, 'a@x', 'b@x', 'hi', '2026-12-01 10:20:30'), (3, 100, 'c@x', 'd@x', 'secret', NULL);"
        "INSERT INTO module_origin_executables (moduleId, clientId, originModuleId) VALUES (3, 200, 2), (1, 100, "
        "3);");

    const auto lab = send("GET", "/FRONTEND/MODULE/3/ORIGINS", "", webtest::bobUuid);
    ASSERT_EQ(lab.status(), 200) << lab.bytes;
    // The exact text fixes the member order, the null for a missing SHA-1 or name, and the time
    // format: the stored 10:20:30 comes out as 10:20:30Z with no shift. The dropped list is empty
    // because module 1 came from module 3 on pc-sales, which bob does not see.
    EXPECT_EQ(withoutSpace(lab.body()),
              R"({"originEmails":[{"sender":"a@x","receiver":"b@x","subject":"hi","received":"2026-12-01T10:20:30Z"}],)"
              R"("originUrls":["http://lab","http://sales"],)"
              R"("originExecutables":[{"sha1":null,"sha256":")" +
                  std::string(kSha256) + R"(","moduleId":2,"name":null}],"droppedExecutables":[]})");

    const utils::JsonValuePtr all = parse(send("GET", "/FRONTEND/MODULE/3/ORIGINS"));
    EXPECT_EQ(all->asObject().find("originEmails")->asArray().elements().size(), 2u);
    EXPECT_EQ(all->asObject().find("originUrls")->asArray().elements().size(), 2u);
    EXPECT_EQ(all->asObject().find("droppedExecutables")->asArray().elements().size(), 1u);

    // Module 2 brought module 3; nothing is known of the unknown module 77.
    EXPECT_EQ(parse(send("GET", "/FRONTEND/MODULE/2/ORIGINS"))
                  ->asObject()
                  .find("droppedExecutables")
                  ->asArray()
                  .elements()
                  .size(),
              1u);
    // An unknown module is no error here: the four lists are present and empty, so the console can
    // read them without checking first.
    EXPECT_EQ(withoutSpace(send("GET", "/FRONTEND/MODULE/77/ORIGINS").body()),
              R"({"originEmails":[],"originUrls":[],"originExecutables":[],"droppedExecutables":[]})");
    EXPECT_EQ(send("POST", "/FRONTEND/MODULE/3/ORIGINS", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
}

TEST_F(FrontendModuleRoutesTest, WhereSeenAndExecutionHistoryKeepToVisibleComputers)
{
    const auto seen = send("POST", "/FRONTEND/MODULE/3/COMPUTERS/0", "{}");
    ASSERT_EQ(seen.status(), 200) << seen.bytes;
    // The entities of this page are computers, so the ids are client ids and not module ids.
    EXPECT_EQ(idSet(seen), (std::set<std::int64_t>{100, 200}));
    EXPECT_EQ(idSet(send("POST", "/FRONTEND/MODULE/3/COMPUTERS/0", "", webtest::bobUuid)),
              (std::set<std::int64_t>{200}));
    EXPECT_EQ(send("POST", "/FRONTEND/MODULE/3/COMPUTERS/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);

    // A program lists the processes that ran it, a library those that loaded it.
    const auto ran = send("POST", "/FRONTEND/MODULE/1/COMPUTERS/100/PROCESSES/0", "{}");
    ASSERT_EQ(ran.status(), 200) << ran.bytes;
    EXPECT_EQ(ids(ran), (std::vector<std::int64_t>{10000000001}));
    EXPECT_EQ(ids(send("POST", "/FRONTEND/MODULE/3/COMPUTERS/200/PROCESSES/0", "{}")),
              (std::vector<std::int64_t>{10000000002}));
    // Module 3 was seen on pc-sales, but no process there loaded it. Being seen and being loaded
    // are separate tables, and the second one being empty gives an empty page, not an error.
    EXPECT_TRUE(ids(send("POST", "/FRONTEND/MODULE/3/COMPUTERS/100/PROCESSES/0", "{}")).empty());

    struct Case
    {
        const char* path;
        const char* user;
        int status;
    };
    // Computer 999 does not exist and 10 is the id of a group, not of a computer; both end in 500.
    // 99999999999 does not fit in 32 bits and 99999999999999999999 does not fit in 64, and these
    // are turned down as malformed with 400.
    for (const Case& c : std::vector<Case>{
             {"/FRONTEND/MODULE/1/COMPUTERS/999/PROCESSES/0", webtest::aliceUuid, 500},
             {"/FRONTEND/MODULE/1/COMPUTERS/10/PROCESSES/0", webtest::aliceUuid, 500},
             {"/FRONTEND/MODULE/1/COMPUTERS/100/PROCESSES/0", webtest::bobUuid, 403},
             {"/FRONTEND/MODULE/77/COMPUTERS/100/PROCESSES/0", webtest::aliceUuid, 400},
             {"/FRONTEND/MODULE/1/COMPUTERS/99999999999/PROCESSES/0", webtest::aliceUuid, 400},
             {"/FRONTEND/MODULE/99999999999999999999/COMPUTERS/100/PROCESSES/0", webtest::aliceUuid, 400},
             {"/FRONTEND/MODULE/99999999999999999999/COMPUTERS/0", webtest::aliceUuid, 400},
         })
    {
        // All cases share one check, so the trace is what names the failing path in the test
        // output.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(send("POST", c.path, "{}", c.user).status(), c.status);
    }
}

// Two conditions must hold at once: the user sees the group named in the body, and the user sees
// the computer the process ran on. The cases for bob break one and then the other.
TEST_F(FrontendModuleRoutesTest, ProcessScriptsNeedTheProcessComputerAsWellAsTheGroup)
{
    const auto own = send("POST", "/FRONTEND/PROCESS/10000000002/SCRIPTS", R"({"groupId": 20})", webtest::bobUuid);
    ASSERT_EQ(own.status(), 200) << own.bytes;
    // The row's id is the id of the process that ran the script.
    EXPECT_EQ(ids(own), (std::vector<std::int64_t>{10000000002}));
    // Lab is bob's, but the process ran in Sales.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/10000000001/SCRIPTS", R"({"groupId": 20})", webtest::bobUuid).status(),
              403);
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/10000000001/SCRIPTS", R"({"groupId": 10})", webtest::bobUuid).status(),
              403);
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/10000000001/SCRIPTS", "{}").status(), 200);
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/99/SCRIPTS", "{}").status(), 404);
}

TEST_F(FrontendModuleRoutesTest, MarkingSafeKeepsTargetsTheUserMayNotMarkIn)
{
    grantMarkingOutsideAcme();
    // Module 2 is also marked in Acme, which alice may not mark in.
    world.database.query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 2, 30)");

    const auto marked = send("POST", "/FRONTEND/EXECUTABLES/SAFE", selecting({1, 2}, R"("targets": [10, 20], )"));
    ASSERT_EQ(marked.status(), 200) << marked.bytes;
    // The count is of modules handled, not of rows written: two modules with two targets each add
    // four rows, yet the answer is 2.
    EXPECT_EQ(withoutSpace(marked.body()), R"({"affectedRows":2})");
    EXPECT_EQ(rows("SELECT object_id, group_id FROM object_targets WHERE object_type = 0 ORDER BY 1, 2"),
              "1\t10\n1\t20\n2\t10\n2\t20\n2\t30\n");
    // Only the module whose targets are all alice's gets the flag, and its record.
    EXPECT_EQ(rows("SELECT moduleId, safeFlag & 2 FROM modules ORDER BY 1"), "1\t2\n2\t0\n3\t0\n");
    // One record is written, for module 1, because module 2 did not change its flag. Operation 21
    // with status 0 is a successful marking.
    EXPECT_EQ(rows("SELECT object_id, object_type, operation, status FROM action_history"), "1\t0\t21\t0\n");
    // A successful marking is recorded in the database table by the marking itself. The route adds
    // nothing to its own audit store, or the action would be logged twice.
    EXPECT_TRUE(auditStore.records().empty());

    // An empty list is a choice too: the flag without targets.
    ASSERT_EQ(send("POST", "/FRONTEND/EXECUTABLES/SAFE", selecting({3}, R"("targets": [], )")).status(), 200);
    EXPECT_EQ(rows("SELECT safeFlag & 2 FROM modules WHERE moduleId = 3"), "2\n");
}

TEST_F(FrontendModuleRoutesTest, MarkingUnsafeDropsTheUsersAndVanishedTargets)
{
    grantMarkingOutsideAcme();
    // Module 1 has one target, which alice may mark in. Module 2 has three: 20 is hers, 30 is
    // Acme, and 555 belongs to no existing group.
    world.database.query("UPDATE modules SET safeFlag = 2 WHERE moduleId IN (1, 2);"
                         "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 1, 10), (0, 2, 20), "
                         "(0, 2, 30), (0, 2, 555)");

    const auto unmarked = send("POST", "/FRONTEND/EXECUTABLES/UNSAFE", selecting({1, 2}));
    ASSERT_EQ(unmarked.status(), 200) << unmarked.bytes;
    EXPECT_EQ(withoutSpace(unmarked.body()), R"({"affectedRows":2})");
    // Target 30 survives because alice may not touch it. Target 555 goes although she holds no
    // right for it, since its group no longer exists and nobody could remove it otherwise.
    EXPECT_EQ(rows("SELECT object_id, group_id FROM object_targets WHERE object_type = 0 ORDER BY 1, 2"), "2\t30\n");
    // A module keeps its flag as long as one target is left, so module 2 stays marked through Acme
    // while module 1 loses the bit. Both still count in affectedRows.
    EXPECT_EQ(rows("SELECT moduleId, safeFlag & 2 FROM modules WHERE moduleId IN (1, 2) ORDER BY 1"), "1\t0\n2\t2\n");
    EXPECT_EQ(rows("SELECT object_id, operation FROM action_history"), "1\t20\n");
}

TEST_F(FrontendModuleRoutesTest, MalformedOrForbiddenMarkingChangesNothing)
{
    // Without this grant the cases below would be refused with 403 for the missing right, and the
    // checks of the body would never be reached.
    grantMarkingOutsideAcme();
    struct Case
    {
        const char* what;
        std::string body;
        int status;
    };
    // 4294967306 is 2^32 + 10, so cutting it to 32 bits would turn it into 10, a group alice may
    // mark in. In [10, 999] one bad target rejects the whole list.
    for (const Case& c : std::vector<Case>{
             {"no targets", selecting({1}), 400},
             {"targets not a list", selecting({1}, R"("targets": 10, )"), 400},
             {"a target that is no number", selecting({1}, R"("targets": ["10"], )"), 400},
             {"a target beyond any group id", selecting({1}, R"("targets": [4294967306], )"), 400},
             {"a group that does not exist", selecting({1}, R"("targets": [10, 999], )"), 400},
             {"a group alice may not mark in", selecting({1}, R"("targets": [30], )"), 400},
             {"no selection", R"({"targets": [10]})", 400},
             {"not JSON", "{targets", 400},
             {"empty body", "", 400},
             {"nothing selected", selecting({42}, R"("targets": [10], )"), 404},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/SAFE", c.body).status(), c.status);
    }
    // Both counts must be zero after all the cases, which shows that targets are checked before
    // anything is written: [10, 999] leaves no row for the valid 10.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM object_targets"), "0\n");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM modules WHERE safeFlag <> 0"), "0\n");

    // bob holds no marking right: refused at the gate and audited as forbidden.
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/UNSAFE", selecting({1}), webtest::bobUuid).status(), 403);
    const std::vector<ah::ActionHistoryRecord> records = auditStore.records();
    // This must stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().operation, 20);
    EXPECT_EQ(records.back().status, 1);
}

TEST_F(FrontendModuleRoutesTest, FilteringRuleDataSharesTheGroupsEventsAndFallsBackToTheHomeGroup)
{
    // Module 1 on pc-sales: one filesystem, TCP, registry and DNS event; on pc-lab one HTTP event.
    world.database.query(
        "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId) "
        "VALUES (12, 1, 200, '2026-12-01', 0, 1, '2026-12-01', 10000000003);"
        "INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES (1, 100, '2026-12-01', 20, "
        "10000000001), (2, 100, '2026-12-01', 30, 10000000001), (3, 100, '2026-12-01', 40, 10000000001), (4, 100, "
        "'2026-12-01', 54, 10000000001), (5, 200, '2026-12-01', 48, 10000000003);");

    // Each figure is a share of the events in percent. Sales has four events of four kinds, so
    // each is 1 of 4, or 25, and HTTP is 0.
    const auto sales = send("POST", "/FRONTEND/MODULE/FILTERINGRULE", R"({"moduleId": 1, "groupId": 10})");
    ASSERT_EQ(sales.status(), 200) << sales.bytes;
    // The SHA-1 is in lower case here, unlike in the module details, and missing texts are empty
    // strings instead of null.
    EXPECT_EQ(withoutSpace(sales.body()),
              R"({"moduleId":1,"groupId":10,"signType":0,"fileName":"","signer":"","sha1Hash":")"
              "00112233445566778899aabbccddeeff00112233"
              R"(","sha256Hash":"","targets":[{"id":10,"parentId":1,"uuid":"a1000000-0000-0000-0000-000000000010",)"
              R"("name":"Sales","fqdn":"","isTreeGroup":true,"status":0}],"filesystemEvents":25,"tcpEvents":25,)"
              R"("registryEvents":25,"httpEvents":0,"dnsEvents":25})");

    const utils::JsonValuePtr everywhere =
        parse(send("POST", "/FRONTEND/MODULE/FILTERINGRULE", R"({"moduleId": 1, "groupId": 1})"));
    // Across both computers there are five events, one of each kind, so each share is 1 of 5, or
    // 20.
    EXPECT_EQ(everywhere->asObject().find("httpEvents")->asInt(), 20);
    EXPECT_EQ(everywhere->asObject().find("filesystemEvents")->asInt(), 20);

    // Sales is not bob's: the wizard starts in Lab, his home group.
    const utils::JsonValuePtr bobs =
        parse(send("POST", "/FRONTEND/MODULE/FILTERINGRULE", R"({"moduleId": 1, "groupId": 10})", webtest::bobUuid));
    // Unlike the lists, this route does not answer 403 for a group the user may not see; it puts
    // another group in its place. In Lab the one event is HTTP, hence 100.
    EXPECT_EQ(bobs->asObject().find("groupId")->asInt(), 20);
    EXPECT_EQ(bobs->asObject().find("httpEvents")->asInt(), 100);
    EXPECT_EQ(bobs->asObject().find("targets")->asArray().elements().size(), 1u);

    struct Case
    {
        const char* body;
        int status;
    };
    // Both members are required and must be numbers in range; 4294967306 would become group 10 if
    // cut to 32 bits. An unknown module ends in 500 here, not in 404.
    for (const Case& c : std::vector<Case>{
             {R"({"moduleId": 1})", 400},
             {R"({"groupId": 10})", 400},
             {R"({"moduleId": "one", "groupId": 10})", 400},
             {R"({"moduleId": 1, "groupId": 4294967306})", 400},
             {"", 400},
             {R"({"moduleId": 77, "groupId": 10})", 500},
         })
    {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(send("POST", "/FRONTEND/MODULE/FILTERINGRULE", c.body).status(), c.status);
    }
}

TEST_F(FrontendModuleRoutesTest, HashesOfTheSelectedModulesPreferSha1)
{
    const auto hashes = send("POST", "/FRONTEND/EXECUTABLES/HASHES", selecting({1, 2}));
    ASSERT_EQ(hashes.status(), 200) << hashes.bytes;
    const utils::JsonValuePtr root = parse(hashes);
    EXPECT_EQ(root->asObject().find("totalCount")->asInt(), 2);
    // A vector is compared, so the order counts: module 2's hash comes first although the
    // selection names module 1 first.
    EXPECT_EQ(root->asObject().find("hashes")->asStringVector(), (std::vector<std::string>{kSha256, kSha1}));
    // bob sees module 2 only, so only its hash.
    const utils::JsonValuePtr bobs =
        parse(send("POST", "/FRONTEND/EXECUTABLES/HASHES", selecting({1, 2}), webtest::bobUuid));
    // A selected module that bob does not see is left out without an error, so the selection
    // cannot be used to learn its hash.
    EXPECT_EQ(bobs->asObject().find("hashes")->asStringVector(), (std::vector<std::string>{kSha256}));
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/HASHES", "{}").status(), 400);
}

// Counts notices and keeps no module ids. The counters are atomic because the handler may call
// from a server thread while the test thread reads them.
class RecordingModuleSafety : public web::IModuleSafetyNotice
{
public:
    void moduleSafetyChanged(const utils::UniqueModuleIdentifier&) override { ++modules; }
    void safeFlagsChanged() override { ++requests; }

    std::atomic<int> modules{0};
    std::atomic<int> requests{0};
};

// The same routes on a handler that tells of changed safe flags.
class FrontendModuleSafetyNoticeTest : public FrontendModuleRoutesTest
{
protected:
    // The base fixture has already built a handler without the recorder. Setting the pointer in
    // this local copy of the services has no effect until rebind() puts a handler with them in
    // place.
    FrontendModuleSafetyNoticeTest()
    {
        web::FrontendConsoleServices services = baseServices();
        services.moduleSafety = &safety;
        rebind(services);
    }
    // Members of this class are destroyed before the base class, so the server has to stop here.
    // Otherwise it could still call into safety after the recorder is gone.
    ~FrontendModuleSafetyNoticeTest() override { server->stop(); }

    RecordingModuleSafety safety;
};

TEST_F(FrontendModuleSafetyNoticeTest, EachChangedModuleAndEveryMarkingRequestAreTold)
{
    grantMarkingOutsideAcme();
    ASSERT_EQ(send("POST", "/FRONTEND/EXECUTABLES/SAFE", selecting({1, 2}, R"("targets": [10], )")).status(), 200);
    // No module has a target outside alice's groups in this test, so both get the flag and both
    // are told, in one request.
    EXPECT_EQ(safety.modules, 2);
    EXPECT_EQ(safety.requests, 1);
    // The agents hear of it even when nothing was marked; a refused request never started.
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/UNSAFE", selecting({42})).status(), 404);
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/SAFE", selecting({1}, R"("targets": [999], )")).status(), 400);
    EXPECT_EQ(safety.modules, 2);
    // The total is 1 for the first marking plus 1 for the 404. The request with the unknown group
    // 999 adds nothing, as it is turned down before the marking begins.
    EXPECT_EQ(safety.requests, 2);
}

}  // namespace
