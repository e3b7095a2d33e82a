// The console's hash routes (check, block, clean, unblock, the blocked list) and the statistics dashboards
// as the console calls them: over 127.0.0.1 through the login gate, on a real MariaDB.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/DataAccessRecords.h"
#include "db/bulk/SqlBulkSerializationException.h"
#include "support/TempDir.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/RemediationOutcome.h"

namespace
{

// The hashes are runs of one digit, 40 characters for a SHA-1 and 64 for a SHA-256, so a failed
// comparison shows at once which module is meant. They must agree with the rows the fixture's
// constructor inserts for modules 501 to 503.
const std::string kTrusted1 = std::string(40, '1');    // module 501, reputation 9, seen in Sales and Lab
const std::string kTrusted256 = std::string(64, '2');  // module 501's SHA-256
const std::string kUntrusted1 = std::string(40, '3');  // module 502, reputation 3, seen in Lab
const std::string kBlocked1 = std::string(40, '4');    // module 503, reputation 9, blocked already
const std::string kUnknown1 = std::string(40, '9');    // no module

// The right serves as the key into groupsOfRight, so a test grants or withdraws blocking by
// changing the set of groups stored under it.
taliso::AccessRight blocking()
{
    return web::group_rights::blockedExecutableTargets();
}

taliso::AccessRight cleaning()
{
    // Kept apart from blocking(), because a request that also cleans is checked against both
    // rights, and the tests take away one while leaving the other.
    return {web::consoleRightId(0x7022, 0x7), taliso::AccessType::Write};
}

utils::JsonValuePtr parse(const std::string& text)
{
    return utils::JsonValue::parseTextDefault(text);
}

// The JSON text without the line breaks and the blanks outside strings, members in the order written.
std::string compact(const std::string& text)
{
    // Working on the text instead of the parsed JSON keeps the order of the members, so a search
    // in the result also pins that order. For example {"a b": 1} becomes {"a b":1}: the blank
    // inside the string stays, the one after the colon goes.
    std::string result;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            result += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string and turn the blank removal on too early.
            if (c == '\\')
                result += text[++i];
            else if (c == '"')
                inString = false;
        }
        else if (c != ' ' && c != '\r' && c != '\n')
        {
            result += c;
            // Outside a string a quote can only open one; any other character leaves the state as
            // it was.
            inString = c == '"';
        }
    }
    return result;
}

// The "sha1" of every entry of one array of a check's reply, in order.
std::vector<std::string> sha1sOf(const utils::JsonValuePtr& reply, const char* array)
{
    // Order and repetitions are kept, so comparing the vector also proves that a module is listed
    // once and in its expected place.
    std::vector<std::string> result;
    for (const utils::JsonValuePtr& entry : utils::JsonObject::get(reply, array)->asArray().elements())
    {
        const utils::JsonValuePtr sha1 = entry->asObject().find("sha1");
        // An entry without a SHA-1 shows up as the word null in the comparison, instead of being
        // read as a text.
        result.push_back(sha1->isNull() ? "null" : sha1->text());
    }
    return result;
}

