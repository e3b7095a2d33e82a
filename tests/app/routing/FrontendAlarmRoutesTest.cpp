// The console's alarm grids, counts and markings over the test world: alarms 1 and 2 on pc-sales (Sales),
// 3 on pc-lab (Lab); 1 and 2 are occurrences of the same detection.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/frontend/FrontendAlarmMarkingRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace
{

// Each test starts from the three alarms and the rights that the constructor writes, since
// GoogleTest builds a new fixture for every test. The helpers turn a reply into plain ids or a
// count, and report an unusable body as a test failure instead of dereferencing it, so a test can
// compare the result in one line. Changing a seeded alarm shifts the expected ids, counts and
// history rows in nearly all the tests below.
class FrontendAlarmRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendAlarmRoutes()
    {
        // Both tables are emptied first because the tests compare whole lists and the whole action
        // history. Alarms 1 and 2 share computer, rule and module, which makes them one occurrence
        // group; alarm 3 differs in all three. Every mark starts at 0, so a later sum of 0 means
        // that nothing was marked.
        world.database.query("DELETE FROM alarms; DELETE FROM action_history;"
                             "INSERT INTO alarms (id, created, client_id, rule_id, alarm_type, module_id, resolved, "
                             "status, priority, is_global) VALUES"
                             " (1, UTC_TIMESTAMP(), 100, 7, 1, 50, 0, 0, 0, 0),"
                             " (2, UTC_TIMESTAMP(), 100, 7, 1, 50, 0, 0, 0, 0),"
                             " (3, UTC_TIMESTAMP(), 200, 8, 1, 60, 0, 0, 0, 0)");
        // Resolving and prioritising are rights on the alarms' groups: alice holds them everywhere, bob in Lab.
        const std::set<boost::uuids::uuid> everywhere = {
            utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
            utils::parseUuid(gridcaptest::kLabUuid), utils::parseUuid(gridcaptest::kAcmeUuid)};
        // Both rights get the same groups. The assignments replace any set already held under the
        // key, so the outcome does not depend on what the base fixture granted for these rights.
        for (const std::uint64_t right : {0x10, 0x11})
        {
            // The access type is part of the key: a grant stored for another type under the same
            // right id would be a separate entry.
            const taliso::AccessRight write{web::consoleRightId(0x7022, right), taliso::AccessType::Write};
            world.rights.users[world.alice].groupsOfRight[write] = everywhere;
            world.rights.users[world.bob].groupsOfRight[write] = {utils::parseUuid(gridcaptest::kLabUuid)};
        }
    }

    // The reply's JSON object; an empty object (and a failure) for anything else.
    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        // A parse error and a body that is valid JSON but no object end alike: both fall through
        // to the failure below. The exception is swallowed here so that the failure message can
        // show the status and body.
        try
        {
            utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(reply.body());
            if (root && root->isObject())
                return root;
        }
        catch (const std::exception&)
        {
        }
        // ADD_FAILURE lets the function go on and return a value; the fatal ASSERT macros can only
        // be used in functions returning void.
        ADD_FAILURE() << "not a JSON object: " << reply.status() << " " << reply.body();
        // The empty object lets callers use asObject() without a null check. They then yield -1 as
        // their own marker, while the test is already marked as failed.
        return utils::JsonValue::parseTextDefault("{}");
    }

    // The ids of a page's rows, in order.
    static std::vector<std::int64_t> ids(const httptest::RawReply& reply)
    {
        std::vector<std::int64_t> found;
        const utils::JsonValuePtr entities = json(reply)->asObject().find("entities");
        // -1 keeps a reply without a list apart from an empty page, which is a correct answer in
        // some tests and gives an empty vector.
        if (!entities || !entities->isArray())
            return {-1};
        // The rows must carry an id, so a request that names its own frontendFields has to include
        // id if its reply is read here.
        for (const utils::JsonValuePtr& row : entities->asArray().elements())
            found.push_back(row->asObject().find("id")->asInt());
        return found;
    }

    // The first member of a count reply.
    static std::int64_t countOf(const httptest::RawReply& reply)
    {
        const utils::JsonValuePtr root = json(reply);
        // The number is taken by position, so the name of the member does not matter, but a reply
        // with several members would give whichever comes first. An empty object gives -1, which
        // no real count can equal, whereas 0 is an expected answer.
        return root->asObject().members().empty() ? -1 : root->asObject().members().begin()->second->asInt();
    }

    // Builds the body that selects alarms by id. The ids are pasted in as JSON text, so "1, 3"
    // becomes "uniqueIds": [1, 3], and a repeated id reaches the server as written. The extra text
    // lands between the selection's closing bracket and the final brace, so it must begin with a
    // comma, as in , "groupId": 9999.
    static std::string selecting(const std::string& ids, const std::string& extra = "")
    {
        return R"({"selection": [{"column": "id", "uniqueIds": [)" + ids + R"(], "selectAll": false}])" + extra + "}";
    }

    std::string page(const char* path, const char* user = webtest::aliceUuid)
    {
        return std::to_string(ids(send("POST", path, R"({"frontendFields": ["id", "resolved"]})", user)).size());
    }
};

