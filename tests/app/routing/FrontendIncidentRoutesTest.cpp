// The console's incident and comment routes over the real listener and database: creating an incident,
// listing and reading it, its objects, graph and stored layout, editing it and changing its status, and the
// comments on it, which only their author may change. alice holds the incident rights everywhere and files
// her incidents under Sales; carol holds them too; bob cannot see Sales.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/routing/FrontendIncidentRoutes.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/support/RealTime.h"
#include "web/handlers/CommentsHandler.h"
#include "web/handlers/DatabaseIncidentsHandler.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/IncidentsHandlerFactory.h"

namespace
{

// The edit and bulk assignment tests expect this value back from HEX(assignee), which prints it in
// capitals and without dashes: CCCCCCCC111122223333444444444444.
constexpr const char* carolUuid = "cccccccc-1111-2222-3333-444444444444";

// Builds on the console fixture's world of users, groups and database, then swaps its server for
// one that also serves the incident and comment routes. Tests send requests through the real
// listener and check the effect twice where they can: in the reply, and in the tables through
// sql().
class FrontendIncidentRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendIncidentRoutes()
    {
        // Many checks select from whole tables without a WHERE, such as the name and severity of
        // "the" incident, so rows left in these tables would break them. The name row for alice is
        // what the author and user listings are expected to show. REPLACE strips the dashes first
        // because UNHEX gives NULL for text that is not pure hex.
        world.database.query("DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM incident_edges;"
                             "DELETE FROM incident_graph_blobs; DELETE FROM current_incidents; DELETE FROM comments;"
                             "DELETE FROM object_tags; DELETE FROM tags; DELETE FROM action_history;"
                             "INSERT INTO console_user_names (user_uuid, name) VALUES (UNHEX(REPLACE('" +
                             std::string(webtest::aliceUuid) + "', '-', '')), 'alice');");
        const std::set<boost::uuids::uuid> everywhere{
            utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
            utils::parseUuid(gridcaptest::kLabUuid), utils::parseUuid(gridcaptest::kAcmeUuid)};
        // carol starts from alice's rights and the loop then gives both the same six incident
        // rights over the same groups. When a request of carol's is refused, the cause is
        // therefore who she is, not a right she lacks. bob is left as the base fixture made him.
        world.rights.users[carol] = world.rights.users[world.alice];
        for (const taliso::AccessRight& right :
             {web::incident_rights::createEditIncidents(), web::incident_rights::editTags(),
              web::incident_rights::changeIncidentStatus(), web::incident_rights::assignIncidents(),
              web::incident_rights::editNotes(), web::incident_rights::addObjectsToIncidents()})
        {
            world.rights.users[world.alice].groupsOfRight[right] = everywhere;
            world.rights.users[carol].groupsOfRight[right] = everywhere;
        }
        // createIncident() names no group in its request, and the first test expects the stored
        // row to have group_id 10, so the group of a new incident has to come from this setup.
        world.homes.homes[world.alice] = utils::parseUuid(gridcaptest::kSalesUuid);

        // The last argument counts its calls in syncs. The lambda holds this, so the handlers must
        // not call it once the fixture is gone.
        web::IncidentsHandlerServices services{world.database.log, world.configuration, access, *world.capability,
                                               staffTags,          vqtest::realTime(),  {},     [this] { ++syncs; }};
        incidents = web::createIncidentsHandler(
            services, web::DatabaseIncidentsHandler::Data(world.dataSource(), world.profiles), nullptr);
        comments = std::make_shared<web::CommentsHandler>(
            services, web::CommentsHandler::Data(world.dataSource(), world.profiles));
        // The base fixture's server is stopped before its pointer is overwritten by a new one,
        // which gets its own full set of routes below.
        server->stop();
        web::ListenerConfiguration configuration;
        // With two threads serving requests, whatever the handlers call back into, such as the
        // syncs counter, can run away from the test's own thread.
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        const application::FrontendRouteBindings bindings{audit, nullptr};
        // The new server starts with no routes, so the general console routes are registered again
        // beside the incident ones. Both sets share the same gate and the same audit bindings, and
        // both are in place before start().
        application::addFrontendConsoleRoutes(*server, *gate, handler, bindings);
        application::addFrontendIncidentRoutes(*server, *gate, incidents, comments, bindings);
        // A fatal ASSERT cannot be used in a constructor, so a failed start is reported here but
        // the test body still runs and its requests fail after it.
        EXPECT_TRUE(server->start());
    }

    // Chained calls may use the returned pointer as a temporary. A test that keeps a reference
    // into the tree, such as root or today below, first holds the owning pointer or list in a
    // variable of its own.
    static utils::JsonValuePtr parse(const httptest::RawReply& reply)
    {
        return utils::JsonValue::parseTextShared(reply.body(), true);
    }

    // Results come back as text: columns parted by tabs, each row ended by a newline, and SQL NULL
    // spelled NULL. A batch such as "UPDATE ...; SELECT 1" yields "1\n", the result of its SELECT.
    std::string sql(const std::string& text) { return world.database.query(text); }

    // The rows of a list page; none when the page has no "entities".
    static std::vector<utils::JsonValuePtr> entitiesOf(const httptest::RawReply& reply)
    {
        // find() gives an empty pointer for a missing key, which is why it is tested before
        // asArray().
        const utils::JsonValuePtr entities = parse(reply)->asObject().find("entities");
        return entities ? entities->asArray().elements() : std::vector<utils::JsonValuePtr>();
    }

    // A new incident of alice's over pc-sales (computer 100) and one of its processes; its id.
    std::int64_t createIncident()
    {
        // Type 3 stands for computers and 4 for processes throughout these tests. No detection is
        // among the relations, so the incident starts with two objects and no edge between them.
        // The "triage" tag is there for the edit test to remove.
        const auto reply = send("POST", "/FRONTEND/INCIDENT/NEW",
                                R"({"name": "Case 1", "description": "two hosts", "severity": 1, "relations": [)"
                                R"({"objectType": 3, "objectIds": [100]}, {"objectType": 4, "objectIds": [77]}],)"
                                R"( "tags": {"added": ["triage"], "removed": []}})");
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // The body is streamed so that a refusal explains itself.
        EXPECT_EQ(reply.status(), 200) << reply.body();
        return parse(reply)->asObject().find("id")->asInt();
    }

