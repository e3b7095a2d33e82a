// The public executable and module routes over 127.0.0.1 through the login gate, on a real MariaDB: module
// 501 (SHA-1 of '1's, SHA-256 of '2's, seen in Sales and Lab), 502 (SHA-1 of '3's, seen in Lab) and 503
// (SHA-1 of '4's), which is blocked for Lab.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "tests/app/routing/PublicApiRoutesFixture.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/RemediationOutcome.h"

namespace
{

// Exercises the public routes that block, unblock and read executables: requests go over HTTP, and
// the results are checked in the answer, in the block tables and in the audit records. A block is
// spread over three places, a blocked_hashes row, a flag bit on the module and the object_targets
// rows naming its groups, and the fixture seeds all three for module 503 so that unblocking has
// something to end. The hashes are repeated digits, which lets a test build one of any length or
// address a module by it. The module reads at the end share the same rows.
const std::string kSha1 = std::string(40, '1');
const std::string kSha256 = std::string(64, '2');
const std::string kOtherSha1 = std::string(40, '3');

// Adds to the public routes fixture what blocking needs: a dispatcher that can be counted, the
// blocking right for alice, and the modules with the computers they were seen on. bob is left
// without that right for the refusal cases.
class PublicApiExecutableRoutes : public publicapitest::PublicApiRoutesFixture
{
protected:
    PublicApiExecutableRoutes()
    {
        web::FrontendConsoleServices services = baseServices();
        // Replaces the real dispatch of a block with a counter and a default outcome, so no
        // remediation is run. The lambda captures this fixture, which therefore has to outlive the
        // requests being served.
        services.dispatchBlockHash = [this] {
            ++dispatches;
            return web::RemediationOutcome{};
        };
        bindPublic(services);
        // alice may block in every group she can see. Without this entry her requests would be
        // refused for rights before reaching the cases under test.
        world.rights.users[world.alice].groupsOfRight[web::group_rights::blockedExecutableTargets()] =
            world.rights.users[world.alice].visibleGroups;
        // 503 is written as a finished block: its row in blocked_hashes, bit 1 in the module's
        // flags and target group 20, which is Lab. Object type 8 marks the targets as belonging to
        // an executable. 502 and 503 leave most details NULL, and 501 has them filled for the
        // public form.
        world.database.query(
            "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'winword.exe');"
            "INSERT INTO modules (moduleId, mfId, sha1, sha256, ciReputation, processSignerName, ciVolume, "
            "processSignType) VALUES (501, 1, UNHEX('" +
            kSha1 + "'), UNHEX('" + kSha256 + "'), 9, 'Signer One', 1000, 1), (502, 0, UNHEX('" + kOtherSha1 +
            "'), NULL, 3, NULL, NULL, NULL), (503, 0, UNHEX('" + std::string(40, '4') +
            "'), NULL, 9, NULL, NULL, NULL);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (501, 100, 1), (501, 200, 1), "
            "(502, 200, 1), (503, 200, 1);"
            "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (503, 1, 0, 1);"
            "UPDATE modules SET flags = flags | 1 WHERE moduleId = 503;"
            "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 503, 20);");
    }

    // Results come back as text with a tab between columns and a line break after each row, which
    // is why expectations read "1\n" and not "1".
    std::string sql(const std::string& text) { return world.database.query(text); }

    // Atomic because the requests that raise it are served over a socket and may run on another
    // thread than the test reading it.
    std::atomic<int> dispatches{0};
};

// Without targets the block goes to the caller's home group of the blocking right; with them, to the named
// groups only.
TEST_F(PublicApiExecutableRoutes, BlockGoesToTheHomeGroupOrTheNamedTargets)
{
    // The empty object is required: a block with no body at all is refused with code 3, as the
    // refusal cases show.
    const auto home = send("POST", "/API/V1/EXECUTABLES/501/BLOCK", "{}");
    ASSERT_EQ(home.status(), 204) << home.body();
    EXPECT_EQ(home.body(), "");
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 501"), "1\n");
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 501"), "1\n");

    const std::string named = R"({"targetUuids": [")" + std::string(gridcaptest::kLabUuid) +
                              R"("], "note": "phishing", "resetTargets": true})";
    // Also covers the second API version and addressing by hash: the SHA-1 of '3's is module 502.
    // Lab is group 20, and the exact text below shows that the home group, 1, was not added to it.
    ASSERT_EQ(send("POST", "/API/V2/EXECUTABLES/" + kOtherSha1 + "/BLOCK?$idType=sha1", named).status(), 204);
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 502"), "20\n");
    // At least one dispatch is expected for each of the two blocks.
    EXPECT_GE(dispatches, 2);
}