// Checks two kinds of scoping: a request that names no group is silently narrowed to what the
// caller may see, while one that names a group outside that scope is refused.
TEST_F(FrontendAlarmRoutes, TheFirstListAndCountShowOnlyTheAlarmsOfVisibleGroups)
{
    const httptest::RawReply all = send("GET", "/FRONTEND/ALARMS/0");
    ASSERT_EQ(all.status(), 200) << all.body();
    // Comparing vectors checks the order as well as the contents: the highest id comes first.
    EXPECT_EQ(ids(all), (std::vector<std::int64_t>{3, 2, 1}));
    const httptest::RawReply count = send("POST", "/FRONTEND/ALARMS/COUNT");
    ASSERT_EQ(count.status(), 200) << count.body();
    EXPECT_EQ(countOf(count), 3);

    // bob sees Lab only: none of Sales' alarms, in the list, the count or any grouping.
    EXPECT_EQ(ids(send("GET", "/FRONTEND/ALARMS/0", "", webtest::bobUuid)), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(countOf(send("POST", "/FRONTEND/ALARMS/COUNT", "", webtest::bobUuid)), 1);
    // Alarm 1 belongs to Sales, yet asking for its group is no error for bob: he gets a
    // well-formed page without rows.
    EXPECT_EQ(ids(send("GET", "/FRONTEND/ALARMSBYGROUP/1/0", "", webtest::bobUuid)), std::vector<std::int64_t>{});
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/COUNT", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
}

TEST_F(FrontendAlarmRoutes, OccurrencesGroupLikeAlarmsAndByGroupListsOneSuchGroup)
{
    // Alarms 1 and 2 fold into one row, which carries the id 2, and alarm 3 stands alone. That
    // makes two rows, the same number the count route must give.
    EXPECT_EQ(ids(send("GET", "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/0")), (std::vector<std::int64_t>{3, 2}));
    EXPECT_EQ(countOf(send("GET", "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/COUNT")), 2);
    // Any alarm of a group can name it: the list is asked for through alarm 1 and the count
    // through alarm 2, and both find the same two alarms.
    EXPECT_EQ(ids(send("GET", "/FRONTEND/ALARMSBYGROUP/1/0")), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(countOf(send("GET", "/FRONTEND/ALARMSBYGROUP/2/COUNT")), 2);
    EXPECT_EQ(countOf(send("GET", "/FRONTEND/ALARMSBYGROUP/3/COUNT")), 1);

    // For the grouped pages only the status is checked, once for each of the three grids; their
    // rows are not compared.
    const httptest::RawReply groups =
        send("POST", "/FRONTEND/ALARMS/GROUPS/0", R"({"groupBy": ["computerId"], "frontendFields": ["id", "count"]})");
    EXPECT_EQ(groups.status(), 200) << groups.body();
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/GROUPS/0", R"({"groupBy": ["computerId"]})").status(),
              200);
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMSBYGROUP/1/GROUPS/0", R"({"groupBy": ["computerId"]})").status(), 200);

    // An alarm id beyond 32 bits names no alarm: a malformed request.
    EXPECT_EQ(send("GET", "/FRONTEND/ALARMSBYGROUP/99999999999/0").status(), 400);
    EXPECT_EQ(send("GET", "/FRONTEND/ALARMSBYGROUP/99999999999/COUNT").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/0", "{not json").status(), 400);
    // This session id is not a UUID and is refused as malformed, unlike the well-formed one
    // further down.
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/COUNT", R"({"sessionId": "no-session"})").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/0", R"({"sessionId": "no-session"})").status(), 400);
    // Filters, sort orders and groupings the list cannot take are the request's fault, not the server's.
    for (const char* request :
         {R"({"localFilters": {"filterTree": {"XOR": [{"id": {"EQ": 1}}, {"id": {"EQ": 2}}]}}})",
          R"({"localFilters": {"filterTree": {"noSuchColumn": {"EQ": 1}}}})",
          R"({"localFilters": {"filterTree": {"id": {"between": 1}}}})", R"({"localFilters": {"filterTree": []}})",
          R"({"sortOrders": [{"column": "noSuchColumn", "ascend": true}]})"})
        EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/0", request).status(), 400) << request;
    // A named session is the user's own count session: a second count in it answers alike.
    const std::string session = R"({"sessionId": "0f000000-0000-0000-0000-0000000000aa"})";
    EXPECT_EQ(countOf(send("POST", "/FRONTEND/ALARMS/COUNT", session)), 3);
    EXPECT_EQ(countOf(send("POST", "/FRONTEND/ALARMS/COUNT", session)), 3);
}

TEST_F(FrontendAlarmRoutes, ExpectedCountServesOnlyItsCountsScopedToTheCallersGroups)
{
    struct Case
    {
        const char* body;
        const char* user;
        int status;
        // Compared only when the status is 200; the refused rows carry 0 as a filler.
        std::int64_t count;
    };
    // Object ids are treated more loosely here than in the paths above. 1.7 is accepted, and gives
    // 2 whether it is read as 1 or 2, since both ids name the same group. 4294967297 is 2^32 + 1,
    // which would become 1 if cut to 32 bits; it is answered with a count of 0, not with a 400. A
    // missing or non-numeric id is still refused.
    const std::vector<Case> cases = {
        {R"({"query": "alarmsCount"})", webtest::aliceUuid, 200, 3},
        {R"({"query": "alarmsCount"})", webtest::bobUuid, 200, 1},
        {R"({"query": "alarmsGroupedByOccurrencesCount"})", webtest::aliceUuid, 200, 2},
        {R"({"query": "alarmsByGroupCount", "objectId": 1})", webtest::aliceUuid, 200, 2},
        {R"({"query": "alarmsByGroupCount", "objectId": 1.7})", webtest::aliceUuid, 200, 2},
        {R"({"query": "alarmsByGroupCount", "objectId": 1})", webtest::bobUuid, 200, 0},
        {R"({"query": "whereSeenCount", "objectId": 4294967297})", webtest::aliceUuid, 200, 0},
        // The group scope: another user's group is refused, not counted.
        {R"({"query": "alarmsCount", "groupId": 10})", webtest::bobUuid, 403, 0},
        {R"({"query": "alarmsCount", "groupId": 10})", webtest::aliceUuid, 200, 2},
        // Any other grid query, and malformed requests.
        {R"({"query": "machines"})", webtest::aliceUuid, 400, 0},
        {R"({"query": "alarms"})", webtest::aliceUuid, 400, 0},
        {R"({"query": "noSuchQuery"})", webtest::aliceUuid, 400, 0},
        {R"({"query": 7})", webtest::aliceUuid, 400, 0},
        {R"({})", webtest::aliceUuid, 400, 0},
        {"", webtest::aliceUuid, 400, 0},
        {"[1]", webtest::aliceUuid, 400, 0},
        {R"({"query": "alarmsByGroupCount"})", webtest::aliceUuid, 400, 0},
        {R"({"query": "whereSeenCount", "objectId": "x"})", webtest::aliceUuid, 400, 0},
    };
    for (const Case& c : cases)
    {
        const httptest::RawReply reply = send("POST", "/FRONTEND/EXPECTEDCOUNT", c.body, c.user);
        // A wrong status ends the whole test, so the rows after it do not run; the message names
        // the body that failed.
        ASSERT_EQ(reply.status(), c.status) << c.body << " " << reply.body();
        if (c.status == 200)
        {
            EXPECT_EQ(countOf(reply), c.count) << c.body;
        }
    }
}

TEST_F(FrontendAlarmRoutes, ResolvingIsVisibleInTheNextListWithOneRecordPerAlarm)
{
    const httptest::RawReply reply = send("POST", "/FRONTEND/ALARMS/RESOLVED", selecting("1, 3"));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // The body is compared as text, so even a change of spacing in the reply breaks this check.
    EXPECT_EQ(reply.body(), R"({"affectedRows": 2})");

    // The list is read again through the console route, so this covers what a user sees next and
    // not just the stored row.
    const httptest::RawReply list = send("POST", "/FRONTEND/ALARMS/0", R"({"frontendFields": ["id", "resolved"]})");
    ASSERT_EQ(list.status(), 200) << list.body();
    std::vector<std::string> resolved;
    const utils::JsonValuePtr entities = json(list)->asObject().find("entities");
    ASSERT_TRUE(entities && entities->isArray()) << list.body();
    for (const utils::JsonValuePtr& row : entities->asArray().elements())
    {
        const utils::JsonValuePtr flag = row->asObject().find("resolved");
        // The flag is kept as its JSON text, so true and 1 would not compare equal. A row without
        // the flag shows up as "missing" in the comparison instead of being dereferenced.
        resolved.push_back(std::to_string(row->asObject().find("id")->asInt()) + ":" +
                           (flag ? utils::JsonValue::writeShared(flag) : "missing"));
    }
    // Alarm 2 stays open although it belongs to the same occurrence group as alarm 1: a selection
    // by id marks the named alarms, not their group.
    EXPECT_EQ(resolved, (std::vector<std::string>{"3:true", "2:false", "1:true"}));

    // One record per alarm, in alice's name, and no second one from the route.
    EXPECT_EQ(world.database.query("SELECT object_id, object_type, operation, status, HEX(user_uuid) FROM "
                                   "action_history ORDER BY object_id"),
              "1\t1\t11\t0\t11111111222233334444555555555555\n3\t1\t11\t0\t11111111222233334444555555555555\n");
    // The records of a successful marking are found in the action_history table. The audit store
    // stays empty, which shows that the same action is not written down twice.
    EXPECT_TRUE(auditStore.records().empty());

    // Reopening records UNRESOLVED.
    ASSERT_EQ(send("POST", "/FRONTEND/ALARMS/UNRESOLVED", selecting("3")).status(), 200);
    EXPECT_EQ(world.database.query("SELECT resolved FROM alarms WHERE id = 3"), "0\n");
    // Ordered by record id, the history shows the resolving (11) before the reopening (10); the
    // earlier record is kept, not overwritten.
    EXPECT_EQ(world.database.query("SELECT operation FROM action_history WHERE object_id = 3 ORDER BY id"), "11\n10\n");
}

TEST_F(FrontendAlarmRoutes, PriorityAndGlobalMarksChangeTheSelectedAlarms)
{
    ASSERT_EQ(send("POST", "/FRONTEND/ALARMS/PRIORITY_2", selecting("2")).status(), 200);
    EXPECT_EQ(world.database.query("SELECT id, priority FROM alarms ORDER BY id"), "1\t0\n2\t2\n3\t0\n");
    // The unselected alarms leave no record: one changed alarm gives one row, with 12 as the
    // operation for a priority change.
    EXPECT_EQ(world.database.query("SELECT object_id, operation FROM action_history"), "2\t12\n");

    // A select-all in the grid of one occurrence group marks only that group's alarms.
    ASSERT_EQ(send("POST", "/FRONTEND/ALARMS/PRIORITY_3",
                   R"({"selection": [{"column": "id", "uniqueIds": [], "selectAll": true}], "alarmsByGroup": 1})")
                  .status(),
              200);
    // Alarm 2 goes from 2 to 3 and alarm 1 from 0 to 3, while alarm 3, outside the group, keeps 0.
    // The empty uniqueIds list does not narrow a select-all.
    EXPECT_EQ(world.database.query("SELECT id, priority FROM alarms ORDER BY id"), "1\t3\n2\t3\n3\t0\n");

    // The global mark always selects from the plain list, whatever grid the body names.
    ASSERT_EQ(send("POST", "/FRONTEND/ALARMS/GLOBAL",
                   R"({"selection": [{"column": "id", "uniqueIds": [3], "selectAll": false}], "alarmsByGroup": 1})")
                  .status(),
              200);
    // Alarm 3 is not in the group of alarm 1, so had the named grid been applied, the selection
    // would have matched nothing and no mark would appear.
    EXPECT_EQ(world.database.query("SELECT id, is_global FROM alarms ORDER BY id"), "1\t0\n2\t0\n3\t1\n");
}

TEST_F(FrontendAlarmRoutes, MarkingNeedsItsRightAndAUsableSelection)
{
    // bob lacks the resolve and priority rights: refused and audited as forbidden, nothing changes. The
    // global mark changes data too and takes the resolve right.
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/RESOLVED", selecting("3"), webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/PRIORITY_1", selecting("3"), webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/ALARMS/GLOBAL", selecting("3"), webtest::bobUuid).status(), 403);
    const std::vector<ah::ActionHistoryRecord> refused = auditStore.records();
    // Three requests were refused but two records are expected, so a refusal does not leave a
    // record on every one of these routes. The size is asserted because the next line indexes the
    // vector.
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].status, static_cast<std::int32_t>(ah::ActionHistoryStatus::Forbidden));
    EXPECT_EQ(world.database.query("SELECT SUM(resolved), SUM(priority), SUM(is_global) FROM alarms"), "0\t0\t0\n");

    struct Case
    {
        const char* path;
        // An owning string, because selecting() returns a temporary; a plain pointer into it would
        // dangle once the table is built.
        std::string body;
        int status;
    };
    // These requests name no user and fail on their content. A 400 stands for a body that cannot
    // be used: no selection, a wrongly typed grid member, or no JSON object. A 404 stands for a
    // well-formed selection that finds no alarm for this caller.
    const std::vector<Case> cases = {
        {"/FRONTEND/ALARMS/RESOLVED", R"({"alarmsGroupedByOccurrences": true})", 400},
        {"/FRONTEND/ALARMS/RESOLVED", selecting("1", R"(, "alarmsGroupedByOccurrences": "yes")"), 400},
        {"/FRONTEND/ALARMS/RESOLVED", selecting("1", R"(, "alarmsByGroup": "x")"), 400},
        {"/FRONTEND/ALARMS/RESOLVED", "", 400},
        {"/FRONTEND/ALARMS/RESOLVED", "{not json", 400},
        {"/FRONTEND/ALARMS/PRIORITY_0", "[]", 400},
        {"/FRONTEND/ALARMS/GLOBAL", "{}", 400},
        // Nothing selected, and a group the caller may not see.
        {"/FRONTEND/ALARMS/RESOLVED", selecting("999"), 404},
        {"/FRONTEND/ALARMS/PRIORITY_0", selecting("1", R"(, "groupId": 9999, "strictGroup": true)"), 404},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(send("POST", c.path, c.body).status(), c.status) << c.path << " " << c.body;
    }
    // Checked once after all the rows: a single mark set by any refused request would make its sum
    // differ from 0.
    EXPECT_EQ(world.database.query("SELECT SUM(resolved), SUM(priority), SUM(is_global) FROM alarms"), "0\t0\t0\n");
}

