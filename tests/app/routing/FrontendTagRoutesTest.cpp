// The console's tag routes over the real listener and database: attaching and detaching on grid selections,
// removing a tag everywhere, counting its objects, the tags of selected objects and the tag list. Modules
// 1 (seen on pc-sales), 2 (pc-lab) and 3 (loaded by pc-lab's process), and rule 7 in the group Sales.
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/ITagsChangeNotice.h"

namespace
{

// The tests send tag requests through the console's routes and then compare three traces of each
// one: the reply, the rows in object_tags and action_history, and the calls that reached the tags
// notice. The fixture's constructor clears the tag tables, inserts objects with fixed ids and puts
// the recording notice into the services before the routes are rebound, so the tests can name ids
// and count calls exactly. Alice holds the tag right in every listed group and bob in Lab only.
// Bob is also stopped at the route itself until a test clears authorization.withoutRights, which
// separates the route's check from the checks on single objects.
class RecordingTagsNotice : public web::ITagsChangeNotice
{
public:
    // The counter is atomic, so a call arriving on another thread than the test's needs no lock
    // here.
    void executableTagsChanged() override { ++executables; }
    void computerTagsChanged(const std::vector<int>& computerIds) override
    {
        std::lock_guard lock(m_mutex);
        // Each call becomes one entry, so {{100, 200}} means a single call with two computers,
        // while two separate calls would give {{100}, {200}}.
        m_computers.push_back(computerIds);
    }
    std::vector<std::vector<int>> computers() const
    {
        std::lock_guard lock(m_mutex);
        // The copy is made under the lock, so the caller can compare it while further calls may
        // still be appending.
        return m_computers;
    }

    std::atomic<int> executables{0};

private:
    // Mutable because the const reader has to lock it as well.
    mutable std::mutex m_mutex;
    std::vector<std::vector<int>> m_computers;
};

// Objects are addressed by a type number and an id. In these tests 3 is a computer, 5 a rule and 0
// an executable; 8 (a blocked hash) and 12 (a loaded module) are accepted in requests but end up
// as type 0 in the database.
class FrontendTagRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendTagRoutes()
    {
        // The deletes come first because the tests count whole tables, such as every row of
        // object_tags or action_history. The process id 10000000002 is larger than 32 bits can
        // hold, so the loaded-module request also shows that such an id survives the way through
        // the JSON body.
        world.database.query(
            "DELETE FROM object_tags; DELETE FROM tags; DELETE FROM tags_localization; DELETE FROM action_history;"
            "INSERT INTO modules (moduleId, sha1, sha256, module_type_flags, flags) VALUES"
            " (1, UNHEX(REPEAT('11', 20)), NULL, 0, 1), (2, UNHEX(REPEAT('22', 20)), NULL, 0, 1),"
            " (3, UNHEX(REPEAT('33', 20)), NULL, 4, 1);"
            "INSERT INTO module_paths (pathId, moduleId, mdId, mfId, mountPoint) VALUES (1, 1, 0, 0, 0);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (1, 100, 1), (2, 200, 1), (3, 200, 1);"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, "
            "UNHEX(SHA2('x', 256)), 'x.exe');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
            "processId) VALUES (11, 2, 200, '2026-12-01', 0, 1, '2026-12-01', 10000000002);"
            "INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES (10000000002, 3, 0, 0, 0);"
            "INSERT INTO rules (id, family_id, xml, access_group_id) VALUES (7, 7, '<rule/>', 10);");
        // The tag right: alice everywhere, bob in Lab only.
        const taliso::AccessRight tagRight{web::consoleRightId(0x7022, 0x3), taliso::AccessType::Write};
        // Holding the right is recorded per group, so the same user can pass the check for one
        // object and fail it for another. Bob's shorter list below is what the refusal tests rest
        // on.
        world.rights.users[world.alice].groupsOfRight[tagRight] = {
            utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
            utils::parseUuid(gridcaptest::kLabUuid), utils::parseUuid(gridcaptest::kAcmeUuid)};
        world.rights.users[world.bob].groupsOfRight[tagRight] = {utils::parseUuid(gridcaptest::kLabUuid)};
        // The services start as the fixture's usual set and only the notice is exchanged. The
        // routes use it from rebind on, so the member has to be set before that call.
        web::FrontendConsoleServices services = baseServices();
        services.tagsChanged = &notice;
        rebind(services);
    }

    // The text has one line per row, tabs between columns and a newline at the end, which is why
    // expected values look like "4\n" or "90\t4\n91\t1\n".
    std::string sql(const std::string& text) { return world.database.query(text); }

