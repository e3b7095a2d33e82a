// The console's process routes as the console calls them: the processes list, one process, the access
// question, the console alerts, the loaded modules and the process tree, for alice (sees everything) and
// bob (sees only the computers of Lab).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/app/routing/ProcessTreeRows.h"
#include "tests/app/routing/RouteStatusCase.h"
#include "tests/app/routing/StoredEventsRoutesFixture.h"
#include "web/access/AccessChecker.h"

namespace frontend_process_routes_test
{

using namespace frontendtest::process_tree;

// A process whose computer has left the groups tree.
constexpr std::int64_t kOrphan = 10000000031;

// Holds the rows the process tests share: a process tree on pc-lab, a process on pc-sales and an
// orphan whose computer no one sees. Most tests send the same request as alice and as bob and
// compare the statuses. As a rule 403 means the computer or the group is out of the user's sight,
// and 404 that there is no such process, though some routes below answer differently.
class FrontendProcessRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendProcessRoutes()
    {
        // alice may mark modules safe wherever she sees computers.
        auto& alice = world.rights.users[world.alice];
        // Copies the groups as they are now. A test that changes alice's computer visibility later
        // must set this right again as well.
        alice.groupsOfRight[web::group_rights::moduleSafeFlagTargets()] =
            alice.groupsOfRight[web::group_rights::computerVisibility()];
        // The three modules cover the choice of hash: 7 has both, 8 has none and 9 has just a
        // SHA-256. Four backslashes in the C++ literal become two in the SQL text and one in the
        // stored directory name. The Lab process loads modules 7 and 9, the Sales process just 7.
        world.database.query(
            "INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), "
            "UNHEX(REPEAT('CD', 32))), (8, NULL, NULL), (9, NULL, UNHEX(REPEAT('EF', 32)));"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
            " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
            "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'ntdll.dll'), (2, 'evil.dll'), (11, 'cmd.exe'),"
            " (12, 'sales.exe');"
            "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\windows\\\\system32\\\\');"
            "INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES (" +
            id(kLab) + ", 7, 1, 1, 0), (" + id(kLab) + ", 9, 2, 1, 0), (" + id(kSales) +
            ", 7, 1, 1, 0);"
            "INSERT INTO console_alerts (id, client_id, severity, occurred, problem, problem_detail,"
            " functionality_status, product, sub_product) VALUES (1, 100, 2, '2026-12-01 10:00:00', 1, 1, 1, 1,"
            " 1), (2, 200, 3, '2026-12-01 11:00:00', 1, 1, 1, 1, 1);");
        addProcessTree(world.database);
        // Computer 999 is in no group, so even alice, who sees every group, is refused. The row
        // does exist, which is what separates this case from an unknown process.
        addProcess(world.database, kOrphan, 999, 0, 7);
    }

    // The body's JSON object; an empty object, and a failure, when the body holds none.
    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        // The pointer can be null when the text does not parse, so it is tested before isObject().
        utils::JsonValuePtr value = utils::JsonValue::parseTextDefault(reply.body());
        if (value && value->isObject())
            return value;
        // ADD_FAILURE marks the test as failed and goes on. The fatal ASSERT macros return without
        // a value and so cannot be used in a function that returns one.
        ADD_FAILURE() << "no JSON object in " << reply.bytes;
        return utils::JsonValue::parseTextDefault("{}");
    }

    // The "id" member of each row of a grid page, in order.
    static std::vector<std::int64_t> rowIds(const httptest::RawReply& reply)
    {
        std::vector<std::int64_t> ids;
        // A missing member gives a null pointer, which is checked next, so a reply without rows
        // fails the test instead of crashing it.
        const utils::JsonValuePtr rows = json(reply)->asObject().find("entities");
        if (!rows)
        {
            ADD_FAILURE() << "no rows in " << reply.body();
            return ids;
        }
        for (const auto& row : rows->asArray().elements())
            ids.push_back(row->asObject().find("id")->asInt());
        return ids;
    }
};