    // The outer object is deliberately left open so that callers can add their own fields. For id
    // 7 it gives {"selection": [{"column": "id", "uniqueIds": [7], "selectAll": false}] and the
    // caller appends "}" or something like , "objectType": 1}. The ids are those of whatever the
    // route selects: incidents for a status change, objects for a removal.
    static std::string selecting(std::int64_t id)
    {
        return R"({"selection": [{"column": "id", "uniqueIds": [)" + std::to_string(id) + R"(], "selectAll": false}])";
    }

    // Members with initialisers are set before the constructor body runs, so carol and staffTags
    // are ready when the rights and services are put together there.
    const jwt::Token::UserUuid carol{utils::parseUuid(carolUuid)};
    web::HandlerCapabilityQol staffTags{world.database.log, "Korvan Wardline"};
    // Atomic because a server thread may raise it while the test's thread reads it.
    std::atomic<int> syncs{0};
    std::shared_ptr<web::IncidentsHandler> incidents;
    std::shared_ptr<web::CommentsHandler> comments;
};

// Accepts exactly 40 characters, that is 20 bytes in hex, and refuses lower case letters. The
// lambda takes unsigned char because std::isdigit is undefined for negative values, which a plain
// char can hold.
bool isUpperHex40(const std::string& text)
{
    return text.size() == 40 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); });
}

TEST_F(FrontendIncidentRoutes, ACreatedIncidentIsListedReadAndShowsItsObjectsGraphAndLayout)
{
    const std::int64_t id = createIncident();
    const std::string path = "/FRONTEND/INCIDENTS/" + std::to_string(id);
    // One creation triggers the callback passed in the services exactly once.
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_EQ(sql("SELECT name, severity, group_id FROM incidents"), "Case 1\t1\t10\n");
    // Object type 13 is the incident and operation 1 its creation. The history was emptied by the
    // fixture, so a single "1" means that the creation was recorded once.
    EXPECT_EQ(sql("SELECT operation FROM action_history WHERE object_type = 13 AND operation = 1"), "1\n");

    const auto list = send("POST", "/FRONTEND/INCIDENTS/0", R"({"frontendFields": ["id", "name"]})");
    ASSERT_EQ(list.status(), 200) << list.body();
    const auto rows = entitiesOf(list);
    // Fatal, because rows[0] is read next and must exist.
    ASSERT_EQ(rows.size(), 1u) << list.body();
    EXPECT_EQ(rows[0]->asObject().find("name")->asString(), "Case 1");

    // The new incident is the caller's current one.
    for (const std::string& read :
         {"/FRONTEND/INCIDENT/" + std::to_string(id), std::string("/FRONTEND/INCIDENT/CURRENT")})
    {
        // Reading by id and reading CURRENT must give the same incident, which shows that creating
        // it also made it the caller's current one without a further request.
        const auto reply = send("POST", read, "{}");
        ASSERT_EQ(reply.status(), 200) << read << ": " << reply.body();
        const utils::JsonValuePtr incident = parse(reply);
        EXPECT_EQ(incident->asObject().find("id")->asInt(), id);
        EXPECT_EQ(incident->asObject().find("name")->asString(), "Case 1");
        EXPECT_EQ(incident->asObject().find("description")->asString(), "two hosts");
    }

    // "abc" is no incident id: the objects of the current incident.
    for (const std::string& objectsPath : {path + "/OBJECTS", std::string("/FRONTEND/INCIDENTS/abc/OBJECTS")})
    {
        const auto reply = send("GET", objectsPath);
        ASSERT_EQ(reply.status(), 200) << reply.body();
        // A set of type and id pairs, so the order in which the route returns the objects does not
        // matter.
        std::set<std::pair<std::int64_t, std::int64_t>> objects;
        const utils::JsonValuePtr array = parse(reply);
        for (const utils::JsonValuePtr& object : array->asArray().elements())
        {
            objects.emplace(object->asObject().find("objectType")->asInt(),
                            object->asObject().find("objectId")->asInt());
            // Both objects came with the creation request, so both are marked as origin.
            EXPECT_TRUE(object->asObject().find("isOrigin")->asBool());
            EXPECT_TRUE(object->asObject().find("timestamp")->isString());
        }
        EXPECT_EQ(objects, (std::set<std::pair<std::int64_t, std::int64_t>>{{3, 100}, {4, 77}}));
    }

    // Before any edge exists the graph still has a node for each of the two objects. Its hash is
    // kept to show below that an added edge changes it.
    const auto lone = send("GET", path + "/GRAPH");
    ASSERT_EQ(lone.status(), 200) << lone.body();
    EXPECT_EQ(parse(lone)->asObject().find("graph")->asObject().find("nodes")->asArray().elements().size(), 2u);
    const std::string loneHash = parse(lone)->asObject().find("graphHash")->asString();

    // The edge is written straight into the table, joining computer 100 to process 77. The nodes
    // stay the same, so the edge alone must account for the new hash.
    sql("INSERT INTO incident_edges (incidentId, sourceType, sourceId, targetType, targetId, alarmId) VALUES (" +
        std::to_string(id) + ", 3, 100, 4, 77, 0)");
    const auto joined = send("GET", path + "/GRAPH");
    ASSERT_EQ(joined.status(), 200) << joined.body();
    const utils::JsonValuePtr graph = parse(joined)->asObject().find("graph");
    EXPECT_EQ(graph->asObject().find("edges")->asArray().elements().size(), 1u) << joined.body();
    const std::string hash = parse(joined)->asObject().find("graphHash")->asString();
    EXPECT_TRUE(isUpperHex40(hash)) << hash;
    EXPECT_TRUE(isUpperHex40(loneHash)) << loneHash;
    EXPECT_NE(hash, loneHash);
    // Reading an unchanged graph again must give the same hash, otherwise a layout stored under it
    // could not be found on the next visit.
    EXPECT_EQ(parse(send("GET", path + "/GRAPH"))->asObject().find("graphHash")->asString(), hash);

    // The layout is kept under the hash of the graph it was made for; a newer one replaces it.
    EXPECT_EQ(send("PUT", path + "/GRAPHBLOB/" + loneHash, R"({"old": true})").status(), 200);
    // This second PUT uses the hash of the graph with the edge and replaces the layout stored
    // under loneHash. An incident keeps one layout, not one per hash.
    EXPECT_EQ(send("PUT", path + "/GRAPHBLOB/" + hash, R"({"zoom": 2})").status(), 200);
    const auto layout = send("GET", path + "/GRAPHBLOB/" + hash);
    EXPECT_EQ(layout.status(), 200);
    // The layout comes back as the exact text that was sent, spacing included.
    EXPECT_EQ(layout.body(), R"({"zoom": 2})");
    // A well-formed hash with no layout behind it answers 204 with no content, while a malformed
    // one is refused with 400 on the next line.
    EXPECT_EQ(send("GET", path + "/GRAPHBLOB/" + loneHash).status(), 204);
    EXPECT_EQ(send("PUT", path + "/GRAPHBLOB/not-a-hash", "{}").status(), 400);
    // One row for three PUTs: the first layout was replaced and the one with the malformed hash
    // was not stored.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_graph_blobs"), "1\n");
}