    // The names of the object's tags, comma-joined in name order; "NULL" for none.
    std::string tagsOf(int type, std::int64_t id)
    {
        // An aggregate without GROUP BY gives one row even when nothing matches, so an untagged
        // object reads as "NULL\n" and not as empty text. The ORDER BY inside makes the result
        // independent of the order in which tags were attached.
        return sql("SELECT GROUP_CONCAT(t.name ORDER BY t.name) FROM object_tags ot JOIN tags t ON t.id = ot.tag_id "
                   "WHERE ot.object_type = " +
                   std::to_string(type) + " AND ot.object_id = " + std::to_string(id));
    }

    // The ids go into the array as they are, and extra lands just before the closing brace, so it
    // must begin with a comma. For example, selecting(3, "100") ends in "objectType": 3} and
    // selects the one id 100.
    static std::string selecting(int objectType, const std::string& ids, const std::string& extra = "")
    {
        return R"({"selection": [{"column": "id", "uniqueIds": [)" + ids +
               R"(], "selectAll": false}], "objectType": )" + std::to_string(objectType) + extra + "}";
    }

    // Both tag lists are raw JSON array contents: names bring their own quotes, an empty string
    // gives an empty array, and a bare 7 can be passed to send a tag of the wrong type.
    static std::string update(int objectType, const std::string& ids, const std::string& added,
                              const std::string& removed, const std::string& extra = "")
    {
        return selecting(objectType, ids, R"(, "added": [)" + added + R"(], "removed": [)" + removed + "]" + extra);
    }

    // A body that does not parse fails the test with its status and text, yet the caller still
    // gets an empty array and not an exception.
    static utils::JsonValuePtr parse(const httptest::RawReply& reply)
    {
        try
        {
            return utils::JsonValue::parseTextDefault(reply.body());
        }
        catch (const std::exception&)
        {
            // ADD_FAILURE is used because the fatal ASSERT macros return without a value and so
            // cannot stand in a function that returns one.
            ADD_FAILURE() << "not JSON: " << reply.status() << " " << reply.body();
            return utils::JsonValue::parseTextDefault("[]");
        }
    }

    // "name/localizedName" of each tag of a list reply, "null" for no localized name.
    static std::vector<std::string> tagTexts(const httptest::RawReply& reply)
    {
        // The texts keep the order of the reply, so a comparison with a vector checks the sorting
        // too.
        std::vector<std::string> texts;
        const utils::JsonValuePtr root = parse(reply);
        // Wrong shapes are returned as a telling text, which then shows up in the failed
        // comparison of the caller.
        if (!root->isArray())
            return {"not an array"};
        for (const utils::JsonValuePtr& entry : root->asArray().elements())
        {
            const utils::JsonValuePtr name = entry->isObject() ? entry->asObject().find("name") : nullptr;
            const utils::JsonValuePtr localized = entry->isObject() ? entry->asObject().find("localizedName") : nullptr;
            // A missing member and a JSON null are different things here: without the member the
            // entry is malformed, while a null localizedName is a valid answer.
            if (!name || !localized)
                return {"malformed entry"};
            texts.push_back(name->asString() + "/" +
                            (localized->isNull() ? std::string("null") : localized->asString()));
        }
        return texts;
    }

    RecordingTagsNotice notice;
};

TEST_F(FrontendTagRoutes, TaggingComputersRecordsEachBindingAndUpdatesExactlyThoseComputers)
{
    const httptest::RawReply reply =
        send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "100, 200", R"("Critical", "VIP")", ""));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // Two tags on two computers make four bindings, but the reply counts the computers.
    EXPECT_EQ(parse(reply)->asObject().find("affectedRows")->asInt(), 2);
    EXPECT_EQ(tagsOf(3, 100), "Critical,VIP\n");
    EXPECT_EQ(tagsOf(3, 200), "Critical,VIP\n");
    // Both computers are reported in one call, not one call per computer or per tag.
    EXPECT_EQ(notice.computers(), (std::vector<std::vector<int>>{{100, 200}}));
    EXPECT_EQ(notice.executables, 0);
    // One record per new binding, naming the tag and the caller.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM action_history ah JOIN tags t ON t.id = ah.second_id WHERE ah.operation = 90 "
                  "AND ah.object_type = 3 AND ah.status = 0 AND HEX(ah.user_uuid) = UPPER(REPLACE('" +
                  std::string(webtest::aliceUuid) + "', '-', ''))"),
              "4\n");

    // Attaching again changes nothing and records nothing; detaching ends the binding with one record.
    ASSERT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "100", R"("Critical")", R"("VIP")")).status(), 200);
    EXPECT_EQ(tagsOf(3, 100), "Critical\n");
    // Computer 200 was not in the second selection, so it keeps both tags.
    EXPECT_EQ(tagsOf(3, 200), "Critical,VIP\n");
    // Operation 90 is still at 4, since Critical was already attached to computer 100; the
    // detached VIP adds the single 91.
    EXPECT_EQ(sql("SELECT operation, COUNT(*) FROM action_history GROUP BY operation ORDER BY operation"),
              "90\t4\n91\t1\n");
}