TEST_F(FrontendProcessRoutes, ProcessesListShowsOnlyTheComputersTheUserSees)
{
    // The page size of 50 is well above the five visible processes, so all of them are on page 0
    // and a missing id means it was filtered out.
    const std::string body = R"({"pageSize": 50, "frontendFields": ["id", "name", "computerName"]})";
    const auto aliceList = send("POST", "/FRONTEND/PROCESSES/0", body);
    ASSERT_EQ(aliceList.status(), 200) << aliceList.body();
    std::vector<std::int64_t> ids = rowIds(aliceList);
    // The order of the list is not under test, so the ids are sorted first. Unlike a set, a sorted
    // vector still shows a process listed twice. The expected constants must stand in ascending
    // order.
    std::sort(ids.begin(), ids.end());
    // The orphan is absent even for alice, as its computer is in no group she could see.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{kLabRoot, kLab, kLabChildA, kLabChildB, kSales}));

    const auto bobList = send("POST", "/FRONTEND/PROCESSES/0", body, webtest::bobUuid);
    ASSERT_EQ(bobList.status(), 200) << bobList.body();
    ids = rowIds(bobList);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{kLabRoot, kLab, kLabChildA, kLabChildB}));

    // Naming a group out of sight is refused outright, where leaving the group out would just
    // narrow the list.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESSES/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
    // A group member of the wrong kind is malformed input.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESSES/0", R"({"groupUuid": 7})").status(), 400);
}

TEST_F(FrontendProcessRoutes, ProcessDetailChecksTheComputerAndTheBodysGroup)
{
    const auto detail = send("GET", "/FRONTEND/PROCESS/" + id(kLab), "", webtest::bobUuid);
    ASSERT_EQ(detail.status(), 200) << detail.body();
    // The document is kept in a named local because process below refers to an object inside it
    // and is used in several later statements.
    const utils::JsonValuePtr processJson = json(detail);
    const utils::JsonObject& process = processJson->asObject();
    EXPECT_EQ(process.find("id")->asInt(), kLab);
    EXPECT_EQ(process.find("name")->asString(), "cmd.exe");
    EXPECT_EQ(process.find("parentId")->asInt(), kLabRoot);

    // The cases tell three refusals apart: a computer or group the user may not see gives 403, a
    // visible group that does not hold the process gives 404, and a body that cannot be read gives
    // 400. An id in UUID form counts as not found on this route, while the tree routes answer it
    // with 400.
    const frontendtest::RouteStatusCase cases[] = {
        {"/FRONTEND/PROCESS/" + id(kSales), "", webtest::aliceUuid, 200},
        {"/FRONTEND/PROCESS/" + id(kSales), "", webtest::bobUuid, 403},
        // bob sees the root group, not the computers of Sales under it.
        {"/FRONTEND/PROCESS/" + id(kSales), R"({"groupId": 1})", webtest::bobUuid, 403},
        {"/FRONTEND/PROCESS/" + id(kLab), R"({"groupId": 10})", webtest::bobUuid, 403},
        // A group the user sees that does not hold the process: no such object there.
        {"/FRONTEND/PROCESS/" + id(kLab), R"({"groupId": 10})", webtest::aliceUuid, 404},
        {"/FRONTEND/PROCESS/" + id(kLab), R"({"groupId": 12345, "strictGroup": true})", webtest::aliceUuid, 404},
        {"/FRONTEND/PROCESS/" + id(kOrphan), "", webtest::aliceUuid, 403},
        {"/FRONTEND/PROCESS/" + id(kUnknown), "", webtest::aliceUuid, 404},
        {"/FRONTEND/PROCESS/0a1b2c3d-0000-0000-0000-000000000001", "", webtest::aliceUuid, 404},
        {"/FRONTEND/PROCESS/" + id(kLab), R"({"groupId": "ten"})", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESS/" + id(kLab), "[1, 2", webtest::aliceUuid, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
}

// This route turns the access check into an answer: a process out of sight gives 200 with false,
// not 403, so the console can ask before it opens a page. Just an unknown process is an error,
// with 404.
TEST_F(FrontendProcessRoutes, AccessAnswersWhetherTheComputerIsVisible)
{
    struct Case
    {
        std::int64_t process;
        const char* user;
        bool access;
    };
    const Case cases[] = {
        {kSales, webtest::aliceUuid, true},
        {kSales, webtest::bobUuid, false},
        {kLab, webtest::bobUuid, true},
        {kOrphan, webtest::aliceUuid, false},
    };
    for (const Case& c : cases)
    {
        const auto reply = send("POST", "/FRONTEND/PROCESS/" + id(c.process) + "/ACCESS", "", c.user);
        ASSERT_EQ(reply.status(), 200) << reply.body();
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
        EXPECT_EQ(json(reply)->asObject().find("access")->asBool(), c.access) << c.process;
    }
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kUnknown) + "/ACCESS").status(), 404);
}