TEST_F(FrontendIncidentRoutes, EditsAndStatusChangesReachTheIncident)
{
    const std::int64_t id = createIncident();
    const std::string path = "/FRONTEND/INCIDENT/" + std::to_string(id);
    // Severities run from 0 to 2 in these tests and 3 is refused. The valid name in the same body
    // must not be applied either, which the SELECT below confirms: an edit is taken as a whole or
    // not at all.
    EXPECT_EQ(send("PUT", path, R"({"severity": 3, "name": "never"})").status(), 400);
    // A tag name holding a comma is refused.
    EXPECT_EQ(send("PUT", path, R"({"tags": {"added": ["a,b"], "removed": []}})").status(), 400);
    // Editing needs a real id. Reading objects under "abc" falls back to the current incident, but
    // a change must not land on an incident the caller did not name.
    EXPECT_EQ(send("PUT", "/FRONTEND/INCIDENT/abc", R"({"name": "x"})").status(), 400);
    EXPECT_EQ(sql("SELECT name, severity FROM incidents"), "Case 1\t1\n");

    // One request changes plain columns, the assignee and the tags together. The two queries after
    // it check the incident row and the tag links separately.
    ASSERT_EQ(send("PUT", path,
                   R"({"name": "Renamed", "severity": 2, "status": 1, "assigneeUuid": ")" + std::string(carolUuid) +
                       R"(", "tags": {"added": ["hot"], "removed": ["triage"]}})")
                  .status(),
              200);
    EXPECT_EQ(sql("SELECT name, severity, status, HEX(assignee) FROM incidents"),
              "Renamed\t2\t1\tCCCCCCCC111122223333444444444444\n");
    // Links carry a removed flag, so the filter asks for the tags now in force: "hot" was added
    // and "triage" must be gone.
    EXPECT_EQ(sql("SELECT t.name FROM object_tags ot JOIN tags t ON t.id = ot.tag_id WHERE ot.removed = 0"), "hot\n");

    // stored is the status and its reason as expected in the table after the request. A null reply
    // means that the body is not checked.
    struct Case
    {
        std::string route;
        int status;
        std::string stored;
        const char* reply;
    };
    // The cases run in order on one incident, and each starts from what the last one left. It
    // begins at status 1 with no reason from the edit above, and two refusals leave it so. Closing
    // with 4 and reason 2 stores both. Going back to 1 answers 200 but reports the incident as
    // skipped and changes nothing. Reopening with 5 stores reason 0, not the 3 that was sent.
    const Case cases[] = {
        {"/FRONTEND/INCIDENTS/STATUS/2", 400, "1\tNULL\n", nullptr},
        {"/FRONTEND/INCIDENTS/STATUS/4/REASON/1", 400, "1\tNULL\n", nullptr},
        {"/FRONTEND/INCIDENTS/STATUS/4/REASON/2", 200, "4\t2\n", R"("skippedExecutionOnSomeObjects": false)"},
        // A closed incident is only reopened.
        {"/FRONTEND/INCIDENTS/STATUS/1", 200, "4\t2\n", R"("skippedExecutionOnSomeObjects": true)"},
        {"/FRONTEND/INCIDENTS/STATUS/5/REASON/3", 200, "5\t0\n", R"("skippedExecutionOnSomeObjects": false)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.route);
        const auto reply = send("POST", c.route, selecting(id) + "}");
        EXPECT_EQ(reply.status(), c.status) << reply.body();
        if (c.reply)
            EXPECT_NE(reply.body().find(c.reply), std::string::npos) << reply.body();
        EXPECT_EQ(sql("SELECT status, status_reason FROM incidents"), c.stored);
    }
}