// The shared marking members as another caller uses them, for a staff account.
TEST_F(FrontendAlarmRoutes, AStaffAccountsMarkingsTagTheAlarmsAndTheResolveMemberSetsItsOperation)
{
    // The marking members are called directly here, not over HTTP, so the test supplies what a
    // request would bring: services, token, body and audit helper. The services are filled by
    // position, so the order of the values matters.
    web::FrontendConsoleServices services{access,
                                          notice,
                                          [] { return std::string(); },
                                          temporary.path(),
                                          nullptr,
                                          world.capability.get(),
                                          &world.configuration,
                                          nullptr};
    // Every token counts as staff, so alice's ordinary token is enough to reach the tagging.
    services.isStaffAccount = [](const jwt::Token&) { return true; };
    web::FrontendRouteFamilies families(world.database.log, frontendData, world.registry, world.database.connections(),
                                        utils::defaultTimeSource(), services);
    web::FrontendAlarmMarkingRoutes& staff = families.alarmMarking();
    const jwt::Token token = gridcaptest::GridCapWorld::tokenOf(webtest::aliceUuid);
    const web::HttpRequest request;
    // The view is given only a pointer and a length, so the string must stay alive while the view
    // is in use; the bodies below are therefore held in named variables.
    const auto bodyOf = [](const std::string& text) { return web::HttpRequestBodyView{text.c_str(), text.size()}; };

    web::AuditHandler::AuditHelper priority(ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::PriorityChanged,
                                            &auditStore);
    priority.setUserUuid(utils::parseUuid(webtest::aliceUuid));
    const std::string twoAlarms = selecting("1, 2");
    EXPECT_EQ(staff.markAlarmsWithPriority(request, bodyOf(twoAlarms), 1, token, priority).status, 200);

    // Bound to another operation, the resolve member still records what it did.
    web::AuditHandler::AuditHelper resolve(ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::PriorityChanged,
                                           &auditStore);
    resolve.setUserUuid(utils::parseUuid(webtest::aliceUuid));
    // The repeated id must act as one alarm: the checks at the end expect a single tag and a
    // single resolve record for alarm 3.
    const std::string sameAlarmTwice = selecting("3, 3");
    // Alarm 3 is open already: nothing changes and nothing is recorded.
    EXPECT_EQ(staff.markAlarmsWithResolved(request, bodyOf(sameAlarmTwice), false, token, resolve).status, 200);
    // The operation is set even though the call changed no alarm. The same helper then serves the
    // next call and must switch to Resolved, so the member sets it on each call.
    EXPECT_EQ(resolve.operation(), ah::ActionHistoryOperation::Unresolved);
    EXPECT_EQ(staff.markAlarmsWithResolved(request, bodyOf(sameAlarmTwice), true, token, resolve).status, 200);
    EXPECT_EQ(resolve.operation(), ah::ActionHistoryOperation::Resolved);

    // Alarm 3 was selected by two calls, with its id doubled in both, and still has one tag row.
    // In the history its tag record (90) comes before its resolve record (11), and no second 90
    // follows. The tag is joined by name, so its generated id does not matter.
    EXPECT_EQ(world.database.query("SELECT t.name, o.object_id, o.object_type FROM object_tags o JOIN tags t ON "
                                   "t.id = o.tag_id ORDER BY o.object_id"),
              "Korvan ZOZ\t1\t1\nKorvan ZOZ\t2\t1\nKorvan ZOZ\t3\t1\n");
    // Each new binding of the staff tag is recorded once (90), beside the alarms' own changes.
    EXPECT_EQ(world.database.query("SELECT object_id, operation FROM action_history ORDER BY id"),
              "1\t12\n2\t12\n1\t90\n2\t90\n3\t90\n3\t11\n");
}

}  // namespace