std::string upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A UUID text as the database client writes HEX() of its 16 bytes.
std::string hexOfUuid(const std::string& text)
{
    // Dropping the four dashes of a 36-character UUID leaves 32 digits, and upper case matches
    // what HEX() prints, so the result can be compared with a BINARY(16) column read through
    // sql().
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// The fixture replaces the services behind the hash and dashboard routes with small lambdas that
// count calls, collect identifiers or return a value a test has set. A test changes these members
// or the database, sends a request, and then checks the reply, the tables and the counters.
// Rights, flags and outcomes are read while a request runs, so changing them needs no new bind;
// only another configuration does.
class FrontendHashRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendHashRoutes()
    {
        bind(world.configuration);
        // alice may block and clean everywhere; bob may block in Lab only.
        const auto everywhere = world.rights.users[world.alice].visibleGroups;
        // The set is copied, so a test that later erases a group from one right leaves the other
        // right and the visible groups untouched.
        world.rights.users[world.alice].groupsOfRight[blocking()] = everywhere;
        world.rights.users[world.alice].groupsOfRight[cleaning()] = everywhere;
        // bob gets no cleaning right at all, which is what the refusal of his clean request rests
        // on.
        world.rights.users[world.bob].groupsOfRight[blocking()] = {utils::parseUuid(gridcaptest::kLabUuid)};

        // Module 501 alone has a SHA-256, a signer and a cloud volume; 502 differs from it by its
        // low reputation. The block of 503 is stored in three places that must agree: its row in
        // blocked_hashes, bit 1 of its flags in modules, and its target group 20 (Lab) in
        // object_targets, where object_type 8 stands for modules.
        world.database.query(
            "INSERT INTO modules (moduleId, sha1, sha256, ciReputation, processSignerName, ciVolume, processSignType) "
            "VALUES (501, UNHEX('" +
            kTrusted1 + "'), UNHEX('" + kTrusted256 + "'), 9, 'Signer One', 1000, 1), (502, UNHEX('" + kUntrusted1 +
            "'), NULL, 3, NULL, NULL, NULL), (503, UNHEX('" + kBlocked1 +
            "'), NULL, 9, NULL, NULL, NULL);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (501, 100, 1), (501, 200, 1), "
            "(502, 200, 1), (503, 200, 1);"
            "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (503, 1, 0, 1);"
            "UPDATE modules SET flags = flags | 1 WHERE moduleId = 503;"
            "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 503, 20);");
    }

    // Binds the routes again to a handler with the hash and statistics services over the configuration.
    void bind(const utils::ConfigurationManager& configuration)
    {
        // The services take a pointer to the configuration, so the object passed in must live
        // until the next bind. Counters and queue belong to the fixture and keep their values
        // across a new bind.
        web::FrontendConsoleServices services = baseServices(&configuration);
        // Only the call is counted and no statistics are rebuilt, so a test can tell whether a
        // request asked for a refresh.
        services.refreshModuleEventsStats = [this] { ++refreshes; };
        services.queueModuleReputation = [this](const std::vector<utils::UniqueModuleIdentifier>& modules) {
            // Requests come in over the network and may be handled on another thread than the
            // test's, so the shared vector is touched only under the mutex.
            std::lock_guard lock(mutex);
            queued.insert(queued.end(), modules.begin(), modules.end());
        };
        services.waitForModuleReputation = [this] { return reputationReady.load(); };
        services.dispatchBlockHash = [this] {
            // The call is counted before the outcome is looked at, so a notice that fails counts
            // as well.
            ++dispatches;
            std::lock_guard lock(mutex);
            return dispatchOutcome;
        };
        services.requiredDatabaseSizeGiB = [this](da::IDatabaseServerData&, da::IPurgeData&,
                                                  const da::StoredEventsStats&) {
            // The estimate runs with the mutex held, so a test can replace the function without a
            // race. A function put there must not lock the mutex itself, since std::mutex is not
            // recursive. When it throws, the guard releases the lock on the way out.
            std::lock_guard lock(mutex);
            return sizeEstimate();
        };
        services.isStaffAccount = [this](const jwt::Token&) { return staffAccount.load(); };
        services.staffTags = &staffTags;
        rebind(services);
    }

    // Columns come back separated by tabs and each row ends with a line break, so "1\t0\n" is one
    // row of two columns. Several statements may be given at once, separated by semicolons.
    std::string sql(const std::string& text) { return world.database.query(text); }

    // "object status" of each stored action-history record of the operation, in order.
    std::string storedRecordsOf(ah::ActionHistoryOperation operation)
    {
        // The operation is stored as its number, and ordering by id gives the records in the order
        // they were written. "501\t0\n" therefore means one record, for module 501 with status 0.
        return sql("SELECT object_id, status FROM action_history WHERE operation = " +
                   std::to_string(static_cast<std::int32_t>(operation)) + " ORDER BY id");
    }

    std::atomic<int> refreshes{0};
    std::atomic<int> dispatches{0};
    // Starts as true, so a check uses the reputations unless a test says that the collector is
    // behind.
    std::atomic<bool> reputationReady{true};
    // Guards queued, dispatchOutcome and sizeEstimate. A test must release it before sending a
    // request that reaches one of the lambdas, or the request waits for the test and the test for
    // the reply.
    std::mutex mutex;
    std::vector<utils::UniqueModuleIdentifier> queued;
    web::RemediationOutcome dispatchOutcome;
    // The value is in GiB, while the route answers in bytes: 2.0 becomes 2 * 1024^3 = 2147483648.
    std::function<double()> sizeEstimate = [] { return 2.0; };
    std::atomic<bool> staffAccount{false};
    // The name given here is the tag name the staff test looks for in the tags table.
    web::HandlerCapabilityQol staffTags{world.database.log, "Staff"};
};