TEST_F(FrontendIncidentRoutes, CommentsAreAddedReadAndChangedByTheirAuthorOnly)
{
    const std::int64_t id = createIncident();
    // A fragment without braces, so that each body below can wrap it and add its own fields.
    const std::string target = R"("objectType": 13, "objectId": )" + std::to_string(id);
    // Adding takes a selection of incidents, whereas reading, editing and deleting name one object
    // through target. affectedRows is 1 for the one selected incident.
    const auto added =
        send("PUT", "/FRONTEND/COMMENTS/ADD", selecting(id) + R"(, "objectType": 13, "comment": "first look"})");
    ASSERT_EQ(added.status(), 200) << added.body();
    EXPECT_EQ(parse(added)->asObject().find("affectedRows")->asInt(), 1);

    const auto read = send("POST", "/FRONTEND/COMMENTS", "{" + target + "}");
    ASSERT_EQ(read.status(), 200) << read.body();
    const auto list = parse(read)->asArray().elements();
    ASSERT_EQ(list.size(), 1u);
    // A reference into list, which stays in scope for as long as comment is used.
    const utils::JsonObject& comment = list[0]->asObject();
    EXPECT_EQ(comment.find("commentValue")->asString(), "first look");
    EXPECT_EQ(comment.find("authorName")->asString(), "alice");
    EXPECT_EQ(comment.find("authorUuid")->asString(), webtest::aliceUuid);
    // A comment that has not been edited has a null edit time. After the update further down it
    // must hold a value.
    EXPECT_TRUE(comment.find("lastEditTime")->isNull());
    const std::string commentId = std::to_string(comment.find("commentId")->asInt());

    const std::string edit = "{" + target + R"(, "commentId": )" + commentId + R"(, "comment": "rewritten"})";
    const std::string removal = "{" + target + R"(, "commentId": )" + commentId + "}";
    // carol has the same rights over the incident as alice, so what stops her is that she did not
    // write the comment. The text is read back afterwards to show that neither request changed it.
    EXPECT_EQ(send("PUT", "/FRONTEND/COMMENT/UPDATE", edit, carolUuid).status(), 400);
    EXPECT_EQ(send("DELETE", "/FRONTEND/COMMENT", removal, carolUuid).status(), 400);
    EXPECT_EQ(sql("SELECT text FROM comments"), "first look\n");
    // The body names objectType twice, 13 from target and then 2, and is refused even though alice
    // is the author.
    EXPECT_EQ(send("PUT", "/FRONTEND/COMMENT/UPDATE",
                   "{" + target + R"(, "commentId": )" + commentId + R"(, "comment": "rewritten", "objectType": 2})")
                  .status(),
              400);

    EXPECT_EQ(send("PUT", "/FRONTEND/COMMENT/UPDATE", edit).status(), 200);
    EXPECT_EQ(sql("SELECT text FROM comments"), "rewritten\n");
    EXPECT_FALSE(parse(send("POST", "/FRONTEND/COMMENTS", "{" + target + "}"))
                     ->asArray()
                     .elements()[0]
                     ->asObject()
                     .find("lastEditTime")
                     ->isNull());
    // The same removal body that failed for carol works for the author, and the comment list is
    // then empty instead of answering with an error.
    EXPECT_EQ(send("DELETE", "/FRONTEND/COMMENT", removal).status(), 200);
    EXPECT_EQ(parse(send("POST", "/FRONTEND/COMMENTS", "{" + target + "}"))->asArray().elements().size(), 0u);
    // Operations 110, 111 and 112 are adding, editing and deleting a comment, each stored once
    // with status 0 for success. The query filters by operation alone, so it also shows that the
    // refused attempts left no rows in this table. Those are looked for in auditStore below.
    EXPECT_EQ(sql("SELECT operation, status FROM action_history WHERE operation IN (110, 111, 112) ORDER BY id"),
              "110\t0\n111\t0\n112\t0\n");
    // carol's refused changes are recorded as failures, with the incident as their object.
    int refused = 0;
    for (const ah::ActionHistoryRecord& record : auditStore.records())
        if (record.status == 2 && record.objectType == 13 && (record.operation == 111 || record.operation == 112))
            ++refused;
    // Exactly carol's edit and carol's removal. alice's body with the doubled objectType adds no
    // failure of this kind to the count.
    EXPECT_EQ(refused, 2);
}

TEST_F(FrontendIncidentRoutes, AUserWithoutTheGroupsRightSeesNoneOfIt)
{
    const std::int64_t id = createIncident();
    // Gives the incident a comment, so that bob's refusal on the comment route concerns something
    // that exists.
    ASSERT_EQ(send("PUT", "/FRONTEND/COMMENTS/ADD", selecting(id) + R"(, "objectType": 13, "comment": "x"})").status(),
              200);
    const std::string path = "/FRONTEND/INCIDENTS/" + std::to_string(id);
    // Hides the fixture's handler of the same name within this test; here it is a request body.
    const std::string comments = R"({"objectType": 13, "objectId": )" + std::to_string(id) + "}";
    struct Case
    {
        const char* method;
        std::string path;
        std::string body;
        int status;
    };
    // Reads and changes aimed at one incident answer 403. The layout path uses forty letters A, a
    // well-formed hash, so the answer comes from the missing right and not from a malformed
    // address, which would give 400.
    const Case cases[] = {
        {"POST", "/FRONTEND/INCIDENT/" + std::to_string(id), "{}", 403},
        {"GET", path + "/OBJECTS", "", 403},
        {"GET", path + "/GRAPH", "", 403},
        {"GET", path + "/GRAPHBLOB/" + std::string(40, 'A'), "", 403},
        {"POST", "/FRONTEND/COMMENTS", comments, 403},
        {"PUT", "/FRONTEND/INCIDENT/" + std::to_string(id), R"({"name": "taken"})", 403},
        {"POST", "/FRONTEND/INCIDENT/CURRENT/" + std::to_string(id), "", 403},
        // Without the right to create incidents anywhere the request is refused as malformed.
        {"POST", "/FRONTEND/INCIDENT/NEW",
         R"({"name": "b", "description": "", "severity": 0, "relations": [], "tags": {"added": [], "removed": []}})",
         400},
    };
    for (const Case& c : cases)
    {
        // Names the method as well as the path, since several cases share a path and differ in the
        // method.
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(send(c.method, c.path, c.body, webtest::bobUuid).status(), c.status);
    }
    // A list is not refused: it answers 200 and leaves out what the caller may not see, which here
    // is everything.
    const auto list = send("POST", "/FRONTEND/INCIDENTS/0", R"({"frontendFields": ["id", "name"]})", webtest::bobUuid);
    ASSERT_EQ(list.status(), 200) << list.body();
    EXPECT_TRUE(entitiesOf(list).empty()) << list.body();
    // The exact refusal code is left open. What matters is that it is no success and that the row
    // below is unchanged.
    const auto status = send("POST", "/FRONTEND/INCIDENTS/STATUS/4", selecting(id) + "}", webtest::bobUuid);
    EXPECT_NE(status.status(), 200);
    // A single line with count 1 covers several attempts at once: the name is not "taken", the
    // status is still 0, and bob's own creation request stored no second incident.
    EXPECT_EQ(sql("SELECT name, status, COUNT(*) FROM incidents GROUP BY name, status"), "Case 1\t0\t1\n");
}

}  // namespace

