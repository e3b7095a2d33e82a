/*
 * Sends real HTTP requests to the exclusion routes and the rules' target routes, and checks both
 * the reply and what is left in the database. A request passes through `send`, the listener and
 * the login gate to the handler; the test then reads the tables with SQL through `query`, so a
 * reply that claims more than was stored fails. The basic fixture gives the handler no reload
 * helper and no task control. The wired fixture swaps in a handler and listener that have both,
 * backed by the two fakes below. Googletest builds a new fixture object for each test, so the
 * counters start at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/threads/ThreadWorker.h"
#include "common/utils/ITimeSource.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"
#include "tests/support/RealTime.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/IRulesReloadTarget.h"
#include "web/handlers/IUsersTasksControl.h"

namespace
{

// Counts reload calls and does nothing else. The counters are atomic because the server side may
// raise them on its own threads while the test thread reads them. Flood prevention refreshes are
// ignored.
class CountingReloads : public web::IRulesReloadTarget
{
public:
    void reloadTargets() override { ++targets; }
    void markEngineForReload() override { ++engine; }
    void refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>&, bool) override {}
    std::atomic<int> targets{0};
    std::atomic<int> engine{0};
};

// Notes the tasks it is told to start or delete, in call order, and runs none. The vectors have no
// lock, so read them once `send` has returned and no other request is under way.
class RecordingTasks : public web::IUsersTasksControl
{
public:
    // A default-made shared_future has no shared state: valid() is false, so code that runs
    // against this fake must not call get() or wait() on the result.
    std::shared_future<int> pauseTask(std::int32_t, const da::AuditActor*) override { return {}; }
    std::shared_future<int> deleteTask(std::int32_t taskId, const da::AuditActor*) override
    {
        deleted.push_back(taskId);
        return {};
    }
    void resumeTask(std::int32_t, const da::AuditActor*, bool) override {}
    bool startTask(std::int32_t type, std::int32_t taskId) override
    {
        started.emplace_back(type, taskId);
        return true;
    }
    // Pairs of task type and task id, in the order of startTask's parameters.
    std::vector<std::pair<std::int32_t, std::int32_t>> started;
    std::vector<std::int32_t> deleted;
};

constexpr const char* kAllUuid = "00000000-0000-0000-7001-000000000001";

// Adds two rule families and a narrower set of rights to the base fixture. The base constructor
// has already started the listener when this constructor's body runs, but no request has been
// sent, so rows and rights are in place before the first `send`. bob is given nothing here, which
// makes him the user for refusals.
class RulesAndExclusionsExclusionRoutes : public rulesroutestest::RulesAndExclusionsRoutesFixture
{
protected:
    RulesAndExclusionsExclusionRoutes()
    {
        // Rule families 70 (in Lab) and 71 (in Sales), with the guids an import file names them by.
        world.database.query("INSERT INTO rules (id, family_id, guid, name, xml, access_group_id, creator_uuid) VALUES"
                             " (70, 70, UNHEX('70707070707070707070707070707070'), 'Lab rule', '<rule/>', 20, NULL),"
                             " (71, 71, UNHEX('71717171717171717171717171717171'), 'Sales rule', '<rule/>', 10, NULL)");
        // alice may manage exclusions and rules everywhere but in Acme, and enable exclusions everywhere.
        auto& alice = world.rights.users[world.alice];
        // Acme is not in this set, and the tests that use group 30 rest on that: a request that
        // aims at 30 is refused, an import drops it, and a stored 30 survives a replacement of the
        // targets.
        const std::set<boost::uuids::uuid> managed{utils::parseUuid(kAllUuid),
                                                   utils::parseUuid(gridcaptest::kSalesUuid),
                                                   utils::parseUuid(gridcaptest::kLabUuid)};
        alice.groupsOfRight[{web::rights::createManageExclusion, taliso::AccessType::Write}] = managed;
        // An assignment and not an insertion: the base fixture has already given this right over
        // all the groups alice sees, and this takes Acme away again. The 400 expected for targets
        // [30] on the rule route depends on it.
        alice.groupsOfRight[{web::rights::createManageRules, taliso::AccessType::Write}] = managed;
        alice.groupsOfRight[{web::rights::importExportExclusions, taliso::AccessType::Write}] = managed;
        alice.groupsOfRight[{web::rights::importExportExclusions, taliso::AccessType::Read}] = managed;
        alice.groupsOfRight[{web::consoleRightId(0x7022, 0x23), taliso::AccessType::Write}] = managed;
        alice.groupsOfRight[{web::rights::groupsAndComputers, taliso::AccessType::Read}] = managed;
    }

    // The result is text, with a tab between columns and a newline after each row, so one row of
    // two columns reads "1\t1\n". Expected strings must include that last newline.
    std::string query(const std::string& sql) { return world.database.query(sql); }

    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        return utils::JsonValue::parseTextDefault(reply.body());
    }

    // The body the switch, delete and export routes take to pick one row by id: selection(7) gives
    // {"selection": [{"column": "id", "uniqueIds": [7], "selectAll": false}]}.
    static std::string selection(int id)
    {
        return R"({"selection": [{"column": "id", "uniqueIds": [)" + std::to_string(id) + R"(], "selectAll": false}]})";
    }
};

// Follows one exclusion through its life, so a step relies on the state the earlier ones left.
// Adding or moving a step that changes the exclusion also changes the history string expected at
// the end.
TEST_F(RulesAndExclusionsExclusionRoutes, AnExclusionIsCreatedReadChangedListedSwitchedAndDeleted)
{
    const httptest::RawReply created = send("PUT", "/FRONTEND/EXCLUSION", R"({"definition": {"name": " Backup ",
        "comment": "nightly", "simpleDefinition": {"0": {"fileNames": ["backup.exe", "b2.exe"]},
        "1": {"users": [""]}, "eventTypes": [3]}}, "ruleFamilyIds": [70], "targets": [10, 20]})");
    ASSERT_EQ(created.status(), 200) << created.body();
    const std::int64_t id = utils::JsonValue::getPath(json(created), "id")->asInt();
    // The name was sent with a blank on either side and must come back trimmed.
    EXPECT_EQ(utils::JsonValue::getPath(json(created), "name")->asString(), "Backup");
    EXPECT_EQ(agents.changes.load(), 1);
    const std::string i = std::to_string(id);
    EXPECT_EQ(query("SELECT value_b, enabled FROM exclusions WHERE id = " + i), "1\t1\n");
    // object_targets holds the targets of rules (type 5) and exclusions (type 6) in one table, so
    // an object id is unambiguous only together with its type.
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 ORDER BY 1"), "10\n20\n");
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule"), "70\n");

    const httptest::RawReply read = send("GET", "/FRONTEND/EXCLUSION/" + i);
    ASSERT_EQ(read.status(), 200) << read.body();
    const utils::JsonValuePtr simple = utils::JsonValue::getPath(json(read), "definition.simpleDefinition");
    EXPECT_EQ(utils::JsonValue::getPath(simple, "0.fileNames")->asStringVector(),
              (std::vector<std::string>{"backup.exe", "b2.exe"}));
    // The one empty user name must survive the round trip as a list with one empty string, not as
    // an empty list.
    EXPECT_EQ(utils::JsonValue::getPath(simple, "1.users")->asStringVector(), (std::vector<std::string>{""}));
    // Sent as "eventTypes": [3] and read back under another member, "operations", with the value
    // 10.
    EXPECT_EQ(utils::JsonValue::getPath(simple, "operations")->asIntVector(), (std::vector<int>{10}));
    EXPECT_EQ(utils::JsonValue::getPath(json(read), "ruleFamilyIds")->asIntVector(), (std::vector<int>{70}));

    // The advanced form, without targets: the stored ones stay.
    const httptest::RawReply changed = send("POST", "/FRONTEND/EXCLUSION/" + i, R"({"definition": {"name": "Adv",
        "isAdvanced": true, "advancedDefinition": "<definition><process><condition component=\"FileItem\"
        property=\"FileName\" condition=\"is\" value=\"x.exe\"/></process></definition>"}, "ruleFamilyIds": [70, 71]})");
    ASSERT_EQ(changed.status(), 200) << changed.body();
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 ORDER BY 1"), "10\n20\n");
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule ORDER BY 1"), "70\n71\n");
    const httptest::RawReply advanced = send("GET", "/FRONTEND/EXCLUSION/" + i);
    ASSERT_EQ(advanced.status(), 200);
    // Just the condition's value is looked for, so the test does not depend on how the returned
    // XML is laid out.
    const std::string definition =
        utils::JsonValue::getPath(json(advanced), "definition.advancedDefinition")->asString();
    EXPECT_NE(definition.find(R"(value="x.exe")"), std::string::npos) << definition;
    // A change keeps the guid, even when the definition goes from the simple to the advanced form.
    // An import finds an existing exclusion by this guid.
    EXPECT_EQ(utils::JsonValue::getPath(json(advanced), "guid")->asString(),
              utils::JsonValue::getPath(json(read), "guid")->asString());

    const httptest::RawReply names = send("GET", "/FRONTEND/EXCLUSIONS/NAMES");
    ASSERT_EQ(names.status(), 200);
    // Compared as exact text, so the blank the JSON writer puts after the colon is part of the
    // expectation.
    EXPECT_EQ(names.body(), R"({"names": ["Adv"]})");

    const httptest::RawReply page = send("POST", "/FRONTEND/EXCLUSIONS/0", R"({"frontendFields": ["id", "name"]})");
    ASSERT_EQ(page.status(), 200) << page.body();
    EXPECT_NE(page.body().find("\"Adv\""), std::string::npos) << page.body();

    const httptest::RawReply disabled = send("POST", "/FRONTEND/EXCLUSIONS/DISABLE", selection(static_cast<int>(id)));
    ASSERT_EQ(disabled.status(), 200) << disabled.body();
    EXPECT_EQ(query("SELECT enabled FROM exclusions"), "0\n");
    ASSERT_EQ(send("POST", "/FRONTEND/EXCLUSIONS/ENABLE", selection(static_cast<int>(id))).status(), 200);
    EXPECT_EQ(query("SELECT enabled FROM exclusions"), "1\n");

    const httptest::RawReply deleted = send("POST", "/FRONTEND/EXCLUSIONS/DELETE", selection(static_cast<int>(id)));
    ASSERT_EQ(deleted.status(), 200) << deleted.body();
    EXPECT_EQ(deleted.body(), R"({"affectedRows": 1})") << deleted.body();
    // Deletion keeps the row and sets its state to 1; reading the exclusion through the route must
    // fail from then on.
    EXPECT_EQ(query("SELECT state FROM exclusions"), "1\n");
    EXPECT_EQ(send("GET", "/FRONTEND/EXCLUSION/" + i).status(), 500);
    // Five requests changed something: create, change, disable, enable and delete. The bound is a
    // minimum, so several notices for one request pass as well.
    EXPECT_GE(agents.changes.load(), 5);
    // Created, bound to 70, changed, bound to 71, disabled, enabled, deleted: stored with the changes.
    EXPECT_EQ(query("SELECT GROUP_CONCAT(operation ORDER BY id) FROM action_history WHERE object_type = 6"),
              "1,70,2,70,5,4,3\n");
}

TEST_F(RulesAndExclusionsExclusionRoutes, RefusedRequestsStoreNothing)
{
    struct Case
    {
        const char* body;
        int status;
    };
    // In order: no body, no rule family, a name that is blank once trimmed, an advanced definition
    // that carries actions, and targets of which one is out of alice's reach. The last case shows
    // that group 30 refuses the whole request, although she may manage 20.
    const Case cases[] = {
        {"", 400},
        {R"({"definition": {"name": "A", "simpleDefinition": {}}, "ruleFamilyIds": []})", 500},
        {R"({"definition": {"name": "   ", "simpleDefinition": {}}, "ruleFamilyIds": [70]})", 500},
        {R"({"definition": {"name": "A", "isAdvanced": true,
             "advancedDefinition": "<definition/><actions><action>KillProcess</action></actions>"},
             "ruleFamilyIds": [70]})",
         500},
        {R"({"definition": {"name": "A", "simpleDefinition": {}}, "ruleFamilyIds": [70], "targets": [20, 30]})", 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("PUT", "/FRONTEND/EXCLUSION", c.body).status(), c.status) << c.body;
    EXPECT_EQ(send("PUT", "/FRONTEND/EXCLUSION",
                   R"({"definition": {"name": "A", "simpleDefinition": {}}, "ruleFamilyIds": [70]})", webtest::bobUuid)
                  .status(),
              403)
        << "changing exclusions needs the right to manage them";
    // Checked once, after the loop and bob's request, so a row or a notice left by any of the six
    // requests fails here.
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions"), "0\n");
    EXPECT_EQ(agents.changes.load(), 0);
}

TEST_F(RulesAndExclusionsExclusionRoutes, TargetsAreReplacedKeepingThoseTheCallerMayNotManage)
{
    // Written straight into the table, since alice cannot set group 30 through the route. Posting
    // [20] then leaves 20 and 30: 10 is hers to drop, 20 is added and 30 is kept.
    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 70, 30), (5, 70, 10)");
    const httptest::RawReply updated = send("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": [20]})");
    ASSERT_EQ(updated.status(), 200) << updated.body();
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 ORDER BY 1"), "20\n30\n")
        << "Acme stays: alice may not manage rules there";
    EXPECT_EQ(agents.changes.load(), 1);

    const httptest::RawReply details = send("GET", "/FRONTEND/RULE/70/TARGETS");
    ASSERT_EQ(details.status(), 200) << details.body();
    EXPECT_NE(details.body().find("\"Lab\""), std::string::npos) << details.body();

    // Six refusals that must leave the targets as they are, which the query after them confirms.
    // bob fails both ways: he has no right to change rule 70, and rule 71 lies in Sales, which he
    // cannot see.
    EXPECT_EQ(send("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": [30]})").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/RULE/70/TARGETS", R"({"other": 1})").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": ["x"]})").status(), 400);
    // The empty list holds no target that could be refused, so this 400 is about the unknown rule
    // 999.
    EXPECT_EQ(send("POST", "/FRONTEND/RULE/999/TARGETS", R"({"targets": []})").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/RULE/70/TARGETS", R"({"targets": []})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/RULE/71/TARGETS", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 ORDER BY 1"), "20\n30\n");

    const httptest::RawReply created = send("PUT", "/FRONTEND/EXCLUSION", R"({"definition": {"name": "E",
        "simpleDefinition": {"0": {"fileNames": ["a"]}}}, "ruleFamilyIds": [70]})");
    ASSERT_EQ(created.status(), 200);
    const std::string id = std::to_string(utils::JsonValue::getPath(json(created), "id")->asInt());
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6"), "1\n")
        << "without targets the exclusion applies to the caller's group";
    ASSERT_EQ(send("POST", "/FRONTEND/EXCLUSION/" + id + "/TARGETS", R"({"targets": [10, 20]})").status(), 200);
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 ORDER BY 1"), "10\n20\n");
    const httptest::RawReply exclusionTargets = send("GET", "/FRONTEND/EXCLUSION/" + id + "/TARGETS");
    ASSERT_EQ(exclusionTargets.status(), 200);
    // alice sees both Sales and Lab, so no target is withheld from her and the count is 0.
    EXPECT_NE(exclusionTargets.body().find(R"("inaccessibleCount": 0)"), std::string::npos) << exclusionTargets.body();
}

TEST_F(RulesAndExclusionsExclusionRoutes, AnImportStoresEveryReadableExclusionAndListsTheOthers)
{
    const std::string document = R"(<?xml version="1.0" encoding="utf-8"?>
<EXCLUSIONS>
  <!-- two good, one naming no existing rule -->
  <exclusionMetadata><guid>e1000000-0000-0000-0000-000000000001</guid><rule-ref>70707070-7070-7070-7070-707070707070</rule-ref>
    <target>a1000000-0000-0000-0000-000000000010</target><target>a1000000-0000-0000-0000-000000000030</target>
    <rule><description><name>First</name><category>Exclusion</category></description>
      <definition><process><condition component="FileItem" property="FileName" condition="is" value="a.exe"/></process></definition></rule>
  </exclusionMetadata>
  <exclusionMetadata><rule-ref>71717171-7171-7171-7171-717171717171</rule-ref>
    <rule><description><name>Second</name><category>Exclusion</category></description>
      <definition><process><condition component="FileItem" property="FileName" condition="is" value="b.exe"/></process></definition></rule>
  </exclusionMetadata>
  <exclusionMetadata><rule-ref>99999999-9999-9999-9999-999999999999</rule-ref>
    <rule><description><name>Orphan</name></description><definition/></rule>
  </exclusionMetadata>
</EXCLUSIONS>)";
    // An import that fails in part still answers 200. The failure shows in "success", in the
    // counts (2 stored, 1 not) and in a message with the name of the exclusion left out, so the
    // status alone does not tell that everything was stored.
    const httptest::RawReply imported = send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", document);
    ASSERT_EQ(imported.status(), 200) << imported.body();
    const utils::JsonValuePtr summary = json(imported);
    EXPECT_FALSE(utils::JsonValue::getPath(summary, "success")->asBool());
    EXPECT_EQ(utils::JsonValue::getPath(summary, "totalImportedCount")->asInt(), 2);
    EXPECT_EQ(utils::JsonValue::getPath(summary, "notImportedCount")->asInt(), 1);
    EXPECT_NE(utils::JsonValue::getPath(summary, "errorInfo.message")->asString().find("Orphan"), std::string::npos)
        << imported.body();
    EXPECT_EQ(query("SELECT name FROM exclusions ORDER BY name"), "First\nSecond\n");
    // First names groups 10 and 30 and is stored with 10, where a create request with such a list
    // would be refused as a whole. Second names no target and gets group 1, as an exclusion
    // created without targets does.
    EXPECT_EQ(query("SELECT e.name, t.group_id FROM exclusions e JOIN object_targets t ON t.object_type = 6 AND "
                    "t.object_id = e.id ORDER BY 1, 2"),
              "First\t10\nSecond\t1\n")
        << "Acme is not taken: alice may not manage exclusions there";
    // One notice for the whole file, though two exclusions were stored.
    EXPECT_EQ(agents.changes.load(), 1);

    // The same file again changes the exclusion with the known guid instead of adding one.
    ASSERT_EQ(send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", document).status(), 200);
    EXPECT_EQ(query("SELECT name FROM exclusions WHERE guid = UNHEX('E1000000000000000000000000000001')"), "First\n");
    // Three and not four: First is found by its guid and changed, while Second carries no guid and
    // is added a second time.
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions"), "3\n");

    // Here a comment comes before the root element, whereas the document above has its comment
    // inside the root. The reply must say what the body should start with.
    const httptest::RawReply wrongRoot = send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", "<!-- c --><exclusions/>");
    EXPECT_EQ(wrongRoot.status(), 400);
    EXPECT_NE(wrongRoot.body().find("should start with"), std::string::npos) << wrongRoot.body();
    EXPECT_EQ(send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", "<exclusions><x/></exclusions>").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", "not xml").status(), 400);
}

TEST_F(RulesAndExclusionsExclusionRoutes, EveryOrderOfTheMetadataImportsTheSameExclusion)
{
    // One file of every order of guid, comment, advanced, targets and rule references, each exclusion under a
    // guid of its own; targets and rule references alternate between single elements and their wrappers.
    std::vector<int> order{0, 1, 2, 3, 4};
    // The root is in lower case here and in upper case in the test above; the import takes both.
    std::string document = "<exclusions>";
    int count = 0;
    // The body runs before next_permutation is called, so the sorted order 0 to 4 is covered too.
    // The loop ends when the call wraps round to that order and returns false, after 5! = 120
    // passes.
    do
    {
        // The two flags go through their four combinations as `count` rises: 0 wraps nothing, 1
        // the targets, 2 the rule references, 3 both. Over 120 passes each combination comes up 30
        // times.
        const bool wrapTargets = count % 2 == 1;
        const bool wrapRefs = count / 2 % 2 == 1;
        const std::string targets = std::string("<target>") + gridcaptest::kSalesUuid + "</target><target>" +
                                    gridcaptest::kLabUuid + "</target>";
        const std::string refs = "<rule-ref>70707070-7070-7070-7070-707070707070</rule-ref>"
                                 "<rule-ref>71717171-7171-7171-7171-717171717171</rule-ref>";
        // Indexed by the numbers in `order`, so the two must keep the same length; a sixth part
        // would make 720 orders and change the totals expected below. The guid ends in `count` as
        // twelve hex digits: 119 gives 000000000077.
        const std::string parts[] = {
            fmt::format("<guid>e2000000-0000-0000-0000-{:012x}</guid>", count),
            "<comment>why</comment>",
            "<advanced>1</advanced>",
            wrapTargets ? "<target-collection>" + targets + "</target-collection>" : targets,
            wrapRefs ? "<rule-refs>" + refs + "</rule-refs>" : refs,
        };
        document += "<exclusionMetadata>";
        for (const int part : order)
            document += parts[part];
        // The rule element comes last in every exclusion, so its own place among the metadata is
        // not varied.
        document += fmt::format(R"(<rule><description><name>Order {}</name><category>Exclusion</category>
            </description><definition><process><condition component="FileItem" property="FileName" condition="is"
            value="a.exe"/></process></definition></rule></exclusionMetadata>)",
                                count);
        ++count;
    } while (std::next_permutation(order.begin(), order.end()));
    document += "</exclusions>";

    const httptest::RawReply imported = send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", document);
    ASSERT_EQ(imported.status(), 200) << imported.body();
    const utils::JsonValuePtr summary = json(imported);
    EXPECT_TRUE(utils::JsonValue::getPath(summary, "success")->asBool()) << imported.body();
    EXPECT_EQ(utils::JsonValue::getPath(summary, "totalImportedCount")->asInt(), 120);
    // Equal totals show that no exclusion was taken for an earlier one and overwrote it.
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT guid) FROM exclusions"), "120\t120\n");
    EXPECT_EQ(query("SELECT DISTINCT comment, is_advanced FROM exclusions"), "why\t1\n");
    // The inner query makes one string per exclusion and DISTINCT folds equal ones, so a single
    // row means no exclusion has a different pair. The targets query below also counts, so an
    // exclusion left without targets would show as a total under 120.
    EXPECT_EQ(query("SELECT DISTINCT rules FROM (SELECT GROUP_CONCAT(rule_family_id ORDER BY rule_family_id) AS rules "
                    "FROM exclusions_to_rule GROUP BY exclusion_id) AS bound"),
              "70,71\n");
    EXPECT_EQ(query("SELECT COUNT(*), targets FROM (SELECT GROUP_CONCAT(group_id ORDER BY group_id) AS targets FROM "
                    "object_targets WHERE object_type = 6 GROUP BY object_id) AS aimed GROUP BY targets"),
              "120\t10,20\n");
}

TEST_F(RulesAndExclusionsExclusionRoutes, AnExportedExclusionIsImportedAgainUnderItsGuid)
{
    const httptest::RawReply created = send("PUT", "/FRONTEND/EXCLUSION", R"({"definition": {"name": "Tools \"2\"",
        "comment": "c", "simpleDefinition": {"0": {"fileNames": ["t.exe"]}}}, "ruleFamilyIds": [70, 71],
        "targets": [10]})");
    ASSERT_EQ(created.status(), 200) << created.body();
    const int id = static_cast<int>(utils::JsonValue::getPath(json(created), "id")->asInt());
    // Holds 32 hex digits and the newline that ends the row, hence the substr(0, 32) in the
    // comparison below.
    const std::string guid = query("SELECT HEX(guid) FROM exclusions");

    const httptest::RawReply exported = send("POST", "/FRONTEND/EXCLUSIONS/EXPORT", selection(id));
    ASSERT_EQ(exported.status(), 200) << exported.body();
    // The plain filename has its quotes replaced by underscores, because a quote would end the
    // quoted value. The filename* form carries the real name percent-encoded: a blank becomes %20
    // and a quote %22.
    EXPECT_EQ(exported.header("Content-Disposition").value_or(""),
              "attachment; filename=\"Tools _2_.xml\"; filename*=UTF-8''Tools%20%222%22.xml");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(exported.body().c_str())) << exported.body();
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "exclusionMetadata");
    EXPECT_STREQ(root.child_value("advanced"), "0");
    // Counts the references to families 70 and 71. The export wraps them in rule-ref-collection, a
    // name the import test above does not use, so importing this file below also shows that the
    // wrapper is read.
    EXPECT_EQ(std::distance(root.child("rule-ref-collection").children().begin(),
                            root.child("rule-ref-collection").children().end()),
              2);
    EXPECT_TRUE(root.child("rule"));

    // Deleted, then imported from the file: a new exclusion with the same guid, rules and targets.
    ASSERT_EQ(send("POST", "/FRONTEND/EXCLUSIONS/DELETE", selection(id)).status(), 200);
    const httptest::RawReply imported = send("POST", "/FRONTEND/EXCLUSIONS/IMPORT", exported.body());
    ASSERT_EQ(imported.status(), 200) << imported.body();
    EXPECT_TRUE(utils::JsonValue::getPath(json(imported), "success")->asBool()) << imported.body();
    // Deleted exclusions stay in the table, so the queries from here on ask for state = 0 to see
    // the live one alone.
    EXPECT_EQ(query("SELECT HEX(guid), name FROM exclusions WHERE state = 0"), guid.substr(0, 32) + "\tTools \"2\"\n");
    EXPECT_EQ(
        query("SELECT etr.rule_family_id FROM exclusions e JOIN exclusions_to_rule etr ON etr.exclusion_id = e.id "
              "WHERE e.state = 0 ORDER BY 1"),
        "70\n71\n");
    EXPECT_EQ(query("SELECT t.group_id FROM exclusions e JOIN object_targets t ON t.object_type = 6 AND t.object_id = "
                    "e.id WHERE e.state = 0"),
              "10\n");
    const int again = std::stoi(query("SELECT id FROM exclusions WHERE state = 0"));
    EXPECT_NE(send("POST", "/FRONTEND/EXCLUSIONS/EXPORT", selection(again), webtest::bobUuid).status(), 200)
        << "bob may not export what lies in Sales";
}

// The handler as the application wires it: with the engine's reload and the users' tasks.
class RulesAndExclusionsExclusionRoutesWired : public RulesAndExclusionsExclusionRoutes
{
protected:
    RulesAndExclusionsExclusionRoutesWired()
    {
        pool.start(&utils::makeThreadWorker, 1);
        // The old listener stops before the handler is replaced, so no request meets a
        // half-changed setup. `send` asks `server` for its port on each call and so finds the new
        // listener by itself.
        server->stop();
        // Filled by position, so the order must match the struct. The sixth entry is the reload
        // helper, which the base fixture passes as nullptr; the last is the task control, which
        // the base leaves out.
        handler = std::make_shared<web::RulesAndExclusionsHandler>(web::RulesAndExclusionsHandler::Collaborators{
            world.database.log, world.configuration, rulesData, *world.capability, access, &helper, agents, translator,
            staffTags, [](const jwt::Token&) { return false; },
            [](const jwt::Token&) { return std::string("Alice Analyst"); }, makeValidationEngine, nullptr, nullptr,
            &tasks});
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        application::addRulesAndExclusionsRoutes(*server, *gate, handler, audit, nullptr, false);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function with a value,
        // which a constructor does not allow.
        EXPECT_TRUE(server->start());
    }
    // The base destructor stops the server too, but it runs after `helper`, `pool` and `tasks` are
    // gone. Stopping here, listener first and pool second, ends the requests while the objects the
    // handler points to still exist.
    ~RulesAndExclusionsExclusionRoutesWired() override
    {
        server->stop();
        pool.stop();
    }

    CountingReloads reloads;
    RecordingTasks tasks;
    web::ServerTaskPool pool{"Server Pool", vqtest::realTime(), web::ServerTaskPool::defaultQueueSizeLimitCbk(),
                             web::ServerTaskPool::defaultConcurrentTasksLimitPerTagCbk(), 0};
    // Must stay below `reloads` and `pool`, which its constructor is given: members are built in
    // the order of declaration and destroyed in reverse.
    web::HandlerCapabilityRuleHelper helper{rulesData,          translator, world.database.log, reloads, pool,
                                            vqtest::realTime(), {}};
};

TEST_F(RulesAndExclusionsExclusionRoutesWired, ChangesReloadTheEngineAndAutoResolveRunsAResolvingTask)
{
    const httptest::RawReply created = send("PUT", "/FRONTEND/EXCLUSION", R"({"definition": {"name": "Quiet",
        "simpleDefinition": {"0": {"fileNames": ["q.exe"]}}}, "ruleFamilyIds": [70], "targets": [20],
        "autoResolve": true})");
    ASSERT_EQ(created.status(), 200) << created.body();
    const std::string id = std::to_string(utils::JsonValue::getPath(json(created), "id")->asInt());
    EXPECT_EQ(reloads.engine.load(), 1);
    EXPECT_EQ(reloads.targets.load(), 1) << "a new exclusion's targets are read again";
    EXPECT_EQ(agents.changes.load(), 1);
    // The stored task and the one passed to startTask must be the same: type 4, with the id from
    // this row. `task` keeps the row's newline, so the ids are compared with "\n" added.
    const std::string task = query("SELECT id FROM background_tasks WHERE type = 4 AND exclusion_id = " + id);
    ASSERT_FALSE(task.empty());
    ASSERT_EQ(tasks.started.size(), 1u);
    EXPECT_EQ(tasks.started[0].first, 4);
    EXPECT_EQ(std::to_string(tasks.started[0].second) + "\n", task);

    // A change stops the resolving task of the old definition first; without targets they are not reread.
    const httptest::RawReply changed = send("POST", "/FRONTEND/EXCLUSION/" + id, R"({"definition": {"name": "Quiet",
        "simpleDefinition": {"0": {"fileNames": ["q2.exe"]}}}, "ruleFamilyIds": [70]})");
    ASSERT_EQ(changed.status(), 200) << changed.body();
    ASSERT_EQ(tasks.deleted.size(), 1u);
    EXPECT_EQ(std::to_string(tasks.deleted[0]) + "\n", task);
    // The second request does not ask for autoResolve, so the old task is deleted and none takes
    // its place; the one start is still that of the creation.
    EXPECT_EQ(tasks.started.size(), 1u);
    EXPECT_EQ(reloads.engine.load(), 2);
    EXPECT_EQ(reloads.targets.load(), 1);
}

}  // namespace
