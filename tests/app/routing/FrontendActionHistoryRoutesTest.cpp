// The action history grid, a computer's Probelog logs from the management console and the heartbeat, as the
// console calls them: over 127.0.0.1 through the login gate, on a real MariaDB.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/routing/ConsoleProbelogSource.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/Base64.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

using gridcaptest::kLabPcUuid;
using gridcaptest::kLabUuid;
using gridcaptest::kSalesUuid;

// 2024-03-01T10:20:30Z and 2024-03-02T00:00:05Z.
const utils::TimePoint kFirstLog{std::chrono::seconds(1709288430)};
// This is 49175 seconds after the first log (13 h 39 min 35 s), which carries 10:20:30 past
// midnight to 00:00:05 of the next day. The list must therefore format the date from each log's
// own time.
const utils::TimePoint kSecondLog{std::chrono::seconds(1709337605)};
// Bytes that need Base64 padding; the console sends them without it.
const std::string kLogBytes = std::string("PK\x03\x04", 4) + "probelog archive";

// Makes the text the console would send: kLogBytes is 20 bytes, which encode to 28 Base64
// characters ending in one '='; 27 remain after stripping. The route has to decode that length.
std::string probelogUnpadded(std::string text)
{
    // The empty check comes first because back() on an empty string is undefined, and a text of
    // nothing but '=' is stripped down to empty.
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// The management console as the Probelog routes see it: two logs of pc-lab, their contents, and failures on
// request. It records whom each call ran for.
class ProbelogConsole : public console::IKorvanOrvelConnector
{
public:
    std::optional<console::ConsoleVersion> getServerVersion() const override { return std::nullopt; }
    // The futures returned by this and the next two stubs have no shared state: valid() is false,
    // so nothing may wait on them or call get(). A test that needs their results must give them a
    // real promise, as the Probelog methods do.
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override { return {}; }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }

    // Answers at once: the promise is filled before the future is returned, so the caller never
    // blocks. The failure flag is looked at first and beats the computer; after that only pc-lab
    // has logs, and another computer gets an empty list rather than an error.
    std::future<std::vector<taliso::ProbelogLogInfo>> getProbelogLogs(NodeUuid computer,
                                                                      OptionalAuthentication caller) override
    {
        // Recorded before the outcome is chosen, so calls that fail count in callers() too.
        remember(caller);
        std::promise<std::vector<taliso::ProbelogLogInfo>> answer;
        // The error is put into the future and not thrown here, so the caller meets it at get(),
        // as it would with a request that fails while under way.
        if (failing)
            answer.set_exception(std::make_exception_ptr(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out), "console gone")));
        else if (computer.uuid() == utils::parseUuid(kLabPcUuid))
            answer.set_value({{7, kFirstLog}, {9, kSecondLog}});
        else
            answer.set_value({});
        // The shared state lives on in the future after the local promise is destroyed.
        return answer.get_future();
    }

    // Looks at the log id alone and does not know the computer, so it would hand out log 7 for any
    // of them. Keeping a log to its computer is thus left to the caller's check against
    // getProbelogLogs(). Each id other than 7 gives a text with '*', which is outside the Base64
    // alphabet.
    std::future<std::string> getProbelogLog(std::int64_t logId, OptionalAuthentication caller) override
    {
        remember(caller);
        std::promise<std::string> answer;
        if (failingContent)
            answer.set_exception(std::make_exception_ptr(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out), "console gone")));
        else
            answer.set_value(logId == 7 ? probelogUnpadded(utils::encodeBase64(kLogBytes)) : "not*base64");
        return answer.get_future();
    }

    // Returns a copy made under the lock, so a test can walk through it while remember() appends
    // for another request.
    std::vector<OptionalAuthentication> callers()
    {
        std::lock_guard lock(mutex);
        return seen;
    }

    // The mutex does not cover these two flags. Set them between requests, when no call is
    // running.
    bool failing = false;
    bool failingContent = false;

private:
    // Appends one entry per call, in call order. A call made without a user is kept as an empty
    // optional, so the size counts calls and not users.
    void remember(const OptionalAuthentication& caller)
    {
        std::lock_guard lock(mutex);
        seen.push_back(caller);
    }

    std::mutex mutex;
    std::vector<OptionalAuthentication> seen;
};