TEST_F(FrontendHashRoutes, CheckSortsHashesByReputationAndBlockAndListsEachModuleOnce)
{
    // The SHA-1 and the SHA-256 of module 501 are two identifiers of one module; the unknown hash follows a
    // known one and still has no module data.
    const std::string body = R"({"hashes": [")" + kTrusted1 + R"(", {"sha1": null, "sha256": ")" + kTrusted256 +
                             R"("}, ")" + kTrusted1 + R"(", ")" + kUntrusted1 + R"(", ")" + kBlocked1 + R"(", ")" +
                             kUnknown1 + R"("]})";
    // Six entries are sent, but the SHA-1 of module 501 is there twice, which leaves five distinct
    // identifiers for four different executables.
    const auto reply = send("POST", "/FRONTEND/HASHES/CHECK", body);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr json = parse(reply.body());
    // Three of the entries sent lead to module 501, and they give a single entry in the reply.
    EXPECT_EQ(sha1sOf(json, "trustedExecutables"), std::vector<std::string>{upper(kTrusted1)});
    // The unknown hash counts as untrusted, and the list follows the order of the request.
    EXPECT_EQ(sha1sOf(json, "untrustedExecutables"), (std::vector<std::string>{upper(kUntrusted1), upper(kUnknown1)}));
    // Module 503 has reputation 9 just like 501, so only its block moves it out of the trusted
    // list.
    EXPECT_EQ(sha1sOf(json, "ignoredExecutables"), std::vector<std::string>{upper(kBlocked1)});

    // Members in the order the console reads them.
    EXPECT_NE(compact(reply.body())
                  .find(R"({"id":1,"sha1":")" + upper(kTrusted1) + R"(","sha256":")" + upper(kTrusted256) +
                        R"(","name":null,"seenCount":2,"signer":"Signer One","popularity":1000,"reputation":9,)"
                        R"("signType":1,"status":0})"),
              std::string::npos)
        << reply.body();
    // The id is the entry's place in its own list, not a module id: the unknown hash is second
    // among the untrusted, so it gets 2. With no module behind it, the seen count is 0 while the
    // other data are null.
    EXPECT_NE(
        compact(reply.body())
            .find(R"({"id":2,"sha1":")" + upper(kUnknown1) +
                  R"(","sha256":null,"name":null,"seenCount":0,"signer":null,"popularity":null,"reputation":null,)"
                  R"("signType":null,"status":0})"),
        std::string::npos)
        << reply.body();
    // The queue is filled by the handler's lambda under the same mutex, so it is read under it
    // too.
    std::lock_guard lock(mutex);
    EXPECT_EQ(queued.size(), 5u) << "every distinct identifier is queued for its reputation";
}

TEST_F(FrontendHashRoutes, CheckWithoutSettingApartOrWithoutReputationSortsOtherwise)
{
    // With doNotIgnore the block no longer sets a module apart, so 503 is sorted by its reputation
    // of 9 and lands beside 501, in the order requested.
    const std::string body = R"({"doNotIgnore": true, "hashes": [")" + kBlocked1 + R"(", ")" + kTrusted1 + R"("]})";
    auto json = parse(send("POST", "/FRONTEND/HASHES/CHECK", body).body());
    EXPECT_EQ(sha1sOf(json, "trustedExecutables"), (std::vector<std::string>{upper(kBlocked1), upper(kTrusted1)}));
    // The array must still be in the reply, only empty, because sha1sOf reads it as an array.
    EXPECT_TRUE(sha1sOf(json, "ignoredExecutables").empty());

    // The collector did not catch up: nothing is trusted, the known modules keep their data.
    reputationReady = false;
    // The same body is sent again, so the move of both modules to the untrusted list comes from
    // the reputation wait alone.
    json = parse(send("POST", "/FRONTEND/HASHES/CHECK", body).body());
    EXPECT_TRUE(sha1sOf(json, "trustedExecutables").empty());
    EXPECT_EQ(sha1sOf(json, "untrustedExecutables"), (std::vector<std::string>{upper(kBlocked1), upper(kTrusted1)}));
}

TEST_F(FrontendHashRoutes, MalformedHashRequestsAnswer400)
{
    // The first member of each pair is only a label for the failure message; the body is what is
    // sent, first to the check and then to the block route.
    const std::map<std::string, std::string> cases = {
        {"empty body", ""},
        {"no hashes", R"({"doNotIgnore": true})"},
        {"a 39-character hash", R"({"hashes": [")" + std::string(39, 'a') + R"("]})"},
        {"a hash that is not hexadecimal", R"({"hashes": [")" + std::string(40, 'x') + R"("]})"},
        {"an object without sha256", R"({"hashes": [{"sha1": ")" + kTrusted1 + R"("}]})"},
        {"a number", R"({"hashes": [7]})"},
        {"no JSON", R"({"hashes": [)"},
    };
    for (const auto& [name, body] : cases)
    {
        EXPECT_EQ(send("POST", "/FRONTEND/HASHES/CHECK", body).status(), 400) << name;
        // The block route needs more members, so the closing brace is cut off and they are
        // appended: {"hashes": [7]} becomes {"hashes": [7], "shouldClean": false, "note": ""}. An
        // empty body is sent as it is, because size() - 1 would wrap around. The body that is no
        // JSON stays broken after the cut.
        EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK",
                       body.empty() ? body : body.substr(0, body.size() - 1) + R"(, "shouldClean": false, "note": ""})")
                      .status(),
                  400)
            << name;
    }
    // A malformed hash is logged as it was sent, here in lower case, whereas the log line for a
    // well-formed unknown hash has it in upper case.
    EXPECT_TRUE(world.database.log.contains(
        "Unable to check 1 hashes out of 1. Problematic hashes:" + std::string(39, 'a') + "\r\n"));
    // The one row is the block of module 503 from the fixture.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM blocked_hashes"), "1\n") << "nothing was blocked";
    EXPECT_EQ(dispatches, 0);
}