TEST_F(FrontendTagRoutes, AnAddedTagWithACommaIsRefusedWhileARemovedOneIsNot)
{
    // The valid name stands first on purpose: the checks that follow show that "fine" was neither
    // attached nor even created when a later name is refused.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "100", R"("fine", "a,b")", "")).status(), 400);
    EXPECT_EQ(tagsOf(3, 100), "NULL\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM tags"), "0\n");
    EXPECT_TRUE(notice.computers().empty());

    // No object carries "a,b", so there is nothing to detach, and the request still succeeds and
    // attaches the other tag.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "100", R"("fine")", R"("a,b")")).status(), 200);
    EXPECT_EQ(tagsOf(3, 100), "fine\n");
}

TEST_F(FrontendTagRoutes, BlockedHashesAndLoadedModulesAreTaggedOnTheirExecutables)
{
    // The selection names type 8, but each binding is written for the module with the same id
    // under type 0.
    const httptest::RawReply blocked = send("POST", "/FRONTEND/TAGS/UPDATE", update(8, "1, 2, 3", R"("Blocked")", ""));
    ASSERT_EQ(blocked.status(), 200) << blocked.body();
    EXPECT_EQ(parse(blocked)->asObject().find("affectedRows")->asInt(), 3);
    for (const int module : {1, 2, 3})
        EXPECT_EQ(tagsOf(0, module), "Blocked\n") << module;
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags WHERE object_type = 8"), "0\n");
    // Three executables in one request lead to one call.
    EXPECT_EQ(notice.executables, 1);

    // Module 3 is loaded by the process given here. A request for type 12 without processId is
    // refused, as the table of malformed updates shows.
    const httptest::RawReply loaded =
        send("POST", "/FRONTEND/TAGS/UPDATE", update(12, "3", R"("Loaded")", "", R"(, "processId": 10000000002)"));
    ASSERT_EQ(loaded.status(), 200) << loaded.body();
    // Blocked is still there from the first request, so both object types add to the same
    // executable's tags.
    EXPECT_EQ(tagsOf(0, 3), "Blocked,Loaded\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags WHERE object_type = 12"), "0\n");
    // The counter runs on through the test: one call from the blocked hashes and one from the
    // loaded module.
    EXPECT_EQ(notice.executables, 2);
    EXPECT_TRUE(notice.computers().empty());
}