namespace
{

TEST_F(FrontendIncidentRoutes, UsersCountsBulkAssignmentAndMovesServeTheSelectedIncidents)
{
    const std::int64_t first = createIncident();
    const std::int64_t second = createIncident();
    // Sets the status directly so that the two incidents differ and the tile has two groups to
    // count. The trailing SELECT gives the batch a known result to check.
    EXPECT_EQ(sql("UPDATE incidents SET status = 4 WHERE id = " + std::to_string(second) + "; SELECT 1"), "1\n");

    const auto users = send("GET", "/FRONTEND/WEB-CONSOLE-USERS");
    ASSERT_EQ(users.status(), 200) << users.body();
    // Compared as exact text, so the order of the keys and the spacing are part of what is
    // checked.
    EXPECT_EQ(users.body(),
              R"([{"uuid": "11111111-2222-3333-4444-555555555555","name": "alice","userSystemClass": 0}])");

    const auto tile =
        send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY",
             R"({"grouping": {"groupField": "status", "groupValue": ""}, "frontendFields": ["status", "count"]})");
    ASSERT_EQ(tile.status(), 200) << tile.body();
    // Pairs of status and count, independent of the order of the rows: one incident at 0 and one
    // at 4.
    std::set<std::pair<std::int64_t, std::int64_t>> counts;
    for (const utils::JsonValuePtr& row : entitiesOf(tile))
        counts.emplace(row->asObject().find("status")->asInt(), row->asObject().find("count")->asInt());
    EXPECT_EQ(counts, (std::set<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {4, 1}})) << tile.body();
    // Group 10 holds alice's incidents. Asking for it by id is refused for bob, unlike the plain
    // list, which merely comes back empty.
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY", R"({"groupId": 10})", webtest::bobUuid).status(),
              403);

    const std::string both = R"({"selection": [{"column": "id", "uniqueIds": [)" + std::to_string(first) + ", " +
                             std::to_string(second) + R"(], "selectAll": false}]})";
    // The all-zero uuid names no user and is refused as an assignee.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/ASSIGNEE/00000000-0000-0000-0000-000000000000", both).status(), 400);
    const auto assigned = send("POST", std::string("/FRONTEND/INCIDENTS/ASSIGNEE/") + carolUuid, both);
    ASSERT_EQ(assigned.status(), 200) << assigned.body();
    EXPECT_EQ(parse(assigned)->asObject().find("affectedRows")->asInt(), 2);
    // DISTINCT returns a single line only if both incidents have the same assignee, so one
    // comparison covers the two rows.
    EXPECT_EQ(sql("SELECT DISTINCT HEX(assignee) FROM incidents"), "CCCCCCCC111122223333444444444444\n");

    // Only the first incident is selected. The check on both rows shows that it went to group 20
    // and that the second stayed in 10.
    const auto moved = send("POST", "/FRONTEND/INCIDENTS/ACCESS_GROUP",
                            R"({"accessGroupId": 20, "selection": [{"column": "id", "uniqueIds": [)" +
                                std::to_string(first) + R"(], "selectAll": false}]})");
    EXPECT_EQ(moved.status(), 200) << moved.body();
    EXPECT_EQ(sql("SELECT id, group_id FROM incidents ORDER BY id"),
              std::to_string(first) + "\t20\n" + std::to_string(second) + "\t10\n");
    // Lab is bob's: he sees the moved incident now, and only that one.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/" + std::to_string(first), "{}", webtest::bobUuid).status(), 200);
    // bob's view follows the group of each incident and not who created it: the moved one opened
    // for him just above, while this one is still refused.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/" + std::to_string(second), "{}", webtest::bobUuid).status(), 403);
}

}  // namespace

namespace
{

TEST_F(FrontendIncidentRoutes, TheDashboardCountsIncidentsByAuthorAndDayInTheGroupsTheCallerSees)
{
    createIncident();
    createIncident();
    const auto authors = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", R"({"resultsLimit": 5})");
    ASSERT_EQ(authors.status(), 200) << authors.body();
    EXPECT_EQ(authors.body(), R"([{"name": "alice","count": 2,"uuid": "11111111-2222-3333-4444-555555555555"}])");
    // A limit of 0 is valid and gives an empty array, while leaving the limit out is an error. The
    // two must not be treated alike.
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", R"({"resultsLimit": 0})").body(), "[]");
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", "{}").status(), 400);
    // bob sees no computers of Sales, where the incidents are.
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", R"({"resultsLimit": 5})", webtest::bobUuid).body(),
              "[]");

    // The reply has one entry for each of 30 days, oldest first, including days without incidents.
    // Both new incidents therefore fall in the last entry and the first one counts 0.
    const auto timeline = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", "{}");
    ASSERT_EQ(timeline.status(), 200) << timeline.body();
    const utils::JsonValuePtr days = parse(timeline);
    ASSERT_EQ(days->asArray().elements().size(), 30u) << timeline.body();
    const utils::JsonObject& today = days->asArray().elements().back()->asObject();
    EXPECT_EQ(today.find("count")->asInt(), 2);
    // The day is taken from the database's UTC date, not from local time. "YYYY-MM-DD 00:00:00"
    // has 19 characters, so substr drops the newline that sql() leaves at the end.
    EXPECT_EQ(today.find("day")->asString(), sql("SELECT CONCAT(UTC_DATE(), ' 00:00:00')").substr(0, 19));
    EXPECT_EQ(days->asArray().elements().front()->asObject().find("count")->asInt(), 0);
    const auto bobs = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", "{}", webtest::bobUuid);
    ASSERT_EQ(bobs.status(), 200);
    // bob still gets a full timeline, but the incidents of Sales are not counted in it.
    EXPECT_EQ(parse(bobs)->asArray().elements().back()->asObject().find("count")->asInt(), 0);
}

}  // namespace

