// The console's scripts: lists, groupings and the count under a computer group, and marking selected
// scripts safe or unsafe, over the real listener and database. Scripts ran in process 10000000001 on
// pc-sales (Sales) and in 10000000002 on pc-lab (Lab).
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

constexpr std::int64_t kSalesScript = 10000000001;
constexpr std::int64_t kLabScript = 10000000002;

class FrontendScriptRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendScriptRoutes()
    {
        world.database.query(
            "DELETE FROM action_history;"
            "INSERT INTO modules (moduleId, sha1, sha256, module_type_flags, safeFlag) VALUES"
            " (1, UNHEX(REPEAT('11', 20)), NULL, 0, 0), (2, UNHEX(REPEAT('22', 20)), NULL, 0, 0);"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, "
            "UNHEX(SHA2('x', 256)), 'wscript.exe a.js');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
            "processId) VALUES (10, 1, 100, '2026-12-01', 0, 1, '2026-12-01', 10000000001), (11, 2, 200, "
            "'2026-12-01', 0, 1, '2026-12-01', 10000000002);"
            "INSERT INTO processes_scripts (processId, url) VALUES (10000000001, 'file:///a.js'), "
            "(10000000002, 'file:///b.js');");
        // Marking scripts: alice everywhere, bob in Lab only.
        const taliso::AccessRight marking{web::consoleRightId(0x7022, 0x16), taliso::AccessType::Write};
        world.rights.users[world.alice].groupsOfRight[marking] = {
            utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
            utils::parseUuid(gridcaptest::kLabUuid), utils::parseUuid(gridcaptest::kAcmeUuid)};
        world.rights.users[world.bob].groupsOfRight[marking] = {utils::parseUuid(gridcaptest::kLabUuid)};
    }

    std::string sql(const std::string& text) { return world.database.query(text); }

    static utils::JsonValuePtr parse(const httptest::RawReply& reply)
    {
        try
        {
            utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(reply.body());
            if (root && root->isObject())
                return root;
        }
        catch (const std::exception&)
        {
        }
        ADD_FAILURE() << "not a JSON object: " << reply.status() << " " << reply.body();
        return utils::JsonValue::parseTextDefault("{}");
    }

    std::set<std::int64_t> ids(const httptest::RawReply& reply)
    {
        std::set<std::int64_t> found;
        const utils::JsonValuePtr entities = parse(reply)->asObject().find("entities");
        if (!entities || !entities->isArray())
            return {-1};
        for (const utils::JsonValuePtr& row : entities->asArray().elements())
            found.insert(row->asObject().find("id")->asInt());
        return found;
    }

    std::int64_t countOf(const httptest::RawReply& reply)
    {
        const utils::JsonValuePtr root = parse(reply);
        return root->asObject().members().empty() ? -1 : root->asObject().members().begin()->second->asInt();
    }

    static std::string selecting(const std::string& ids)
    {
        return R"({"selection": [{"column": "id", "uniqueIds": [)" + ids + R"(], "selectAll": false}]})";
    }
};

TEST_F(FrontendScriptRoutes, ListsAndCountShowTheScriptsOfTheGroupsTheCallerSees)
{
    EXPECT_EQ(ids(send("GET", "/FRONTEND/SCRIPTS/0")), (std::set<std::int64_t>{kSalesScript, kLabScript}));
    EXPECT_EQ(ids(send("POST", "/FRONTEND/SCRIPTS/0", R"({"groupId": 20})")), (std::set<std::int64_t>{kLabScript}));
    EXPECT_EQ(ids(send("GET", "/FRONTEND/SCRIPTS/0", "", webtest::bobUuid)), (std::set<std::int64_t>{kLabScript}));
    // Without a "sessionId" the count runs in the caller's own session.
    EXPECT_EQ(countOf(send("POST", "/FRONTEND/SCRIPTS/COUNT")), 2);
    EXPECT_EQ(countOf(send("POST", "/FRONTEND/SCRIPTS/COUNT", "", webtest::bobUuid)), 1);
    const httptest::RawReply groups =
        send("POST", "/FRONTEND/SCRIPTS/GROUPS/0", R"({"groupBy": ["computerId"], "frontendFields": ["id", "count"]})");
    ASSERT_EQ(groups.status(), 200) << groups.body();
    std::int64_t grouped = 0;
    const utils::JsonValuePtr groupRows = parse(groups)->asObject().find("entities");
    ASSERT_TRUE(groupRows && groupRows->isArray()) << groups.body();
    for (const utils::JsonValuePtr& row : groupRows->asArray().elements())
        grouped += row->asObject().find("count")->asInt();
    EXPECT_EQ(grouped, 2) << groups.body();

    // A group the caller may not see is refused before any query runs; a malformed body is the caller's fault.
    for (const char* path : {"/FRONTEND/SCRIPTS/0", "/FRONTEND/SCRIPTS/COUNT", "/FRONTEND/SCRIPTS/GROUPS/0"})
    {
        EXPECT_EQ(send("POST", path, R"({"groupId": 10})", webtest::bobUuid).status(), 403) << path;
        EXPECT_EQ(send("POST", path, "{not json").status(), 400) << path;
    }
}