TEST_F(FrontendProcessRoutes, AlertsOfTheComputersTheUserSees)
{
    const std::string body = R"({"frontendFields": ["id", "computerId"]})";
    const auto aliceAlerts = send("POST", "/FRONTEND/ALERTS/0", body);
    ASSERT_EQ(aliceAlerts.status(), 200) << aliceAlerts.body();
    // No sorting here, since the order is part of the check: alert 2 from 11:00 comes before alert
    // 1 from 10:00.
    EXPECT_EQ(rowIds(aliceAlerts), (std::vector<std::int64_t>{2, 1}));
    // bob may see the root group, but of its computers only Lab's.
    const auto bobAlerts = send("POST", "/FRONTEND/ALERTS/0", body, webtest::bobUuid);
    ASSERT_EQ(bobAlerts.status(), 200) << bobAlerts.body();
    EXPECT_EQ(rowIds(bobAlerts), (std::vector<std::int64_t>{2}));
    const auto salesOnly = send("POST", "/FRONTEND/ALERTS/0", R"({"groupId": 10})");
    // The group narrows what alice gets: Sales holds pc-sales alone, so alert 2 from pc-lab drops
    // out.
    EXPECT_EQ(rowIds(salesOnly), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(send("POST", "/FRONTEND/ALERTS/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
}

TEST_F(FrontendProcessRoutes, LoadedModulesNeedTheProcessesComputerAndTheBodysGroup)
{
    const auto modules = send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/0",
                              R"({"frontendFields": ["id", "name"]})", webtest::bobUuid);
    ASSERT_EQ(modules.status(), 200) << modules.body();
    // Module 8 exists but was loaded by no process, so it must not appear. The comparison also
    // fixes the order of the rows.
    EXPECT_EQ(rowIds(modules), (std::vector<std::int64_t>{7, 9}));

    struct Case
    {
        std::int64_t process;
        std::string body;
        const char* user;
        int status;
    };
    // The process's computer is checked in addition to the group in the body, so a visible group
    // cannot open the way to a hidden computer. An empty body is accepted, and then the computer
    // alone decides.
    const Case cases[] = {
        // The body's group is one bob sees; the process's computer is not.
        {kSales, R"({"groupId": 1})", webtest::bobUuid, 403},
        {kSales, "", webtest::bobUuid, 403},
        {kLab, R"({"groupId": 10})", webtest::bobUuid, 403},
        {kSales, R"({"groupId": 10})", webtest::aliceUuid, 200},
        {kOrphan, "", webtest::aliceUuid, 403},
        {kUnknown, "", webtest::aliceUuid, 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(c.process) + "/DLLS/0", c.body, c.user).status(), c.status)
            << c.process << " " << c.body;
}

TEST_F(FrontendProcessRoutes, TreeParentIsTheNodeWithItsParentsId)
{
    const auto parent = send("GET", "/FRONTEND/PROCESSTREE/" + id(kLab) + "/PARENT", "", webtest::bobUuid);
    ASSERT_EQ(parent.status(), 200) << parent.body();
    // The console reads the members in this order.
    const std::string text = parent.body();
    std::size_t last = 0;
    // The quotes are part of each search text, so "id" is not found inside "pid" or "parentId".
    for (const char* name : {"\"id\"", "\"pid\"", "\"status\"", "\"terminated\"", "\"name\"", "\"sha1\"", "\"sha256\"",
                             "\"subprocessesCount\"", "\"integrityLevel\"", "\"parentId\""})
    {
        const std::size_t at = text.find(name);
        // This must stop the test: npos is the largest value of its type, so it would pass the
        // order check below and then make each later name fail.
        ASSERT_NE(at, std::string::npos) << name << " in " << text;
        EXPECT_GE(at, last) << name << " in " << text;
        // Each name has to start at or after the one before it, so a swapped pair shows up at the
        // second of the two.
        last = at;
    }
    const utils::JsonValuePtr nodeJson = json(parent);
    const utils::JsonObject& node = nodeJson->asObject();
    EXPECT_EQ(node.find("parentId")->asInt(), kLabRoot);
    // An unknown level is sent as null and not left out, so the member is there for the console to
    // read.
    EXPECT_TRUE(node.find("integrityLevel")->isNull());

    EXPECT_EQ(send("GET", "/FRONTEND/PROCESSTREE/" + id(kSales) + "/PARENT", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESSTREE/" + id(kOrphan) + "/PARENT").status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESSTREE/" + id(kUnknown) + "/PARENT").status(), 404);
    // The id must be a number here, so a UUID is malformed and gives 400, while an unknown number
    // gives 404.
    EXPECT_EQ(send("GET", "/FRONTEND/PROCESSTREE/0a1b2c3d-0000-0000-0000-000000000001/PARENT").status(), 400);
}

TEST_F(FrontendProcessRoutes, TreeNodeWithChildrenAndDetectionsWithinItsLimits)
{
    // Both limits are 1, though the process has two children and more than one detection, so each
    // list has to be cut to a single entry.
    const auto node = send("GET", "/FRONTEND/PROCESSTREE/" + id(kLab) + "/NODE/1/1", "", webtest::bobUuid);
    ASSERT_EQ(node.status(), 200) << node.body();
    const utils::JsonValuePtr infoJson = json(node);
    const utils::JsonObject& info = infoJson->asObject();
    EXPECT_EQ(info.find("id")->asInt(), kLab);
    EXPECT_EQ(info.find("parentId")->asInt(), kLabRoot);
    EXPECT_EQ(info.find("depth")->asInt(), 1);
    ASSERT_EQ(info.find("children")->asArray().elements().size(), 1u);
    // The reference stays valid because infoJson holds the whole document until the test ends.
    const utils::JsonObject& child = info.find("children")->asArray().elements()[0]->asObject();
    EXPECT_EQ(child.find("id")->asInt(), kLabChildA);
    EXPECT_TRUE(child.find("sha1")->isNull());
    EXPECT_TRUE(child.find("sha256")->isNull());
    ASSERT_EQ(info.find("alarms")->asArray().elements().size(), 1u);
    EXPECT_EQ(info.find("alarms")->asArray().elements()[0]->asObject().find("severity")->asInt(), 3);
    // The count is not cut by the limit; private detections count only when asked for.
    EXPECT_EQ(info.find("alarmsCount")->asInt(), 2);

    // The limits of 100 and 300 are above what is stored, so nothing is cut: both children appear,
    // and the private detection raises the list and the count from 2 to 3.
    const auto all = send("GET", "/FRONTEND/PROCESSTREE/" + id(kLab) + "/NODE/WITHPRIVATEDETECTIONS/100/300");
    ASSERT_EQ(all.status(), 200) << all.body();
    EXPECT_EQ(json(all)->asObject().find("children")->asArray().elements().size(), 2u);
    EXPECT_EQ(json(all)->asObject().find("alarms")->asArray().elements().size(), 3u);
    EXPECT_EQ(json(all)->asObject().find("alarmsCount")->asInt(), 3);

    struct Case
    {
        std::string path;
        const char* user;
        int status;
    };
    // 99999999999 does not fit in 32 bits, so it is refused in either limit and not cut to some
    // smaller number. An unknown process ends in 500 on this route, while the parent route gives
    // 404.
    const Case cases[] = {
        {"/FRONTEND/PROCESSTREE/" + id(kSales) + "/NODE/1/1", webtest::bobUuid, 403},
        {"/FRONTEND/PROCESSTREE/" + id(kSales) + "/NODE/WITHPRIVATEDETECTIONS/1/1", webtest::bobUuid, 403},
        {"/FRONTEND/PROCESSTREE/" + id(kOrphan) + "/NODE/1/1", webtest::aliceUuid, 403},
        // Malformed ids and limits are the client's fault.
        {"/FRONTEND/PROCESSTREE/0a1b2c3d-0000-0000-0000-000000000001/NODE/1/1", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESSTREE/" + id(kLab) + "/NODE/99999999999/1", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESSTREE/" + id(kLab) + "/NODE/1/99999999999", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESSTREE/" + id(kUnknown) + "/NODE/1/1", webtest::aliceUuid, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("GET", c.path, "", c.user).status(), c.status) << c.path;
}

TEST_F(FrontendProcessRoutes, LoadedModulesHashesOfTheSelection)
{
    // Module 7 has both hashes and module 9 just a SHA-256, so the two ids cover both sides of the
    // choice.
    const std::string selection = R"({"selection": [{"column": "id", "uniqueIds": [7, 9], "selectAll": false}]})";
    const auto hashes = send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/HASHES", selection, webtest::bobUuid);
    ASSERT_EQ(hashes.status(), 200) << hashes.body();
    const utils::JsonValuePtr reply = json(hashes);
    EXPECT_EQ(reply->asObject().find("totalCount")->asInt(), 2);
    // A set is used because the order of the hashes is not checked here; totalCount above already
    // fixes how many there are.
    std::set<std::string> texts;
    for (const auto& hash : reply->asObject().find("hashes")->asArray().elements())
        texts.insert(hash->asString());
    // Mirrors REPEAT in the SQL of the fixture: "AB" 20 times is 40 hex digits, the 20 bytes of a
    // SHA-1, and "EF" 32 times is the 64 digits of a SHA-256.
    const auto repeated = [](const char* pair, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += pair;
        return text;
    };
    // A module's SHA-1, else its SHA-256.
    EXPECT_EQ(texts, (std::set<std::string>{repeated("AB", 20), repeated("EF", 32)}));

    // The group bob names is one he sees; the process's computer is not.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kSales) + "/DLLS/HASHES",
                   R"({"groupId": 1, "selection": [{"column": "id", "uniqueIds": [7], "selectAll": false}]})",
                   webtest::bobUuid)
                  .status(),
              403);
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kUnknown) + "/DLLS/HASHES", selection).status(), 404);
    // A body without a selection is refused, so leaving it out does not mean all modules.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/HASHES", "{}").status(), 400);
}