TEST_F(FrontendHashRoutes, BlockStoresTheBlockTargetsAndNoteAndTellsTheAgents)
{
    // One good hash is sent with one of 39 characters. The bad one does not fail the request as
    // long as another can be blocked, unlike a request whose only hash is malformed.
    const std::string body = R"({"hashes": [")" + kTrusted1 + R"(", ")" + std::string(39, 'a') +
                             R"("], "shouldClean": false, "note": "seen in a phishing mail", "targets": [10, 20]})";
    const auto reply = send("PUT", "/FRONTEND/HASHES/BLOCK", body);
    ASSERT_EQ(reply.status(), 200) << reply.body();

    EXPECT_EQ(sql("SELECT blocked, shouldClean FROM blocked_hashes WHERE moduleId = 501"), "1\t0\n");
    EXPECT_EQ(sql("SELECT flags & 1 FROM modules WHERE moduleId = 501"), "1\n") << "the lists see the block";
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 501 ORDER BY group_id"),
              "10\n20\n");
    // Comments number their object types on their own: a note on a module has type 0 here, while
    // object_targets uses 8. The author is alice, because send acts for her when no user is given.
    EXPECT_EQ(sql("SELECT object_type, text, HEX(author) FROM comments WHERE object_id = 501"),
              "0\tseen in a phishing mail\t" + hexOfUuid(webtest::aliceUuid) + "\n");
    // There is a single record, so the malformed hash left none behind.
    EXPECT_EQ(storedRecordsOf(ah::ActionHistoryOperation::Banned), "501\t0\n");
    EXPECT_EQ(dispatches, 1);
    std::lock_guard lock(mutex);
    // Only the well-formed hash was passed on for its reputation.
    ASSERT_EQ(queued.size(), 1u);
}

TEST_F(FrontendHashRoutes, BlockWithoutTargetsUsesTheHomeGroupAndResetKeepsWhatTheUserMayNotChange)
{
    // Module 503 is blocked for Lab; bob's request without targets blocks it for his home group Lab again,
    // and alice's reset to Sales keeps nothing of Lab, which she may change.
    authorization.withoutRights.clear();
    // The targets member is missing altogether here, which is what brings in the home group; an
    // empty array, as in the reset further down, does not.
    const std::string bobBody = R"({"hashes": [")" + kUntrusted1 + R"("], "shouldClean": false, "note": ""})";
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", bobBody, webtest::bobUuid).status(), 200);
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 502"), "20\n");

    // bob may not change Sales: a reset by bob keeps the Sales target of module 503 he cannot act on.
    sql("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 503, 10)");
    // An empty target list with resetTargets takes away the present targets without naming new
    // ones. Module 503 starts with 20 from the fixture and 10 from the insert above.
    const std::string reset = R"({"hashes": [")" + kBlocked1 +
                              R"("], "shouldClean": false, "note": "", "targets": [], "resetTargets": true})";
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", reset, webtest::bobUuid).status(), 200);
    // Group 20 is gone because bob may block in Lab, and 10 stays because he may not in Sales.
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 503"), "10\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM comments"), "0\n") << "an empty note stores no comment";
}