// Each test picks its own wiring: withConsole() connects the fake console, and
// rebind(baseServices()) takes it away again. The rights given in the constructor hold in both
// cases.
class FrontendActionHistoryRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendActionHistoryRoutes()
    {
        // alice may use and take Probelog logs in Sales and Lab; bob may use them in Lab but not take them.
        const taliso::AccessRight use{web::rights::groupsAndComputers, taliso::AccessType::Use};
        // Probelog access needs this right as well as the one to use computers. Bob has only the
        // other one in Lab, which is what makes his requests for pc-lab fail with 403.
        const taliso::AccessRight take{web::consoleRightId(0x7004, 0x2008), taliso::AccessType::Write};
        const std::set<boost::uuids::uuid> both{utils::parseUuid(kSalesUuid), utils::parseUuid(kLabUuid)};
        world.rights.users[world.alice].groupsOfRight[use] = both;
        world.rights.users[world.alice].groupsOfRight[take] = both;
        world.rights.users[world.bob].groupsOfRight[use] = {utils::parseUuid(kLabUuid)};
    }

    // Call this before the first request of a test that expects console answers. The services
    // start from the fixture's base set, so everything but the two members set here stays as in
    // the other route tests.
    void withConsole()
    {
        web::FrontendConsoleServices services = baseServices();
        services.probelogs = &probelogs;
        // The same token comes back whatever session asks, so the download test can recognise
        // "ott-1" in the credentials that reach the console.
        services.oneTimeToken = [](const jwt::Token&) { return std::string("ott-1"); };
        rebind(services);
    }

    // The action-history rows the routes stored themselves, oldest first.
    std::string storedRecords() const
    {
        // Reads the whole table without a filter, so a test that compares the result exactly must
        // clear older rows first. The columns come back separated by tabs and each row ends with a
        // newline; an empty table gives an empty string.
        return world.database.query("SELECT object_id, second_id, object_type, operation, status, "
                                    "HEX(user_uuid) FROM action_history ORDER BY id");
    }

    ProbelogConsole console;
    // Must stay below console: members are built in the order of declaration and destroyed in
    // reverse, so the source is made from a finished console and is gone before it.
    application::ConsoleProbelogSource probelogs{console};
};