// The requests run in a fixed order, since the checks read the number of audit records or the last
// one. A new request in between would shift them.
TEST_F(FrontendProcessRoutes, MarkingLoadedModulesNeedsTheMarkingRightAndTheComputer)
{
    const std::string safe =
        R"({"targets": [20], "selection": [{"column": "id", "uniqueIds": [7], "selectAll": false}]})";
    // bob holds no marking right: the route refuses him before anything runs, and says so in the audit.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/SAFE", safe, webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/UNSAFE", safe, webtest::bobUuid).status(), 403);
    // Exactly one record for each refused request. bob does see this process, so both refusals
    // come from the missing right and not from the computer.
    ASSERT_EQ(auditStore.records().size(), 2u);
    for (const ah::ActionHistoryRecord& record : auditStore.records())
        EXPECT_EQ(record.status, 1);

    const auto marked = send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/SAFE", safe);
    ASSERT_EQ(marked.status(), 200) << marked.body();
    // One module was selected, so one is counted, whatever the number of targets.
    EXPECT_EQ(json(marked)->asObject().find("affectedRows")->asInt(), 1);
    // The module's own record of the change, written by the marking itself.
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history WHERE object_id = 7 AND operation = 21 AND "
                                   "status = 0"),
              "1\n");

    // No targets are needed to unmark. The change is recorded as operation 20, where marking
    // writes 21.
    const auto unmarked = send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/UNSAFE",
                               R"({"selection": [{"column": "id", "uniqueIds": [7], "selectAll": false}]})");
    ASSERT_EQ(unmarked.status(), 200) << unmarked.body();
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history WHERE object_id = 7 AND operation = 20 AND "
                                   "status = 0"),
              "1\n");

    // A process on a computer no one may see: refused, with a FORBIDDEN record.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kOrphan) + "/DLLS/SAFE", safe).status(), 403);
    EXPECT_EQ(auditStore.records().back().status, 1);
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kUnknown) + "/DLLS/UNSAFE", safe).status(), 404);
    // Status 2 goes with a process that was not found, next to 1 for a forbidden one, so the audit
    // keeps the two failures apart.
    EXPECT_EQ(auditStore.records().back().status, 2);
}