TEST_F(FrontendTagRoutes, MalformedOrForbiddenUpdatesChangeNothing)
{
    struct Case
    {
        std::string body;
        int status;
    };
    // The statuses differ by kind: an empty body or an unknown object type gives 500, a missing or
    // wrongly typed member 400, and a well-formed request for a computer that does not exist 404.
    // The rows share one database, which works because none of them may leave anything behind.
    const std::vector<Case> cases = {
        {"", 500},
        {update(9, "100", R"("x")", ""), 500},
        {selecting(3, "100", R"(, "removed": [])"), 400},
        {selecting(3, "100", R"(, "added": ["x"])"), 400},
        {R"({"selection": [{"column": "id", "uniqueIds": [100]}], "added": ["x"], "removed": []})", 400},
        {update(3, "100", R"(7)", ""), 400},
        // The process of a loaded-modules grid and the module of a processes grid are required.
        {update(12, "3", R"("x")", ""), 400},
        {update(4, "10000000002", R"("x")", ""), 400},
        {R"({"objectType": 3, "added": ["x"], "removed": []})", 400},
        {update(3, "999", R"("x")", ""), 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", c.body).status(), c.status) << c.body;
    EXPECT_TRUE(
        world.database.log.contains("An error occurred while trying to update tags: invalid object type detected!"));

    // bob lacks the route's right; with it, he still cannot tag a computer of Sales.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "100", R"("x")", ""), webtest::bobUuid).status(), 403);
    // This opens the route to bob, while his tag right still covers Lab alone, so the next two
    // requests differ only in the computer's group.
    authorization.withoutRights.clear();
    // A computer of Sales answers bob with 404, the same status as the unknown id 999 above.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "100", R"("x")", ""), webtest::bobUuid).status(), 404);
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/UPDATE", update(3, "200", R"("x")", ""), webtest::bobUuid).status(), 200);

    // The one binding is from bob's accepted request, so no refused request in this test left a
    // row.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags"), "1\n");
    EXPECT_EQ(tagsOf(3, 200), "x\n");
}

TEST_F(FrontendTagRoutes, RemovingATagOnARuleNeedsTheTagRightInTheRulesGroup)
{
    // The tag sits on rule 7 in Sales and on computer 200 in Lab, so bob has the right for one of
    // its two objects.
    sql("INSERT INTO tags (id, name) VALUES (50, 'Shared');"
        "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (50, 7, 5), (50, 200, 3)");

    // The route itself needs the tag right.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/50/DELETE", "", webtest::bobUuid).status(), 403);
    // With it, bob holds it in Lab but not in Sales, where the rule is: nothing is removed.
    authorization.withoutRights.clear();
    // This 403 comes from the rule's group, not from the route. Even the binding on computer 200
    // stays, so the removal is refused as a whole.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/50/DELETE", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags WHERE tag_id = 50"), "2\n");
    EXPECT_TRUE(notice.computers().empty());

    const httptest::RawReply removed = send("POST", "/FRONTEND/TAGS/50/DELETE");
    ASSERT_EQ(removed.status(), 200) << removed.body();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags WHERE tag_id = 50"), "0\n");
    // Each removed binding has its own record, and ordering by object type puts the computer (3)
    // before the rule (5).
    EXPECT_EQ(sql("SELECT object_id, second_id, object_type, operation FROM action_history ORDER BY object_type"),
              "200\t50\t3\t91\n7\t50\t5\t91\n");
    // Only the computer is reported; the rule's binding leads to no call of either kind.
    EXPECT_EQ(notice.computers(), (std::vector<std::vector<int>>{{200}}));
    EXPECT_EQ(notice.executables, 0);
    // The tag is gone from the list: no object carries it.
    EXPECT_EQ(parse(send("POST", "/FRONTEND/TAGS/0", R"({"frontendFields": ["id", "name"]})"))
                  ->asObject()
                  .find("entities")
                  ->asArray()
                  .elements()
                  .size(),
              0u);
}

TEST_F(FrontendTagRoutes, ATagStaysWhenTheGroupOfAnObjectItIsOnCannotBeRead)
{
    sql("INSERT INTO tags (id, name) VALUES (51, 'Kept');"
        "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (51, 7, 5), (51, 200, 3)");
    {
        // The rules' access group cannot be read while its column is away.
        sql("ALTER TABLE rules RENAME COLUMN access_group_id TO access_group_away");
        // A shared_ptr runs its deleter even for a null pointer, which a unique_ptr would not, so
        // this works as a scope guard. The column gets its name back at the closing brace, before
        // the second removal and also if the block is left early.
        const std::shared_ptr<void> renamed(
            nullptr, [this](void*) { sql("ALTER TABLE rules RENAME COLUMN access_group_away TO access_group_id"); });
        EXPECT_EQ(send("POST", "/FRONTEND/TAGS/51/DELETE").status(), 500);
    }
    // The binding on the computer is kept too, although only the rule's group was unreadable: a
    // failed check leaves every binding in place.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags WHERE tag_id = 51"), "2\n");
    EXPECT_TRUE(notice.computers().empty());
    // Readable again, the same request removes it.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/51/DELETE").status(), 200);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags WHERE tag_id = 51"), "0\n");
}

TEST_F(FrontendTagRoutes, RemovingATagOfComputersAndExecutablesNeedsNoGroupCheck)
{
    sql("INSERT INTO tags (id, name) VALUES (60, 'Loose');"
        "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (60, 100, 3), (60, 1, 0)");
    // Bob passes the route but has no tag right in Sales, where computer 100 is. The removal works
    // all the same, because group rights are asked for rules and not for computers or executables.
    authorization.withoutRights.clear();
    ASSERT_EQ(send("POST", "/FRONTEND/TAGS/60/DELETE", "", webtest::bobUuid).status(), 200);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags"), "0\n");
    EXPECT_EQ(notice.executables, 1);
    EXPECT_EQ(notice.computers(), (std::vector<std::vector<int>>{{100}}));
}

TEST_F(FrontendTagRoutes, CountsPerTypeAndAnUnreadableTagId)
{
    sql("INSERT INTO tags (id, name) VALUES (50, 'Shared');"
        "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (50, 7, 5), (50, 100, 3), (50, 200, 3)");
    const httptest::RawReply counted = send("POST", "/FRONTEND/TAGS/50/COUNT");
    ASSERT_EQ(counted.status(), 200) << counted.body();
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    const utils::JsonValuePtr root = parse(counted);
    ASSERT_TRUE(root->isArray()) << counted.body();
    for (const utils::JsonValuePtr& entry : root->asArray().elements())
    {
        const utils::JsonValuePtr type = entry->asObject().find("type");
        const utils::JsonValuePtr count = entry->asObject().find("count");
        // This must be fatal, since the next line dereferences both pointers.
        ASSERT_TRUE(type && count) << counted.body();
        counts.emplace_back(type->asInt(), count->asInt());
    }
    // The pairs are type and count, in rising type order: two computers, then one rule.
    EXPECT_EQ(counts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 2}, {5, 1}})) << counted.body();
    const utils::JsonValuePtr none = parse(send("POST", "/FRONTEND/TAGS/51/COUNT"));
    // A tag id that does not exist is no error; it counts as an empty array.
    EXPECT_TRUE(none->isArray() && none->asArray().elements().empty());

    // A tag id beyond 32 bits: the count answers 500 and the removal 400, and nothing is removed.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/99999999999/COUNT").status(), 500);
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/99999999999/DELETE").status(), 400);
    // These are the three rows inserted at the start, untouched by the two refused ids.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_tags"), "3\n");
}