// A home group the tree does not hold is refused; the tree gains no group.
TEST_F(PublicApiExecutableRoutes, AMissingHomeGroupIsRefusedAndNeverAdded)
{
    // A well-formed UUID that belongs to no group, set as alice's home, so the block has no group
    // to fall back on.
    const boost::uuids::uuid stale = utils::parseUuid("dddddddd-0000-0000-0000-000000000001");
    world.homes.homes[jwt::Token::UserUuid(utils::parseUuid(webtest::aliceUuid))] = stale;
    const std::string groupsBefore = sql("SELECT COUNT(*) FROM clients_groups");
    const auto reply = send("POST", "/API/V1/EXECUTABLES/501/BLOCK", "{}");
    EXPECT_EQ(reply.status(), 403) << reply.body();
    // The tree in memory and the table are checked separately, since a group could be added to one
    // without the other.
    EXPECT_FALSE(world.tree.findByUuid(stale));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM clients_groups"), groupsBefore);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM blocked_hashes WHERE moduleId = 501"), "0\n");
}

// Refusals of block and unblock, with the status and the code in the body. Every case runs against
// the same database in turn, so a request wrongly accepted would show in the row count at the end.
TEST_F(PublicApiExecutableRoutes, ExecutableRefusalsHaveTheirCodes)
{
    struct Case
    {
        const char* method;
        std::string path;
        std::string body;
        int status;
        std::int64_t code;
    };
    // The same mistake is answered differently by the two actions: a hash of the wrong length
    // gives 5 for a block but 19 for an unblock. An unblock with no body gets past the body check,
    // and the id type uuid, which the module routes accept, gives 5 here.
    const std::vector<Case> cases{
        {"POST", "/API/V1/EXECUTABLES/501/BLOCK", "", 400, 3},
        {"POST", "/API/V1/EXECUTABLES/501/BLOCK?$idType=uuid", "{}", 400, 5},
        {"POST", "/API/V1/EXECUTABLES/" + std::string(39, '1') + "/BLOCK?$idType=sha1", "{}", 400, 5},
        {"POST", "/API/V1/EXECUTABLES/" + std::string(40, 'x') + "/BLOCK?$idType=sha1", "{}", 400, 5},
        {"POST", "/API/V1/EXECUTABLES/abc/BLOCK", "{}", 400, 5},
        {"POST", "/API/V1/EXECUTABLES/999/BLOCK", "{}", 404, 13},
        {"POST", "/API/V1/EXECUTABLES/501/BLOCK", "not json", 400, 14},
        {"POST", "/API/V1/EXECUTABLES/501/BLOCK", R"({"note": 5})", 400, 9},
        {"POST", "/API/V1/EXECUTABLES/501/BLOCK", R"({"targetUuids": ["no uuid"]})", 400, 10},
        {"POST", "/API/V1/EXECUTABLES/501/BLOCK", R"({"targetUuids": ["dddddddd-0000-0000-0000-000000000002"]})", 404,
         13},
        {"POST", "/API/V1/EXECUTABLES/" + kSha256 + "/UNBLOCK?$idType=sha1", "", 400, 19},
        {"POST", "/API/V1/EXECUTABLES/" + std::string(40, '9') + "/UNBLOCK?$idType=sha1", "", 404, 13},
        {"POST", "/API/V2/EXECUTABLES/503/UNBLOCK?$idType=uuid", "", 400, 5},
    };
    for (const Case& c : cases)
    {
        const auto reply = send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status(), c.status) << c.path << " " << c.body << " " << reply.body();
        EXPECT_EQ(codeOf(reply), c.code) << c.path << " " << c.body;
    }
    // The one row is the seeded block of 503.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM blocked_hashes"), "1\n") << "nothing was blocked";
    // bob holds no blocking right.
    EXPECT_EQ(send("POST", "/API/V1/EXECUTABLES/501/BLOCK", "{}", webtest::bobUuid).status(), 403);
}