// Parses the body whatever the status was, so check the status first, or test the result before
// using it as historyRowIds() does.
utils::JsonValuePtr historyJson(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

// Brings the UUID into the form HEX(user_uuid) prints, without dashes and in capitals: "ab-0c"
// would become "AB0C". It serves both for comparing stored rows and inside UNHEX() for inserting
// them.
std::string historyAliceHex()
{
    std::string hex = webtest::aliceUuid;
    std::erase(hex, '-');
    std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
    return hex;
}

TEST_F(FrontendActionHistoryRoutes, ProbelogListComesFromTheConsoleAndLeavesNoRecord)
{
    withConsole();
    const auto reply = send("GET", "/FRONTEND/PBLOGS/200");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(reply.header("Content-Type"), std::optional<std::string>("application/json"));
    // Copied rather than bound to a reference, because the parsed reply is a temporary that ends
    // with this statement.
    const auto logs = utils::JsonObject::get(historyJson(reply), "pbLogs")->asArray().elements();
    // Has to be an ASSERT: the lines below index the vector and must not run on a shorter one.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(utils::JsonObject::get(logs[0], "csn")->asInt(), 7);
    // The list gives the time in UTC, while the download's file name further down uses local time.
    EXPECT_EQ(utils::JsonObject::get(logs[0], "created")->asString(), "2024-03-01T10:20:30Z");
    EXPECT_EQ(utils::JsonObject::get(logs[1], "csn")->asInt(), 9);
    EXPECT_EQ(utils::JsonObject::get(logs[1], "created")->asString(), "2024-03-02T00:00:05Z");
    // Listing runs for the server, not for the user, and is no action of the user's.
    ASSERT_EQ(console.callers().size(), 1u);
    EXPECT_FALSE(console.callers()[0].has_value());
    EXPECT_TRUE(auditStore.records().empty());

    // A computer with no logs.
    EXPECT_EQ(
        utils::JsonObject::get(historyJson(send("GET", "/FRONTEND/PBLOGS/100")), "pbLogs")->asArray().elements().size(),
        0u);
}

// Goes through three stages on one fixture, and their order matters: refusals while the console
// has not been called yet, then a failing console, then no console.
TEST_F(FrontendActionHistoryRoutes, ProbelogListRefusalsAndFailures)
{
    withConsole();
    struct Case
    {
        const char* why;
        const char* path;
        const char* user;
        // The id from the path is recorded even when nothing has it, as with 999, or when it
        // belongs to a group, as with 20.
        std::int64_t recordedObject;
    };
    // A missing computer and a group's id get the same 403 as a missing right, so the reply does
    // not tell these cases apart.
    const Case refused[] = {
        {"bob lacks the right to take logs", "/FRONTEND/PBLOGS/200", webtest::bobUuid, 200},
        {"bob holds no right in Sales", "/FRONTEND/PBLOGS/100", webtest::bobUuid, 100},
        {"no such computer", "/FRONTEND/PBLOGS/999", webtest::aliceUuid, 999},
        {"a group is no computer", "/FRONTEND/PBLOGS/20", webtest::aliceUuid, 20},
    };
    for (const Case& c : refused)
    {
        // Records pile up over the loop, so each case is measured against the count just before
        // its request.
        const std::size_t before = auditStore.records().size();
        EXPECT_EQ(send("GET", c.path, "", c.user).status(), 403) << c.why;
        const auto records = auditStore.records();
        // Stops the test if no record arrived, since back() below needs one.
        ASSERT_EQ(records.size(), before + 1) << c.why;
        EXPECT_EQ(records.back().objectId, c.recordedObject) << c.why;
        EXPECT_EQ(records.back().objectType, 3) << c.why;
        EXPECT_EQ(records.back().operation, 61) << c.why;
        // Status 1 stands for a refusal; a failure gives 2, and a successful download gives 0.
        EXPECT_EQ(records.back().status, 1) << c.why;
    }
    EXPECT_TRUE(console.callers().empty()) << "a refused request never reaches the console";

    // The console failing is the route's failure: 500, logged, and a FAILURE record by the audit.
    console.failing = true;
    // Alice holds both rights, so this request gets past the checks that stopped the cases above
    // and reaches the failing console.
    EXPECT_EQ(send("GET", "/FRONTEND/PBLOGS/200").status(), 500);
    EXPECT_TRUE(world.database.log.contains("Error occurred while getting Probelog logs info from Korvan Orvel. "));
    EXPECT_EQ(auditStore.records().back().status, 2);

    // Without a console connector the list is empty.
    rebind(baseServices());
    // console.failing is still set here, so the 200 also shows that the console is no longer
    // asked.
    const auto empty = send("GET", "/FRONTEND/PBLOGS/200");
    EXPECT_EQ(empty.status(), 200);
    EXPECT_EQ(utils::JsonObject::get(historyJson(empty), "pbLogs")->asArray().elements().size(), 0u);
    // The reply looks just like that of a computer without logs; only this log line tells the
    // difference.
    EXPECT_TRUE(world.database.log.contains("Failed to get Probelog logs - Korvan Orvel Server api not initialized"));
}

TEST_F(FrontendActionHistoryRoutes, ProbelogDownloadIsNamedAfterTheComputerAndRecordedWithTheLog)
{
    withConsole();
    const auto reply = send("POST", "/FRONTEND/PBLOG/200/7");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // The bytes match although the console sent them as Base64 without its padding, so the route
    // must cope with the missing '='.
    EXPECT_EQ(reply.body(), kLogBytes);
    EXPECT_EQ(reply.header("Content-Type"), std::optional<std::string>("application/zip"));
    // The creation time in the server's local time, with its milliseconds.
    const std::time_t created = 1709288430;
    std::tm local{};
    // The expected name is worked out in the machine's own time zone, so the test passes in any
    // zone. Under UTC it would be "pc-lab_2024-03-01 10:20:30.000.zip".
    localtime_r(&created, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // The milliseconds are 000 because kFirstLog is a whole number of seconds.
    EXPECT_EQ(reply.header("Content-Disposition"),
              std::optional<std::string>("attachment; filename=\"pc-lab_" + std::string(text) + ".000.zip\""));

    // The download runs for the user, with the one-time token of the user's session.
    const auto callers = console.callers();
    // One download makes two calls: the list, which confirms the log and gives its creation time,
    // and then the content. Both must carry the user, unlike the listing route's call.
    ASSERT_EQ(callers.size(), 2u);
    for (const auto& caller : callers)
    {
        ASSERT_TRUE(caller.has_value());
        EXPECT_EQ(std::get<console::OneTimeTokenCredentials>(caller->credentials).token, "ott-1");
        EXPECT_EQ(caller->userUuid.uuid(), utils::parseUuid(webtest::aliceUuid));
        EXPECT_EQ(caller->languageId, std::optional<std::int32_t>(world.profiles.language));
    }
    // Reads as computer 200, log 7, object type 3, operation 61 and status 0 for success, with the
    // user last.
    EXPECT_EQ(storedRecords(), "200\t7\t3\t61\t0\t" + historyAliceHex() + "\n");
    EXPECT_TRUE(auditStore.records().empty()) << "one record, not a second one from the audit";
}

TEST_F(FrontendActionHistoryRoutes, ProbelogDownloadFailuresAnswer400AndLeaveOneFailureEach)
{
    withConsole();
    struct Case
    {
        const char* why;
        const char* path;
        bool consoleFails;
        bool contentFails;
        // The first two columns of the expected row: the computer and the log from the path. The
        // remaining columns are the same in each case and are added in the loop.
        const char* record;
    };
    // Each case stops at a different step. Log 8 is missing from the list; log 7 is listed, but
    // not for computer 100; log 9 is listed and fails only on decoding; the last two fail in one
    // of the two console calls.
    const Case cases[] = {
        {"a log the console does not list for the computer", "/FRONTEND/PBLOG/200/8", false, false, "200\t8"},
        {"a log listed for another computer only", "/FRONTEND/PBLOG/100/7", false, false, "100\t7"},
        {"content that is no Base64", "/FRONTEND/PBLOG/200/9", false, false, "200\t9"},
        {"the console fails to list", "/FRONTEND/PBLOG/200/7", true, false, "200\t7"},
        {"the console fails to send the log", "/FRONTEND/PBLOG/200/7", false, true, "200\t7"},
    };
    for (const Case& c : cases)
    {
        // Cleared before each request, so the comparison below proves exactly one row per failure.
        world.database.query("DELETE FROM action_history");
        // Both flags are set on each pass, so that a failure from one case does not leak into the
        // next.
        console.failing = c.consoleFails;
        console.failingContent = c.contentFails;
        // A console that times out gives 400 here, while the listing route answers 500 for it.
        EXPECT_EQ(send("POST", c.path).status(), 400) << c.why;
        EXPECT_EQ(storedRecords(), std::string(c.record) + "\t3\t61\t2\t" + historyAliceHex() + "\n") << c.why;
    }
    EXPECT_TRUE(auditStore.records().empty());

    // Refused: a FORBIDDEN record through the audit, nothing asked of the console.
    world.database.query("DELETE FROM action_history");
    // Counted first because the loop above has already made calls; the refused request must add
    // none.
    const std::size_t asked = console.callers().size();
    EXPECT_EQ(send("POST", "/FRONTEND/PBLOG/200/7", "", webtest::bobUuid).status(), 403);
    ASSERT_EQ(auditStore.records().size(), 1u);
    EXPECT_EQ(auditStore.records()[0].status, 1);
    EXPECT_EQ(auditStore.records()[0].objectId, 200);
    // The refusal is recorded by the audit alone; the route itself stores only requests it has
    // begun to handle.
    EXPECT_EQ(storedRecords(), "");
    EXPECT_EQ(console.callers().size(), asked);

    // Without a console connector.
    rebind(baseServices());
    // Differs from the listing, which answers 200 with an empty list when there is no console: a
    // download has nothing to send, so it fails and leaves a failure row.
    EXPECT_EQ(send("POST", "/FRONTEND/PBLOG/200/7").status(), 400);
    EXPECT_EQ(storedRecords(), "200\t7\t3\t61\t2\t" + historyAliceHex() + "\n");
    EXPECT_TRUE(
        world.database.log.contains("Failed to download Probelog logs - Korvan Orvel Server api not initialized"));
}

// The ids of a grid page's rows, sorted.
std::vector<std::int64_t> historyRowIds(const httptest::RawReply& reply)
{
    std::vector<std::int64_t> ids;
    const utils::JsonValuePtr page = historyJson(reply);
    // Guards the lookups below against an error reply or a body of another shape. ADD_FAILURE is
    // used because gtest's ASSERT macros cannot return from a function that gives back a value.
    if (reply.status() != 200 || !page || !page->isObject() || !page->asObject().find("entities"))
    {
        ADD_FAILURE() << reply.status() << " " << reply.body();
        return ids;
    }
    for (const utils::JsonValuePtr& row : utils::JsonObject::get(page, "entities")->asArray().elements())
        ids.push_back(utils::JsonObject::get(row, "id")->asInt());
    // The test's rows are inserted by one statement and share one NOW(), so the time does not
    // settle their order. Sorting by id keeps the comparison stable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Rows 1 and 4 are alice's; 2, 3 and 5 are bob's. In the Lab view alice still gets row 1, which is
// on pc-sales: the group there decides which audit right counts and does not narrow her own rows
// to its computers. Bob loses row 5 although it is his own, while row 3, on a rule, has no
// computer to hide it.
TEST_F(FrontendActionHistoryRoutes, ActionHistoryShowsOwnActionsOnlyWithoutTheAuditRightInTheGroup)
{
    // alice may read the audit log in All and Sales, not in Lab; bob nowhere.
    world.rights.users[world.alice].groupsOfRight[{web::rights::auditLog, taliso::AccessType::Read}] = {
        utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(kSalesUuid)};
    const std::string alice = "UNHEX('" + historyAliceHex() + "')";
    std::string bob = webtest::bobUuid;
    std::erase(bob, '-');
    // Bob's hex digits need no change of case, since UNHEX() takes both and the value is never
    // compared as text.
    bob = "UNHEX('" + bob + "')";
    world.database.query("INSERT INTO action_history (id, object_id, second_id, object_type, operation, user_uuid, "
                         "status, time) VALUES "
                         "(1, 100, -1, 3, 61, " +
                         alice +
                         ", 0, NOW()), "  // alice on pc-sales
                         "(2, 200, -1, 3, 61, " +
                         bob +
                         ", 0, NOW()), "  // bob on pc-lab
                         "(3, 7, -1, 5, 2, " +
                         bob +
                         ", 0, NOW()), "  // bob on a rule
                         "(4, 8, -1, 5, 2, " +
                         alice +
                         ", 0, NOW()), "  // alice on a rule
                         "(5, 100, -1, 3, 61, " +
                         bob + ", 0, NOW())");  // bob on pc-sales, which he cannot see

    // With the audit right in All the rows of both users appear, including row 2 on pc-lab, a
    // group where alice has no audit right of her own.
    EXPECT_EQ(historyRowIds(send("POST", "/FRONTEND/AUDIT/0", "{}")), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(historyRowIds(send("GET", "/FRONTEND/AUDIT/0")), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // In Lab alice holds no audit right: her own actions only.
    EXPECT_EQ(historyRowIds(send("POST", "/FRONTEND/AUDIT/0", R"({"groupId": 20})")),
              (std::vector<std::int64_t>{1, 4}));
    // bob: his own actions, and of those on computers only the ones he sees.
    EXPECT_EQ(historyRowIds(send("POST", "/FRONTEND/AUDIT/0", "{}", webtest::bobUuid)),
              (std::vector<std::int64_t>{2, 3}));

    EXPECT_EQ(send("POST", "/FRONTEND/AUDIT/0", R"({"groupId": 999, "strictGroup": true})").status(), 404);
    EXPECT_EQ(send("POST", "/FRONTEND/AUDIT/0", "{}", nullptr).status(), 401);
}

TEST_F(FrontendActionHistoryRoutes, HeartbeatAnswersWithTheSessionToken)
{
    const auto reply = send("POST", "/FRONTEND/HEARTBEAT");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_TRUE(reply.header("X-Security-Token").has_value());
    // A null user sends the request without a login. The gate must refuse it and must not hand out
    // a session token with the refusal.
    const auto anonymous = send("POST", "/FRONTEND/HEARTBEAT", "", nullptr);
    EXPECT_EQ(anonymous.status(), 401);
    EXPECT_FALSE(anonymous.header("X-Security-Token").has_value());
}

}  // namespace