namespace
{

TEST_F(FrontendIncidentRoutes, TheComputersAndProcessesOfAnIncidentAreListedInFull)
{
    sql("INSERT INTO modules (moduleId, sha1, sha256, module_type_flags, flags) VALUES "
        "(2, UNHEX(REPEAT('22', 20)), NULL, 0, 1);"
        "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, UNHEX(SHA2('x', 256)), "
        "'x.exe');"
        "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId) "
        "VALUES (11, 2, 100, '2026-12-01', 0, 1, '2026-12-01', 10000000002);");
    // The relations use the same large process id, so the process listed below can be found only
    // if the number was kept whole.
    const auto created =
        send("POST", "/FRONTEND/INCIDENT/NEW",
             R"({"name": "n", "description": "", "severity": 0, "relations": [)"
             R"({"objectType": 3, "objectIds": [100]}, {"objectType": 4, "objectIds": [10000000002]}],)"
             R"( "tags": {"added": [], "removed": []}})");
    ASSERT_EQ(created.status(), 200) << created.body();
    const std::string id = std::to_string(parse(created)->asObject().find("id")->asInt());

    const auto computers = send("GET", "/FRONTEND/INCIDENT/" + id + "/COMPUTERS");
    ASSERT_EQ(computers.status(), 200) << computers.body();
    const utils::JsonValuePtr computerList = parse(computers)->asObject().find("computers");
    ASSERT_EQ(computerList->asArray().elements().size(), 1u) << computers.body();
    EXPECT_EQ(computerList->asArray().elements()[0]->asObject().find("name")->asString(), "pc-sales");
    EXPECT_EQ(computerList->asArray().elements()[0]->asObject().find("uuid")->asString(), gridcaptest::kSalesPcUuid);

    const auto processes = send("GET", "/FRONTEND/INCIDENT/" + id + "/PROCESSES");
    ASSERT_EQ(processes.status(), 200) << processes.body();
    const utils::JsonValuePtr processList = parse(processes)->asObject().find("processes");
    ASSERT_EQ(processList->asArray().elements().size(), 1u) << processes.body();
    // This is the systemPid of 11 from the inserted row, not the much larger processId by which
    // the incident refers to the process.
    EXPECT_EQ(processList->asArray().elements()[0]->asObject().find("systemProcessId")->asInt(), 11);

    EXPECT_EQ(send("GET", "/FRONTEND/INCIDENT/" + id + "/COMPUTERS", "", webtest::bobUuid).status(), 403);
    // A process that is no longer stored cannot be listed.
    sql("DELETE FROM processes");
    // The whole request fails instead of returning a shorter list, so the caller is not shown an
    // incomplete incident as if it were complete.
    EXPECT_EQ(send("GET", "/FRONTEND/INCIDENT/" + id + "/PROCESSES").status(), 500);
}

}  // namespace

namespace
{

// Two detections on pc-sales (100), not rules' ones, of the process 40 (module 301) and the module 300:
// detection 1 scores 50, detection 2 scores 80.
class FrontendIncidentObjectRoutes : public FrontendIncidentRoutes
{
protected:
    // Runs after the base constructor, so the incident tables are already empty and the server is
    // up when these rows are added.
    FrontendIncidentObjectRoutes()
    {
        // Both detections name the same three objects: computer 100, module 300 and process 40. An
        // incident holding all of them gets three edges for each detection it contains. Module 301
        // is only the process's own image and is named by neither detection.
        sql("INSERT INTO modules (moduleId, sha1, sha256, module_type_flags, flags) VALUES "
            "(300, UNHEX(REPEAT('30', 20)), NULL, 0, 1), (301, UNHEX(REPEAT('31', 20)), NULL, 0, 1);"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, "
            "UNHEX(SHA2('tool.exe', 256)), 'tool.exe');"
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used) "
            "VALUES (40, 4040, 301, 100, UTC_TIMESTAMP(), 0, 1, UTC_DATE());"
            "INSERT INTO alarms (id, created, alarm_time, alarm_type, severity, client_id, module_id, process_id) "
            "VALUES (1, UTC_TIMESTAMP(), UTC_TIMESTAMP(), 2, 50, 100, 300, 40), "
            "(2, UTC_TIMESTAMP(), UTC_TIMESTAMP(), 2, 80, 100, 300, 40);");
    }

    // A LOW incident of the objects; its id.
    std::int64_t createIncidentOf(const std::string& relations)
    {
        // Severity starts at 0, the lowest, so that a detection added later has room to raise it.
        // relations is inserted as it stands and must be a complete JSON array.
        const auto reply = send("POST", "/FRONTEND/INCIDENT/NEW",
                                R"({"name": "Objects", "description": "", "severity": 0, "relations": )" + relations +
                                    R"(, "tags": {"added": [], "removed": []}})");
        EXPECT_EQ(reply.status(), 200) << reply.body();
        return parse(reply)->asObject().find("id")->asInt();
    }

    // Puts all edges on one line as source-target@detection, for example 3:100-4:40@1 for computer
    // 100 joined to process 40 by detection 1. They are sorted by detection first, so the text is
    // stable. With no edges GROUP_CONCAT yields NULL, which reads as "NULL\n".
    std::string edges()
    {
        return sql(
            "SELECT GROUP_CONCAT(CONCAT(sourceType, ':', sourceId, '-', targetType, ':', targetId, '@', alarmId) "
            "ORDER BY alarmId, sourceType, sourceId, targetType, targetId) FROM incident_edges");
    }

    // The objects as type:id pairs in order of type and then id, so 1:1,3:100 is detection 1 and
    // computer 100. Like edges(), it covers the whole table and relies on the test having one
    // incident.
    std::string objects()
    {
        return sql("SELECT GROUP_CONCAT(CONCAT(objectType, ':', objectId) ORDER BY objectType, objectId) FROM "
                   "incidents_objects");
    }
};