// The handler again, now with the stored events of two computers written by the real event writer: one
// synthetic upload on pc-lab (200), another on pc-sales (100).
class FrontendProcessActions : public frontendtest::StoredEventsRoutesFixture
{
protected:
    // The event writer makes these processes, so their ids are read from the database instead of
    // being constants. The ascending order makes front() the same process on each call.
    std::vector<std::int64_t> processesOf(int computer)
    {
        return numbers("SELECT processId FROM processes WHERE clientId = " + std::to_string(computer) +
                       " ORDER BY processId");
    }
};

// Adds up the seven lists of an actions object. Each list must be present, even when empty, since
// a missing one would be dereferenced.
std::size_t actionsCount(const utils::JsonObject& actions)
{
    std::size_t total = 0;
    for (const char* list : {"fileModifications", "fileReads", "regKeysModifications", "networkConnections",
                             "urlConnections", "droppedExecutables", "dnsResolutions"})
        total += actions.find(list)->asArray().elements().size();
    return total;
}

TEST_F(FrontendProcessActions, ActionsOfAStoredProcessForThoseWhoSeeItsComputer)
{
    const std::vector<std::int64_t> lab = processesOf(200);
    ASSERT_FALSE(lab.empty());
    std::size_t actions = 0;
    std::uint64_t events = 0;
    // The totals run over all processes of the computer, because a single one need not have
    // actions of its own. bob sends these requests, so each 200 also shows that Lab's processes
    // are open to him.
    for (const std::int64_t process : lab)
    {
        const auto reply = send("POST", "/FRONTEND/PROCESS/" + id(process) + "/ACTIONS/0",
                                R"({"pageSize": 1000, "getTotalCount": true})", webtest::bobUuid);
        ASSERT_EQ(reply.status(), 200) << reply.body();
        const utils::JsonValuePtr body = utils::JsonValue::parseTextDefault(reply.body());
        EXPECT_EQ(body->asObject().find("computerId")->asInt(), 200);
        actions += actionsCount(body->asObject().find("actions")->asObject());
        events += static_cast<std::uint64_t>(body->asObject().find("totalCount")->asInt());
    }
    // The upload's processes wrote files, keys, connections and names between them.
    EXPECT_GT(actions, 3u);
    // The count is of stored events and the lists hold the actions shown, so over the whole upload
    // there are more events than listed actions.
    EXPECT_GT(events, actions);

    // Without "getTotalCount" nothing is counted.
    const auto uncounted = send("POST", "/FRONTEND/PROCESS/" + id(lab.front()) + "/ACTIONS/0", "{}");
    ASSERT_EQ(uncounted.status(), 200) << uncounted.body();
    // The member is still sent, with 0, so 0 here does not mean that the process has no events.
    EXPECT_EQ(utils::JsonValue::parseTextDefault(uncounted.body())->asObject().find("totalCount")->asInt(), 0);

    const std::vector<std::int64_t> sales = processesOf(100);
    ASSERT_FALSE(sales.empty());
    // An empty body is malformed on this route, unlike on the detail route, and "{}" is the least
    // it accepts. An unknown process ends in 500, not in 404.
    const frontendtest::RouteStatusCase cases[] = {
        {"/FRONTEND/PROCESS/" + id(sales.front()) + "/ACTIONS/0", "{}", webtest::bobUuid, 403},
        {"/FRONTEND/PROCESS/" + id(sales.front()) + "/ACTIONS/0", "{}", webtest::aliceUuid, 200},
        {"/FRONTEND/PROCESS/" + id(lab.front()) + "/ACTIONS/0", "", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESS/" + id(lab.front()) + "/ACTIONS/0", R"({"getTotalCount": "yes"})", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESS/0a1b2c3d-0000-0000-0000-000000000001/ACTIONS/0", "{}", webtest::aliceUuid, 400},
        {"/FRONTEND/PROCESS/" + id(kUnknown) + "/ACTIONS/0", "{}", webtest::aliceUuid, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
}

TEST_F(FrontendProcessRoutes, UnblockingLoadedModulesNeedsTheBlockingRightAndTheComputer)
{
    // Module 9, loaded by the Lab process, is blocked for Lab; alice may block everywhere.
    auto& alice = world.rights.users[world.alice];
    // The fixture grants marking but not blocking, so this test adds the right itself. It has to
    // happen before the request, and bob's rights stay as they were.
    alice.groupsOfRight[web::group_rights::blockedExecutableTargets()] =
        alice.groupsOfRight[web::group_rights::computerVisibility()];
    // A block is kept in three places: the row in blocked_hashes, a bit in the module's flags and
    // a target row. Blocking uses object type 8 for its targets, so they do not mix with the safe
    // flag's targets of type 0.
    world.database.query("INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (9, 1, 0, 1);"
                         "UPDATE modules SET flags = flags | 1 WHERE moduleId = 9;"
                         "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 9, 20);");
    const std::string selection = R"({"selection": [{"column": "id", "uniqueIds": [9], "selectAll": false}]})";
    const std::string path = "/FRONTEND/PROCESS/" + id(kLab) + "/DLLS/UNBLOCK";

    // bob holds no blocking right: refused at the gate, nothing changes.
    EXPECT_EQ(send("POST", path, selection, webtest::bobUuid).status(), 403);
    // The status alone would not show that nothing was written, so the row is read again after
    // each refusal.
    EXPECT_EQ(world.database.query("SELECT blocked FROM blocked_hashes WHERE moduleId = 9"), "1\n");
    // A process no one may see: refused as well.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kOrphan) + "/DLLS/UNBLOCK", selection).status(), 403);
    EXPECT_EQ(world.database.query("SELECT blocked FROM blocked_hashes WHERE moduleId = 9"), "1\n");

    const auto unblocked = send("POST", path, selection);
    ASSERT_EQ(unblocked.status(), 200) << unblocked.body();
    // The row stays and its blocked column turns to 0; a deleted row would give an empty text
    // here. The target for Lab, in contrast, is removed.
    EXPECT_EQ(world.database.query("SELECT blocked FROM blocked_hashes WHERE moduleId = 9"), "0\n");
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM object_targets WHERE object_type = 8 AND object_id = 9"),
              "0\n");
}

// alice sees this process and the body is valid, so 503 comes from the handler having no event
// store and not from access or input. FrontendProcessActions runs the same route with one.
TEST_F(FrontendProcessRoutes, ActionsNeedTheStoredEvents)
{
    // This handler was built without stored events.
    EXPECT_EQ(send("POST", "/FRONTEND/PROCESS/" + id(kLab) + "/ACTIONS/0", "{}").status(), 503);
}

}  // namespace frontend_process_routes_test