// Unblocking keeps the blocked_hashes row and sets it to 0 instead of deleting it, and clears the
// flag bit on the module. Both are checked because they are stored apart and have to agree.
TEST_F(PublicApiExecutableRoutes, UnblockEndsTheBlock)
{
    const auto reply = send("POST", "/API/V1/EXECUTABLES/" + std::string(40, '4') + "/UNBLOCK?$idType=sha1");
    ASSERT_EQ(reply.status(), 204) << reply.body();
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 503"), "0\n");
    EXPECT_EQ(sql("SELECT flags & 1 FROM modules WHERE moduleId = 503"), "0\n");
}

// A block and an unblock each leave their own pair in the action history: banned and unbanned executables,
// whether the change is stored, refused for rights or answered with a failure.
TEST_F(PublicApiExecutableRoutes, BlockAndUnblockAreAuditedAsTheirOwnOperations)
{
    constexpr int kExecutable = static_cast<int>(ah::DatabaseObjectType::Executable);
    constexpr int kBanned = static_cast<int>(ah::ActionHistoryOperation::Banned);
    constexpr int kUnbanned = static_cast<int>(ah::ActionHistoryOperation::Unbanned);
    // The order matters: the history below is read by ascending id, so the banned entry has to
    // come first and the unbanned one second.
    ASSERT_EQ(send("POST", "/API/V1/EXECUTABLES/501/BLOCK", "{}").status(), 204);
    ASSERT_EQ(send("POST", "/API/V2/EXECUTABLES/501/UNBLOCK").status(), 204);
    EXPECT_EQ(sql("SELECT object_type, operation, status FROM action_history WHERE object_id = 501 ORDER BY id"),
              fmt::format("{0}\t{1}\t0\n{0}\t{2}\t0\n", kExecutable, kBanned, kUnbanned));

    struct Case
    {
        std::string path;
        const char* user;
        ah::ActionHistoryStatus status;
        int operation;
    };
    const std::vector<Case> cases{
        {"/API/V1/EXECUTABLES/502/BLOCK", webtest::bobUuid, ah::ActionHistoryStatus::Forbidden, kBanned},
        {"/API/V2/EXECUTABLES/502/BLOCK", webtest::bobUuid, ah::ActionHistoryStatus::Forbidden, kBanned},
        {"/API/V1/EXECUTABLES/503/UNBLOCK", webtest::bobUuid, ah::ActionHistoryStatus::Forbidden, kUnbanned},
        {"/API/V2/EXECUTABLES/503/UNBLOCK", webtest::bobUuid, ah::ActionHistoryStatus::Forbidden, kUnbanned},
        {"/API/V1/EXECUTABLES/999/UNBLOCK", webtest::aliceUuid, ah::ActionHistoryStatus::Failure, kUnbanned},
    };
    for (const Case& c : cases)
    {
        // The size is taken before each request, so that exactly one new record is required per
        // refusal and the last one is sure to belong to it.
        const std::size_t before = auditStore.records().size();
        const bool block = c.path.ends_with("/BLOCK");
        // A block needs a body to get as far as the rights check, while an unblock is sent without
        // one.
        const auto reply = send("POST", c.path, block ? "{}" : "", c.user);
        EXPECT_GE(reply.status(), 400) << c.path;
        const auto records = auditStore.records();
        // Asserted because the checks below look at the last record, which would otherwise be an
        // older one or none.
        ASSERT_EQ(records.size(), before + 1) << c.path << " " << reply.status();
        EXPECT_EQ(records.back().objectType, kExecutable) << c.path;
        EXPECT_EQ(records.back().operation, c.operation) << c.path;
        EXPECT_EQ(records.back().status, static_cast<std::int32_t>(c.status)) << c.path;
    }
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 503"), "1\n") << "bob unblocked nothing";
}