TEST_F(FrontendIncidentObjectRoutes, ACreatedIncidentHasTheEdgesOfItsDetections)
{
    const std::int64_t id =
        createIncidentOf(R"([{"objectType": 3, "objectIds": [100]}, {"objectType": 4, "objectIds": [40]},)"
                         R"( {"objectType": 1, "objectIds": [1]}])");
    // Detection 1 also names module 300, but the module is not in this incident, so the only edge
    // is between computer and process. Detection 2 is absent as well and adds none.
    EXPECT_EQ(edges(), "3:100-4:40@1\n");
    const auto graph = send("GET", "/FRONTEND/INCIDENTS/" + std::to_string(id) + "/GRAPH");
    ASSERT_EQ(graph.status(), 200) << graph.body();
    const auto graphEdges = parse(graph)->asObject().find("graph")->asObject().find("edges")->asArray().elements();
    ASSERT_EQ(graphEdges.size(), 1u) << graph.body();
    // The edge lists the detections behind it with their scores, here detection 1 with its 50.
    const auto detections = graphEdges[0]->asObject().find("detections")->asArray().elements();
    ASSERT_EQ(detections.size(), 1u) << graph.body();
    EXPECT_EQ(detections[0]->asObject().find("id")->asInt(), 1);
    EXPECT_EQ(detections[0]->asObject().find("severityScore")->asInt(), 50);
}

TEST_F(FrontendIncidentObjectRoutes, AddedObjectsJoinTheGraphAndOnlyRaiseTheSeverity)
{
    const std::int64_t id = createIncidentOf(R"([{"objectType": 3, "objectIds": [100]}])");
    const std::string path = "/FRONTEND/INCIDENTS/" + std::to_string(id) + "/OBJECTS";
    // objects, edges and severity are the expected state after the request, so a refused case
    // repeats the state before it.
    struct Case
    {
        const char* name;
        std::string body;
        const char* user;
        int status;
        const char* objects;
        const char* edges;
        const char* severity;
    };
    // Each case builds on the last. The first four are refused and change nothing, including
    // process 40 in the body spoiled by type 27. Process 40 alone brings no edge; detection 1 then
    // joins it to computer 100. The last case adds module 300 along with detection 2, and edges to
    // the module appear for detection 1 too, although that was added earlier. Edges thus depend on
    // what the incident holds, not on the order of adding: three for each detection, six in all.
    const Case cases[] = {
        {"no body", "", webtest::aliceUuid, 400, "3:100\n", "NULL\n", "0\n"},
        {"a type beyond the last one spoils the whole body",
         R"({"relations": [{"objectType": 4, "objectIds": [40]}, {"objectType": 27, "objectIds": [1]}]})",
         webtest::aliceUuid, 400, "3:100\n", "NULL\n", "0\n"},
        {"no relations", R"({"withoutOccurrences": true})", webtest::aliceUuid, 400, "3:100\n", "NULL\n", "0\n"},
        {"bob cannot see Sales", R"({"relations": [{"objectType": 4, "objectIds": [40]}]})", webtest::bobUuid, 403,
         "3:100\n", "NULL\n", "0\n"},
        {"objects without detections change no severity", R"({"relations": [{"objectType": 4, "objectIds": [40]}]})",
         webtest::aliceUuid, 200, "3:100,4:40\n", "NULL\n", "0\n"},
        {"a detection scoring 50 makes a LOW incident MEDIUM and joins its objects",
         R"({"relations": [{"objectType": 1, "objectIds": [1]}]})", webtest::aliceUuid, 200, "1:1,3:100,4:40\n",
         "3:100-4:40@1\n", "1\n"},
        {"a detection scoring 80 makes it HIGH",
         R"({"relations": [{"objectType": 1, "objectIds": [2]}, {"objectType": 0, "objectIds": [300]}]})",
         webtest::aliceUuid, 200, "0:300,1:1,1:2,3:100,4:40\n",
         "0:300-3:100@1,0:300-4:40@1,3:100-4:40@1,0:300-3:100@2,0:300-4:40@2,3:100-4:40@2\n", "2\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto reply = send("POST", path, c.body, c.user);
        EXPECT_EQ(reply.status(), c.status) << reply.body();
        EXPECT_EQ(objects(), c.objects);
        EXPECT_EQ(edges(), c.edges);
        EXPECT_EQ(sql("SELECT severity FROM incidents"), c.severity);
    }
    // A detection scoring less never lowers it.
    sql("UPDATE incidents SET severity = 2; SELECT 1");
    // Detection 1 is already in the incident, and adding it again succeeds. Its score of 50 would
    // mean severity 1, below the 2 that is stored, so the stored value stays.
    ASSERT_EQ(send("POST", path, R"({"relations": [{"objectType": 1, "objectIds": [1]}]})").status(), 200);
    EXPECT_EQ(sql("SELECT severity FROM incidents"), "2\n");
    // Four requests succeeded, but they carried five relations between them, 1 + 1 + 2 + 1, and
    // the history has five records to match.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM action_history WHERE object_type = 13 AND operation = 102 AND status = 0"),
              "5\n");
    int forbidden = 0;
    // Status 1 marks a request refused for want of the right, here bob's one attempt. The
    // malformed bodies sent by alice do not count towards it.
    for (const ah::ActionHistoryRecord& record : auditStore.records())
        if (record.status == 1 && record.objectType == 13 && record.operation == 102 && record.objectId == id)
            ++forbidden;
    EXPECT_EQ(forbidden, 1);
}