TEST_F(FrontendTagRoutes, TagsOfSelectedObjectsListEachTagOnceWithItsLocalizedName)
{
    // The fixture's users read in language 4.
    sql("INSERT INTO tags (id, name) VALUES (50, 'Shared'), (51, 'Own');"
        "INSERT INTO tags_localization (tag_id, language, text) VALUES (51, 4, 'Eigen'), (50, 1, 'Wspolny');"
        "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (50, 100, 3), (50, 200, 3), (51, 100, 3)");
    const httptest::RawReply listed = send("POST", "/FRONTEND/TAGS/LIST", selecting(3, "100, 200"));
    ASSERT_EQ(listed.status(), 200) << listed.body();
    // Shared is on both computers but appears once, and its only translation is in language 1, so
    // it has none for this user. The order follows the names, not the ids: Own is 51 and Shared is
    // 50.
    EXPECT_EQ(tagTexts(listed), (std::vector<std::string>{"Own/Eigen", "Shared/null"})) << listed.body();

    // A blocked hash's tags are its executable's.
    sql("INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (51, 2, 0)");
    // The binding was stored for type 0 and is found through type 8 with the same id.
    const httptest::RawReply blocked = send("POST", "/FRONTEND/TAGS/LIST", selecting(8, "2"));
    EXPECT_EQ(tagTexts(blocked), (std::vector<std::string>{"Own/Eigen"})) << blocked.body();

    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/LIST", "").status(), 500);
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/LIST", selecting(9, "100")).status(), 500);
    EXPECT_TRUE(world.database.log.contains(
        "An error occurred while trying to get tags for specific objects: invalid object type detected!"));
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/LIST", R"({"selection": []})").status(), 400);
    // bob does not see pc-sales: nothing of his selection is there.
    EXPECT_EQ(send("POST", "/FRONTEND/TAGS/LIST", selecting(3, "100"), webtest::bobUuid).status(), 404);
}

TEST_F(FrontendTagRoutes, TheTagListHidesTagsOfComputersTheCallerDoesNotSee)
{
    sql("INSERT INTO tags (id, name) VALUES (50, 'SalesOnly'), (51, 'LabOnly'), (52, 'OnARule');"
        "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (50, 100, 3), (51, 200, 3), (52, 7, 5)");
    // Collecting into a set leaves the order of the rows out of this check. If the reply has no
    // entities the set stays empty and the comparison below fails.
    const auto names = [this](const char* user) {
        const httptest::RawReply reply =
            send("POST", "/FRONTEND/TAGS/0", R"({"frontendFields": ["id", "name"]})", user);
        EXPECT_EQ(reply.status(), 200) << reply.body();
        std::set<std::string> found;
        const utils::JsonValuePtr entities = parse(reply)->asObject().find("entities");
        if (entities)
            for (const utils::JsonValuePtr& row : entities->asArray().elements())
                found.insert(row->asObject().find("name")->asString());
        return found;
    };
    EXPECT_EQ(names(webtest::aliceUuid), (std::set<std::string>{"LabOnly", "OnARule", "SalesOnly"}));
    // OnARule is listed for bob although its rule belongs to Sales: only bindings on computers he
    // cannot see hide a tag.
    EXPECT_EQ(names(webtest::bobUuid), (std::set<std::string>{"LabOnly", "OnARule"}));
}

}  // namespace