// One module, by id, hash or derived UUID, in its public form.
TEST_F(PublicApiExecutableRoutes, OneModuleInThePublicForm)
{
    // 501 is 0x1F5, and its bytes are written lowest first, F5 then 01, which gives f5010000.
    const std::string uuid = "f5010000-0000-4000-8000-000000000000";
    for (const std::string& path :
         {std::string("/API/V1/MODULES/501"), "/API/V1/MODULES/" + kSha256 + "?$idType=sha256",
          "/API/V1/MODULES/" + uuid + "?$idType=uuid"})
    {
        const auto reply = send("GET", path);
        ASSERT_EQ(reply.status(), 200) << path << " " << reply.body();
        const utils::JsonValuePtr object = json(reply);
        const utils::JsonObject& module = object->asObject();
        // The members are checked for presence before they are dereferenced, so a missing one
        // fails with the body printed instead of crashing the test.
        ASSERT_TRUE(module.find("id") && module.find("name") && module.find("RpReputation")) << reply.body();
        EXPECT_EQ(module.find("id")->asInt(), 501) << path;
        EXPECT_EQ(module.find("uuid")->asString(), uuid);
        EXPECT_EQ(module.find("name")->asString(), "winword.exe");
        EXPECT_EQ(module.find("RpReputation")->asInt(), 9);
        EXPECT_EQ(module.find("RpPopularity")->asInt(), 1000);
        EXPECT_EQ(module.find("signer")->asString(), "Signer One");
        EXPECT_EQ(module.find("signatureType")->asInt(), 1);
        // The seed gives no age, so the member is there with null, while the internal names below
        // must be absent altogether.
        EXPECT_TRUE(module.find("RpAge") && module.find("RpAge")->isNull());
        EXPECT_FALSE(module.find("cloudData"));
        EXPECT_FALSE(module.find("processSignerName"));
    }
    // A path that is no number finds no module: the listener's own page, not JSON.
    const auto notNumber = send("GET", "/API/V1/MODULES/abc");
    EXPECT_EQ(notNumber.status(), 404);
    EXPECT_EQ(codeOf(notNumber), -1);
    EXPECT_EQ(codeOf(send("GET", "/API/V1/MODULES/05000000-0000-4000-8000-040000000000?$idType=uuid")), 13);
    // One digit too many: 41 characters are no SHA-1, which gives 19 and not the 13 of an unknown
    // module.
    EXPECT_EQ(codeOf(send("GET", "/API/V1/MODULES/" + kSha1 + "0?$idType=sha1")), 19);
}

// $select takes the names moduleName and banned, but the answer carries them as name and blocked.
// The list is also checked for visibility and for how it treats an empty or broken filter.
TEST_F(PublicApiExecutableRoutes, ModuleListUsesThePublicNames)
{
    const auto reply = send("GET", wire("/API/V1/MODULES?$filter=id EQ 501&$select=moduleName,banned"));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr values = json(reply)->asObject().find("value");
    ASSERT_TRUE(values && values->isArray()) << reply.body();
    ASSERT_EQ(values->asArray().elements().size(), 1u) << reply.body();
    const utils::JsonObject& module = values->asArray().elements()[0]->asObject();
    EXPECT_EQ(module.find("name")->asString(), "winword.exe");
    EXPECT_FALSE(module.find("blocked")->asBool());
    EXPECT_FALSE(module.find("moduleName"));
    EXPECT_FALSE(module.find("banned"));
    // bob sees the modules of Lab only.
    const auto lab = json(send("GET", wire("/API/V1/MODULES?$orderBy=id asc"), "", webtest::bobUuid));
    std::vector<std::int64_t> ids;
    for (const utils::JsonValuePtr& row : lab->asObject().find("value")->asArray().elements())
        ids.push_back(row->asObject().find("id")->asInt());
    // All three modules have a seen_modules row for computer 200, so bob gets each of them, 501
    // included although it was also seen in Sales.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{501, 502, 503}));
    // An empty filter lists what no filter lists; a malformed one is still refused.
    const auto emptyFilter = json(send("GET", wire("/API/V1/MODULES?$filter=&$orderBy=id asc"), "", webtest::bobUuid));
    ASSERT_TRUE(emptyFilter && emptyFilter->asObject().find("value"));
    EXPECT_EQ(emptyFilter->asObject().find("value")->asArray().elements().size(), ids.size());
    EXPECT_EQ(codeOf(send("GET", wire("/API/V1/MODULES?$filter=id EQ 501 and"))), 18);
}

// Once the data moved, the executable routes are gone while the others stay.
TEST_F(PublicApiExecutableRoutes, MigratedDataLeavesTheExecutableRoutesOut)
{
    // Binds the routes a second time with the flag for moved data set; the requests below go to
    // this binding.
    bindPublic(baseServices(), true);
    const auto block = send("POST", "/API/V1/EXECUTABLES/501/BLOCK", "{}");
    EXPECT_EQ(block.status(), 404);
    // No JSON code comes back, as for a path the listener does not know, which tells a route left
    // out from one that refuses with 404 and code 13.
    EXPECT_EQ(codeOf(block), -1);
    EXPECT_EQ(send("GET", "/API/V1/DETECTIONS").status(), 200);
    EXPECT_EQ(send("GET", "/API/V1/MODULES/501").status(), 200);
}

}  // namespace