TEST_F(FrontendIncidentObjectRoutes, RemovedObjectsTakeTheirEdgesAlong)
{
    const std::int64_t id =
        createIncidentOf(R"([{"objectType": 3, "objectIds": [100]}, {"objectType": 4, "objectIds": [40]},)"
                         R"( {"objectType": 0, "objectIds": [300]}, {"objectType": 1, "objectIds": [1, 2]}])");
    // Fatal, since the cases below only make sense when starting from all six edges: three object
    // pairs for each of the two detections.
    ASSERT_EQ(edges(), "0:300-3:100@1,0:300-4:40@1,3:100-4:40@1,0:300-3:100@2,0:300-4:40@2,3:100-4:40@2\n");
    const std::string path = "/FRONTEND/INCIDENTS/" + std::to_string(id) + "/OBJECTS";
    struct Case
    {
        const char* name;
        std::string body;
        int status;
        const char* objects;
        const char* edges;
    };
    // The id in the selection means whatever objectType says: 2 is a detection under type 1, and
    // 40 a process under type 4. Removing detection 2 drops the three edges marked @2. Removing
    // process 40 then drops the two remaining edges that touch it and leaves 0:300-3:100@1. The
    // first two cases fail and must leave everything as it was.
    const Case cases[] = {
        {"no object type", selecting(2) + "}", 400, "0:300,1:1,1:2,3:100,4:40\n",
         "0:300-3:100@1,0:300-4:40@1,3:100-4:40@1,0:300-3:100@2,0:300-4:40@2,3:100-4:40@2\n"},
        {"users have no list to select from", selecting(2) + R"(, "objectType": 9})", 500, "0:300,1:1,1:2,3:100,4:40\n",
         "0:300-3:100@1,0:300-4:40@1,3:100-4:40@1,0:300-3:100@2,0:300-4:40@2,3:100-4:40@2\n"},
        {"a detection takes the edges it carries", selecting(2) + R"(, "objectType": 1})", 200,
         "0:300,1:1,3:100,4:40\n", "0:300-3:100@1,0:300-4:40@1,3:100-4:40@1\n"},
        {"a process takes the edges that end at it", selecting(40) + R"(, "objectType": 4})", 200, "0:300,1:1,3:100\n",
         "0:300-3:100@1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto reply = send("DELETE", path, c.body);
        EXPECT_EQ(reply.status(), c.status) << reply.body();
        if (c.status == 200)
        {
            // Counts the objects removed and not their edges: it is 1 for detection 2 although
            // three edges went with it.
            EXPECT_EQ(parse(reply)->asObject().find("affectedRows")->asInt(), 1) << reply.body();
        }
        EXPECT_EQ(objects(), c.objects);
        EXPECT_EQ(edges(), c.edges);
    }
    // One record for each of the two removals that succeeded; the 400 and the 500 leave none with
    // status 0.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM action_history WHERE object_type = 13 AND operation = 103 AND status = 0"),
              "2\n");
    // bob selects computer 100, which is in the incident, so the refusal is about his right. The
    // object list afterwards shows that it is still there.
    EXPECT_EQ(send("DELETE", path, selecting(100) + R"(, "objectType": 3})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(objects(), "0:300,1:1,3:100\n");
}

TEST_F(FrontendIncidentObjectRoutes, TheIncidentListsItsModulesAndReturnsItsRelatedObjectsOnRequest)
{
    const std::int64_t id =
        createIncidentOf(R"([{"objectType": 3, "objectIds": [100]}, {"objectType": 4, "objectIds": [40]},)"
                         R"( {"objectType": 0, "objectIds": [300, 301]}, {"objectType": 1, "objectIds": [1, 2]}])");
    const std::string path = "/FRONTEND/INCIDENT/" + std::to_string(id);

    const auto modules = send("GET", path + "/MODULES");
    ASSERT_EQ(modules.status(), 200) << modules.body();
    const auto moduleList = parse(modules)->asObject().find("modules")->asArray().elements();
    ASSERT_EQ(moduleList.size(), 2u) << modules.body();
    // Gathered into a set because the order of the modules is not part of what is checked.
    std::set<std::int64_t> moduleIds;
    for (const utils::JsonValuePtr& module : moduleList)
        moduleIds.insert(module->asObject().find("id")->asInt());
    EXPECT_EQ(moduleIds, (std::set<std::int64_t>{300, 301}));
    EXPECT_EQ(send("GET", path + "/MODULES", "", webtest::bobUuid).status(), 403);

    // modules and detections are the expected sizes of those two lists. The incident has one
    // computer and one process, so a limit of 1 cannot shorten their lists, but it cuts modules
    // and detections from 2 to 1. The limit thus applies to each list and not to the total.
    struct Case
    {
        std::string body;
        std::size_t modules;
        std::size_t detections;
    };
    for (const Case& c :
         {Case{R"({"returnRelatedObjects": true})", 2, 2}, Case{R"({"returnRelatedObjects": true, "limit": 1})", 1, 1}})
    {
        SCOPED_TRACE(c.body);
        const auto reply = send("POST", path, c.body);
        ASSERT_EQ(reply.status(), 200) << reply.body();
        // Keeps the document alive while root and related refer into it.
        const utils::JsonValuePtr document = parse(reply);
        const utils::JsonObject& root = document->asObject();
        EXPECT_EQ(root.find("incident")->asObject().find("id")->asInt(), id);
        EXPECT_EQ(root.find("incident")->asObject().find("name")->asString(), "Objects");
        const utils::JsonObject& related = root.find("relatedObjects")->asObject();
        EXPECT_EQ(related.find("computers")->asArray().elements().size(), 1u);
        EXPECT_EQ(related.find("modules")->asArray().elements().size(), c.modules);
        EXPECT_EQ(related.find("processes")->asArray().elements().size(), 1u);
        const auto detections = related.find("detections")->asArray().elements();
        ASSERT_EQ(detections.size(), c.detections) << reply.body();
        // Detection 1 comes first in both cases, so it is also the one that a limit of 1 keeps.
        EXPECT_EQ(detections[0]->asObject().find("severityScore")->asInt(), 50) << reply.body();
    }
    // Without the flag the incident alone, as before.
    const auto plain = send("POST", path, "{}");
    ASSERT_EQ(plain.status(), 200);
    // The shape of the reply depends on the flag: with it the incident sits under "incident"
    // beside "relatedObjects", and without it the incident's fields are at the top level.
    EXPECT_EQ(parse(plain)->asObject().find("id")->asInt(), id);
    EXPECT_FALSE(parse(plain)->asObject().find("relatedObjects"));

    // A related object that is gone fails the read rather than being left out.
    sql("DELETE FROM processes; SELECT 1");
    EXPECT_EQ(send("POST", path, R"({"returnRelatedObjects": true})").status(), 500);
}

}  // namespace