TEST_F(FrontendHashRoutes, BlockRefusesTargetsAndCleaningTheUserMayNotUse)
{
    // The text ends after a comma and leaves the object open, so each request adds its own
    // shouldClean and targets and closes it.
    const std::string base = R"({"hashes": [")" + kTrusted1 + R"("], "note": "", )";
    // A group that does not exist, and one the user holds no blocking right on.
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", base + R"("shouldClean": false, "targets": [9999]})").status(),
              400);
    // alice still sees Sales and loses only the blocking right there, yet the answer is the same
    // 400 as for a group that does not exist.
    world.rights.users[world.alice].groupsOfRight[blocking()].erase(utils::parseUuid(gridcaptest::kSalesUuid));
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", base + R"("shouldClean": false, "targets": [10]})").status(), 400);
    EXPECT_TRUE(world.database.log.contains("Cannot block hash. Invalid targets provided."));

    // Cleaning needs the cleaning right on every target; nothing is written before the answer.
    world.rights.users[world.alice].groupsOfRight[cleaning()] = {utils::parseUuid(gridcaptest::kLabUuid)};
    // Blocking is granted on the second target as well, so that the missing cleaning right is the
    // only reason left for the refusal.
    world.rights.users[world.alice].groupsOfRight[blocking()].insert(utils::parseUuid(gridcaptest::kAcmeUuid));
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", base + R"("shouldClean": true, "targets": [20, 30]})").status(),
              403);
    // Nothing is stored for group 20 either, where alice holds both rights: one target without the
    // right refuses the whole request.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM blocked_hashes WHERE moduleId = 501"), "0\n");
    EXPECT_EQ(dispatches, 0);
}

TEST_F(FrontendHashRoutes, BlockOfAnUnknownHashFailsItAfterBlockingTheOthers)
{
    // The unknown hash comes first, so the stored block of the second proves that the work goes on
    // after a failure.
    const std::string body = R"({"hashes": [")" + kUnknown1 + R"(", ")" + kUntrusted1 +
                             R"("], "shouldClean": true, "note": "n", "targets": [20]})";
    // A well-formed hash without a module turns the answer into 500, while a malformed one beside
    // a good one still gives 200.
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", body).status(), 500);
    EXPECT_EQ(sql("SELECT blocked, shouldClean FROM blocked_hashes WHERE moduleId = 502"), "1\t1\n");
    EXPECT_TRUE(world.database.log.contains(
        "Unable to block 1 hashes out of 2. Problematic hashes:" + upper(kUnknown1) + "\r\n"));
    EXPECT_EQ(dispatches, 1) << "the agents learn of the hash that was blocked";
}

TEST_F(FrontendHashRoutes, AStaffAccountsBlockTagsTheDetectionItAnswers)
{
    // The alarm needs a row of its own, since its id 7 is what the request names and what the tag
    // is attached to.
    sql("INSERT INTO alarms (id, client_id, resolved, created) VALUES (7, 200, 0, UTC_TIMESTAMP())");
    const std::string body = R"({"hashes": [")" + kTrusted1 + R"("], "shouldClean": false, "note": "", "alarm": 7})";
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", body).status(), 200);
    const std::string tagged = "SELECT COUNT(*) FROM object_tags ot JOIN tags t ON t.id = ot.tag_id WHERE "
                               "ot.object_type = 1 AND ot.object_id = 7 AND t.name = 'Staff'";
    EXPECT_EQ(sql(tagged), "0\n") << "a customer's block tags nothing";
    staffAccount = true;
    // The body is unchanged and the module is blocked already, so the staff flag is the only
    // difference between the two requests.
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", body).status(), 200);
    EXPECT_EQ(sql(tagged), "1\n");
}

TEST_F(FrontendHashRoutes, AFailedNoticeToTheAgentsIsTheReply)
{
    {
        // The inner scope ends the lock before the request is sent; the dispatch lambda takes the
        // same mutex and would otherwise never get it.
        std::lock_guard lock(mutex);
        dispatchOutcome = {400, R"({"message": "no remediation"})"};
    }
    const std::string body = R"({"hashes": [")" + kTrusted1 + R"("], "shouldClean": false, "note": ""})";
    const auto reply = send("PUT", "/FRONTEND/HASHES/BLOCK", body);
    EXPECT_EQ(reply.status(), 400);
    // The outcome's status and body reach the console unchanged.
    EXPECT_EQ(reply.body(), R"({"message": "no remediation"})");
    // The block is stored before the agents are told, and a failed notice does not undo it.
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 501"), "1\n") << "the block stays";
}