TEST_F(FrontendScriptRoutes, MarkingStoresTheVerdictOnTheScriptsWithOneRecordEach)
{
    const httptest::RawReply safe = send("POST", "/FRONTEND/SCRIPTS/SAFE",
                                         selecting(std::to_string(kSalesScript) + ", " + std::to_string(kLabScript)));
    ASSERT_EQ(safe.status(), 200) << safe.body();
    EXPECT_EQ(parse(safe)->asObject().find("affectedRows")->asInt(), 2);
    EXPECT_EQ(sql("SELECT processId, safe FROM processes_scripts ORDER BY processId"),
              "10000000001\t1\n10000000002\t1\n");
    // The script's verdict is not its host executable's.
    EXPECT_EQ(sql("SELECT safeFlag FROM modules ORDER BY moduleId"), "0\n0\n");
    EXPECT_EQ(sql("SELECT object_id, object_type, operation, status FROM action_history ORDER BY object_id"),
              "10000000001\t2\t21\t0\n10000000002\t2\t21\t0\n");
    // The per-script records stand for the request: the route adds none of its own.
    EXPECT_TRUE(auditStore.records().empty());

    ASSERT_EQ(send("POST", "/FRONTEND/SCRIPTS/UNSAFE", selecting(std::to_string(kLabScript))).status(), 200);
    EXPECT_EQ(sql("SELECT processId, safe FROM processes_scripts ORDER BY processId"),
              "10000000001\t1\n10000000002\t0\n");
    EXPECT_EQ(sql("SELECT operation FROM action_history WHERE object_id = 10000000002 ORDER BY id"), "21\n20\n");

    // The list shows the verdict.
    const httptest::RawReply list =
        send("POST", "/FRONTEND/SCRIPTS/0", R"({"frontendFields": ["id", "safe"], "groupId": 20})");
    ASSERT_EQ(list.status(), 200) << list.body();
    const utils::JsonValuePtr row = parse(list)->asObject().find("entities")->asArray().elements().at(0);
    EXPECT_FALSE(row->asObject().find("safe")->asBool());
}

TEST_F(FrontendScriptRoutes, MarkingNeedsTheRightOnTheScriptsGroupAndASelection)
{
    // bob lacks the route's right; with it, the script of Sales is not his to mark.
    EXPECT_EQ(send("POST", "/FRONTEND/SCRIPTS/SAFE", selecting(std::to_string(kLabScript)), webtest::bobUuid).status(),
              403);
    authorization.withoutRights.clear();
    EXPECT_EQ(
        send("POST", "/FRONTEND/SCRIPTS/SAFE", selecting(std::to_string(kSalesScript)), webtest::bobUuid).status(),
        404);
    EXPECT_EQ(send("POST", "/FRONTEND/SCRIPTS/SAFE", selecting(std::to_string(kLabScript)), webtest::bobUuid).status(),
              200);
    EXPECT_EQ(send("POST", "/FRONTEND/SCRIPTS/UNSAFE", "{}").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/SCRIPTS/UNSAFE", "not json").status(), 400);
    EXPECT_EQ(sql("SELECT processId, safe FROM processes_scripts ORDER BY processId"),
              "10000000001\t0\n10000000002\t1\n");
    // The refused and malformed requests are recorded as such by the route.
    bool sawFailure = false;
    for (const ah::ActionHistoryRecord& record : auditStore.records())
        sawFailure = sawFailure || record.status != 0;
    EXPECT_TRUE(sawFailure);
}

TEST_F(FrontendScriptRoutes, AScriptThatCannotBeMarkedFailsTheRequestButNotTheOthers)
{
    sql("INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId)"
        " VALUES (12, 1, 100, '2026-12-01', 0, 1, '2026-12-01', 10000000003);"
        "INSERT INTO processes_scripts (processId, url) VALUES (10000000003, 'file:///c.js');\n"
        "DELIMITER //\n"
        "CREATE TRIGGER refuse_one_script BEFORE UPDATE ON processes_scripts FOR EACH ROW"
        " BEGIN IF NEW.processId = 10000000001 THEN"
        " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END//\n"
        "DELIMITER ;\n");
    const httptest::RawReply reply =
        send("POST", "/FRONTEND/SCRIPTS/SAFE", selecting("10000000001, 10000000002, 10000000003"));
    EXPECT_EQ(reply.status(), 500) << reply.body();
    EXPECT_EQ(sql("SELECT processId, safe FROM processes_scripts ORDER BY processId"),
              "10000000001\t0\n10000000002\t1\n10000000003\t1\n");
    sql("DROP TRIGGER refuse_one_script");
}

}  // namespace