TEST_F(FrontendHashRoutes, UnblockRemovesOnlyTheTargetsTheUserMayActOn)
{
    // Module 503 is blocked for Lab and Sales; alice loses the blocking right on Sales.
    sql("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 503, 10)");
    // Erasing Sales after the target was inserted leaves a block alice may lift in part only: Lab
    // yes, Sales no.
    world.rights.users[world.alice].groupsOfRight[blocking()].erase(utils::parseUuid(gridcaptest::kSalesUuid));
    const std::string selection = R"({"selection": [{"column": "id", "uniqueIds": [503], "selectAll": false}]})";
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/UNBLOCK", selection).status(), 200);
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 503"), "10\n");
    // Still blocked, under a newer version, so that the agents of Lab learn it no longer applies to them.
    EXPECT_EQ(sql("SELECT blocked, version > 1 FROM blocked_hashes WHERE moduleId = 503"), "1\t1\n");
    EXPECT_EQ(dispatches, 1);

    // With the right back, the last target goes and the block ends.
    world.rights.users[world.alice].groupsOfRight[blocking()].insert(utils::parseUuid(gridcaptest::kSalesUuid));
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/UNBLOCK", selection).status(), 200);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM object_targets WHERE object_type = 8 AND object_id = 503"), "0\n");
    // The row stays and only its blocked column turns to 0; a deleted row would give an empty
    // result here.
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 503"), "0\n");
    // The flag bit in modules has to go together with the block, or the two would disagree about
    // the module.
    EXPECT_EQ(sql("SELECT flags & 1 FROM modules WHERE moduleId = 503"), "0\n");
    EXPECT_EQ(dispatches, 2);
    // Two requests were answered with 200, but only one record is stored for them.
    EXPECT_EQ(storedRecordsOf(ah::ActionHistoryOperation::Unbanned), "503\t0\n");
}

TEST_F(FrontendHashRoutes, UnblockWithoutTheRightOnAnyTargetAnswers403)
{
    // A block that cleans needs the cleaning right: alice holds only the blocking right.
    sql("UPDATE blocked_hashes SET shouldClean = 1 WHERE moduleId = 503");
    // The whole entry is erased, so alice may clean in no group, while her blocking right still
    // covers Lab.
    world.rights.users[world.alice].groupsOfRight.erase(cleaning());
    const std::string selection = R"({"selection": [{"column": "id", "uniqueIds": [503], "selectAll": false}]})";
    // This is the unblock route of the executables, called with POST; it takes the same selection
    // and refuses it for the same reason.
    EXPECT_EQ(send("POST", "/FRONTEND/EXECUTABLES/UNBLOCK", selection).status(), 403);
    EXPECT_EQ(sql("SELECT group_id FROM object_targets WHERE object_type = 8 AND object_id = 503"), "20\n");
    EXPECT_EQ(sql("SELECT blocked FROM blocked_hashes WHERE moduleId = 503"), "1\n");
    // The refusal is recorded for the module, as the route's own record.
    const std::vector<ah::ActionHistoryRecord> refused = auditStore.records();
    // The refusal is looked up in the audit store of the fixture, not in the action_history table
    // that storedRecordsOf reads.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].objectId, 503);
    EXPECT_EQ(refused[0].operation, static_cast<std::int32_t>(ah::ActionHistoryOperation::Unbanned));
    EXPECT_EQ(refused[0].status, static_cast<std::int32_t>(ah::ActionHistoryStatus::Forbidden));

    // Without a selection: 400, nothing done.
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/UNBLOCK", R"({})").status(), 400);
}

TEST_F(FrontendHashRoutes, CleanAsksTheAgentsToRemoveTheFiles)
{
    const std::string selection = R"({"selection": [{"column": "id", "uniqueIds": [503], "selectAll": false}]})";
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/CLEAN", selection).status(), 200);
    // The fixture's block had shouldClean 0, so the request keeps the existing block and only
    // turns cleaning on.
    EXPECT_EQ(sql("SELECT blocked, shouldClean FROM blocked_hashes WHERE moduleId = 503"), "1\t1\n");
    EXPECT_EQ(storedRecordsOf(ah::ActionHistoryOperation::Cleaned), "503\t0\n");
    EXPECT_EQ(dispatches, 1);
    // bob holds no route right: the gate refuses him before anything runs.
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/CLEAN", selection, webtest::bobUuid).status(), 403);
}

TEST_F(FrontendHashRoutes, TheBlockedListShowsBlockedModulesOfTheGroupsTheUserMaySee)
{
    const auto reply = send("POST", "/FRONTEND/HASHES/BLOCKED/0", R"({"groupId": 20})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr json = parse(reply.body());
    const auto& entities = utils::JsonObject::get(json, "entities")->asArray().elements();
    // The assertion must stop the test when the list is empty, because the first element is read
    // next. One entry is right: 501 and 502 were also seen in Lab but are not blocked.
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(utils::JsonObject::get(entities[0], "id")->asInt(), 503);
    // bob does not see Sales.
    EXPECT_EQ(send("POST", "/FRONTEND/HASHES/BLOCKED/0", R"({"groupId": 10})", webtest::bobUuid).status(), 403);
}

TEST_F(FrontendHashRoutes, TheEstimatedDatabaseSizeAnswers500WhenTheDatabaseFails)
{
    // Without stored-event figures there is no estimate, only the current size.
    auto reply = send("GET", "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    utils::JsonValuePtr json = parse(reply.body());
    // The stub would answer 2.0, so the 0 shows that its value is not used as long as there are no
    // event figures.
    EXPECT_EQ(utils::JsonObject::get(json, "estimate")->asInt(), 0);
    EXPECT_GT(utils::JsonObject::get(json, "current")->asInt(), 0);

    // These rows give the estimate what it works from: a storage period of 30 days and the day's
    // event counts of both computers.
    sql("REPLACE INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '30');"
        "INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES "
        "(100, UTC_DATE(), 5000, 4000), (200, UTC_DATE(), 3000, 2000)");
    reply = send("GET", "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    json = parse(reply.body());
    // The number is one more than a 32-bit signed integer holds, so it also shows that the size is
    // not cut down on its way through the JSON.
    EXPECT_EQ(utils::JsonObject::get(json, "estimate")->asInt(), 2147483648) << "2 GiB in bytes";

    // Settings the estimate cannot work with leave the estimate at 0, with the current size.
    {
        std::lock_guard lock(mutex);
        sizeEstimate = []() -> double { throw std::runtime_error("not supported value to initialize event filters!"); };
    }
    reply = send("GET", "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE");
    ASSERT_EQ(reply.status(), 200);
    EXPECT_EQ(utils::JsonObject::get(parse(reply.body()), "estimate")->asInt(), 0);

    // A database that cannot be read is no estimate of zero bytes.
    {
        std::lock_guard lock(mutex);
        // The route tells the failures apart by exception type: the runtime_error above left a 200
        // with estimate 0, this database exception must give a 500.
        sizeEstimate = []() -> double { throw dbc::SqlBulkSerializationException("gone"); };
    }
    EXPECT_EQ(send("GET", "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE").status(), 500);
}

TEST_F(FrontendHashRoutes, TheFeatureSwitchClosesTheSizeAndHistogramDashboards)
{
    // The directory and the configuration are local to the test and disappear at its end, while
    // the fixture's routes live on; that is why the test binds the fixture's configuration again.
    vqtest::TempDir directory{"vq-hash-routes-features"};
    // The stream is a temporary that closes at the end of the statement, so the settings are on
    // disk before the configuration manager opens the file.
    std::ofstream(directory.path() / "VqServer.ini") << "[Server]\nEnabledFeatures=1\n";
    utils::ConfigurationManager featuresOff(world.database.log, directory.path() / "VqServer.ini",
                                            utils::ConfigurationManager::Role::Server);
    bind(featuresOff);
    for (const char* path : {"/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE", "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE",
                             "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE_PER_INSTANCE"})
        EXPECT_EQ(send("GET", path).status(), 404) << path;
    // The closed routes answer before a statistics refresh is asked for.
    EXPECT_EQ(refreshes, 0);
    // The handler must not outlive the configuration it reads.
    bind(world.configuration);
}

TEST_F(FrontendHashRoutes, TheHistogramsRefreshTheStatisticsOnlyWhenAsked)
{
    for (const char* path :
         {"/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE", "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE_PER_INSTANCE"})
    {
        auto reply = send("POST", path, R"({"refresh": false})");
        ASSERT_EQ(reply.status(), 200) << path << reply.body();
        EXPECT_TRUE(utils::JsonObject::get(parse(reply.body()), "data")->isArray());
        EXPECT_EQ(send("GET", path).status(), 200);
        // The text "yes" is not taken for true: refresh must be a JSON boolean.
        EXPECT_EQ(send("POST", path, R"({"refresh": "yes"})").status(), 400);
    }
    // Checked after six requests, three for each path, so neither GET, nor false, nor the refused
    // value caused a refresh.
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE", R"({"refresh": true})").status(), 200);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(FrontendHashRoutes, TheTimelineNeedsBoundariesAndCountsPerInterval)
{
    // A missing body and an empty list of boundaries both end in 500, whereas a boundary of the
    // wrong form, tried next, gives 400.
    for (const char* body : {"", R"({"timeFrame": []})"})
        EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/ALARMS/TIMELINE", body).status(), 500) << body;
    EXPECT_TRUE(world.database.log.contains("Unable to get alarms amount by timeline"));
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/ALARMS/TIMELINE", R"({"timeFrame": [{"localTimestamp": 7}]})").status(),
              400);

    // Three boundaries, one repeated: two values labelled with the later local timestamps, zero without rows.
    const auto reply = send("POST", "/FRONTEND/DASHBOARD/ALARMS/TIMELINE",
                            R"({"detectionType": 1, "timeFrame": [)"
                            R"({"localTimestamp": "2026-01-01 00:00", "UTCtimestamp": "2026-01-01 00:00:00"},)"
                            R"({"localTimestamp": "2026-01-02 00:00", "UTCtimestamp": "2026-01-02 00:00:00"},)"
                            R"({"localTimestamp": "2026-01-02 00:00", "UTCtimestamp": "1999-01-01 00:00:00"},)"
                            R"({"localTimestamp": "2026-01-03 00:00", "UTCtimestamp": "2026-01-03 00:00:00"}]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // Comparing the whole reply pins the order of the members and shows that intervals without
    // detections are listed, not left out. Four entries with one repeated leave three boundaries,
    // hence two values.
    EXPECT_EQ(compact(reply.body()),
              R"({"totalCount":0,"series":[{"key":"Detections per day","values":[)"
              R"({"count":0,"day":"2026-01-02 00:00"},{"count":0,"day":"2026-01-03 00:00"}]}]})");
}

TEST_F(FrontendHashRoutes, GroupDashboardsKeepToWhatTheUserMaySee)
{
    // The received-events buckets refuse a group the user may not see.
    EXPECT_EQ(
        send("POST", "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS", R"({"groupId": 10})", webtest::bobUuid).status(),
        403);
    const auto buckets = send("POST", "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS", R"({"groupId": 20})");
    ASSERT_EQ(buckets.status(), 200) << buckets.body();
    EXPECT_TRUE(utils::JsonObject::get(parse(buckets.body()), "entities")->isArray());

    // The resolved/unresolved grid answers for what below the group the user may see; a body is required.
    sql("INSERT INTO alarms (id, client_id, resolved, created) VALUES (1, 100, 0, UTC_TIMESTAMP()), "
        "(2, 200, 0, UTC_TIMESTAMP())");
    // An empty body is refused, but an empty object is enough, as the next request shows.
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/ALARMS2", "").status(), 400);
    const auto cells = send("POST", "/FRONTEND/DASHBOARD/ALARMS2", R"({})", webtest::bobUuid);
    ASSERT_EQ(cells.status(), 200) << cells.body();
    // One alarm belongs to each of the two computers. If the one in Sales were counted for bob,
    // the sum over the cells would reach 2.
    std::int64_t computers = 0;
    const utils::JsonValuePtr results = utils::JsonObject::get(parse(cells.body()), "results");
    for (const utils::JsonValuePtr& cell : results->asArray().elements())
        computers += utils::JsonObject::get(cell, "computersCount")->asInt();
    EXPECT_LE(computers, 1) << "bob counts at most pc-lab";
}

TEST_F(FrontendHashRoutes, ModulesPopularityCountsModulesByComputersOfTheGroupAndCloudVolume)
{
    // 501 ran on both computers with a cloud volume of 1000; 502 and 503 on pc-lab alone, volume unknown.
    auto reply = send("POST", "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY", R"({})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // 502 and 503 ran on one computer each and share the cell 1/0 with count 2. Module 501 ran on
    // two, and its volume of 1000 falls into step 3, which gives the cell 2/3 with count 1.
    EXPECT_EQ(compact(reply.body()), R"({"results":[{"networkPopularity":1,"repunetPopularity":0,"count":2},)"
                                     R"({"networkPopularity":2,"repunetPopularity":3,"count":1}]})");
    reply = send("POST", "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY", R"({"groupId": 20})", webtest::bobUuid);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // Within Lab module 501 was seen on one computer only, so its network value drops from 2 to 1.
    // Its cloud step stays 3, which keeps it in a cell apart from the other two.
    EXPECT_EQ(compact(reply.body()), R"({"results":[{"networkPopularity":1,"repunetPopularity":0,"count":2},)"
                                     R"({"networkPopularity":1,"repunetPopularity":3,"count":1}]})");

    EXPECT_EQ(
        send("POST", "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY", R"({"groupId": 10})", webtest::bobUuid).status(),
        403);
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY", "").status(), 400);
}

TEST_F(FrontendHashRoutes, ThePurgeTimelineAndTheReputationWait)
{
    const auto purge = send("GET", "/FRONTEND/DASHBOARD/PURGE/TIMELINE");
    ASSERT_EQ(purge.status(), 200) << purge.body();
    const utils::JsonValuePtr json = parse(purge.body());
    // Both members must be arrays even though the test has stored no purge.
    EXPECT_TRUE(utils::JsonObject::get(json, "purges")->isArray());
    EXPECT_TRUE(utils::JsonObject::get(json, "events")->isArray());

    EXPECT_EQ(send("GET", "/FRONTEND/WAIT_FOR_REPUNET").status(), 200);
    // The route reports the result of the same wait the hash check uses: true gives 200, false
    // gives 500.
    reputationReady = false;
    EXPECT_EQ(send("GET", "/FRONTEND/WAIT_FOR_REPUNET").status(), 500);
}

}  // namespace
