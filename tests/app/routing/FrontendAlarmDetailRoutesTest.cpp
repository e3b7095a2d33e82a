// The alarm's detail page, its remediation data, alarm links and exclusion proposals, as the console
// reaches them over 127.0.0.1 through the login gate, on alarms stored in a real MariaDB.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/routing/FrontendConsoleRoutes.h"
#include "app/routing/RuleBodyReader.h"
#include "app/routing/StoredEventsSource.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/http/HttpReply.h"

namespace
{

// One-time tokens "ott-alice" and "ott-bob", each good once; fresh ones are "fresh-<n>".
class LinkAuthentication : public web::AuthenticationProvider
{
public:
    // Tokens already used. A test that wants to use the same one again has to clear the set.
    std::set<std::string> redeemed;
    // Counts from zero in each test, because gtest builds a new fixture every time, so the first
    // fresh token is "fresh-1".
    int issued = 0;

    // Turns a one-time token into a login: it finds the user by the token's text, marks the token
    // as used, and both writes the user into info and returns a session token for that user.
    // Unknown and used tokens fail with the same error.
    jwt::Token createToken(web::AuthenticationInfo& info) override
    {
        // std::get throws if the login is of another kind, so this provider serves only logins by
        // token.
        const std::string ott = std::get<web::TokenLogin>(info.method).token;
        const char* user = ott == "ott-alice" ? webtest::aliceUuid : ott == "ott-bob" ? webtest::bobUuid : nullptr;
        // The user is checked first, so an unknown token is never added to the set. For a known
        // one, insert() reports false the second time, which is what makes it good only once.
        if (!user || !redeemed.insert(ott).second)
            throw Error("Invalid user one time token");
        info.user = jwt::Token::UserUuid(utils::parseUuid(user));
        return jwt::Token(webtest::userToken(user));
    }
    // Increments before use and ignores whose session asks, so a test can foretell the token from
    // the number of calls so far.
    std::string getSsoToken(const jwt::Token&) override { return "fresh-" + std::to_string(++issued); }

    // From here on the answers are fixed, whatever token is passed: the language is English, a
    // session counts as active, and none is ever renewed.
    web::AuthenticationInfo registerToken(const jwt::Token&) override { return {}; }
    std::string getUserName(const jwt::Token&) override { return {}; }
    Localization::Language getLanguage(const jwt::Token&) override { return Localization::EN_US; }
    Localization::Language getUserLanguage(const jwt::Token&) override { return Localization::EN_US; }
    bool isQolUser(const jwt::Token&) override { return false; }
    void openSession(const jwt::Token&, web::HttpReply&) override {}
    bool closeSession(const jwt::Token&, web::HttpReply&) override { return false; }
    bool updateSession(const jwt::Token&) override { return true; }
    void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>&) override {}
    void verifyToken(const jwt::Token&) override {}
    bool isTokenActive(const jwt::Token&, bool) override { return true; }
    std::optional<jwt::Token> refreshToken(const jwt::Token&, bool) override { return std::nullopt; }
};

// Each part feeds a check below: the comment before the root element must be skipped, the blanks
// around the explanation trimmed, and maliciousTarget read by the remediation. The text is placed
// between single quotes in the fixture's SQL, so it must not contain an apostrophe.
constexpr const char* kRuleBody =
    "<!-- shipped --><rule><name>Shell</name><description><explanation> Office started a shell </explanation>"
    "<maliciouscauses>Macro</maliciouscauses><benigncauses>Admin</benigncauses>"
    "<recommendedactions>Isolate</recommendedactions><mitreattackid>T1059, T1003</mitreattackid></description>"
    "<maliciousTarget name=\"ParentProcess\"/></rule>";

// The handler of the shared fixture, rebuilt with the link authentication and the rule body reader.
// Alarms: 501 on pc-sales by rule 40 (uuid ...0501), 502 on pc-lab by rule 40, 503 on pc-lab without a
// rule, 504 on pc-lab by rule 41 whose body is no XML.
class FrontendAlarmDetailRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    // Rebuilds the handler first and then stores the data. The handler reads the database on each
    // request, so rows added later by a test are seen as well.
    FrontendAlarmDetailRoutes()
    {
        web::FrontendConsoleServices services = baseServices();
        services.authentication = &links;
        services.ruleBodies = &ruleBodies;
        services.storedEvents = &storedEvents;
        rebind(services);

        // Process 9101 (cmd.exe, system pid 40) is the child of 9100 (winword.exe) on computer
        // 100; 9201 on computer 200 has no parent. T1003 is linked to rule 40 but has no row with
        // a name. The text goes through fmt::format, so its one pair of braces is the place of the
        // rule body, and a literal brace would have to be doubled.
        world.database.query(fmt::format(
            "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'winword.exe'), (2, 'cmd.exe');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
            " fileId, dirId, mountPoint, parentId) VALUES"
            " (30, 0, 100, NOW(), 0, 0, CURDATE(), 9100, 1, 0, 0, NULL),"
            " (40, 0, 100, NOW(), 0, 0, CURDATE(), 9101, 2, 0, 0, 9100),"
            " (50, 0, 200, NOW(), 0, 0, CURDATE(), 9201, 2, 0, 0, NULL);"
            "INSERT INTO rules (id, family_id, guid, name, category, severity_score, xml, flags) VALUES"
            " (40, 400, UNHEX('40404040404040404040404040404040'), 'Shell', 'Execution', 80, '{}', 0),"
            " (41, 410, NULL, 'Broken', 'x', 20, '<rule><name>', 0);"
            "INSERT INTO mitre_techniques (id, name) VALUES ('T1059', 'Command and Scripting Interpreter');"
            "INSERT INTO rule_mitre_techniques (rule_id, mitre_id) VALUES (40, 'T1059'), (40, 'T1003');"
            "INSERT INTO alarms (id, uuid, created, client_id, process_id, severity, rule_id, rule_uuid, rule_name,"
            " event_id) VALUES"
            " (501, UNHEX('A0000000000000000000000000000501'), NOW(), 100, 9101, 80, 40,"
            "  UNHEX('40404040404040404040404040404040'), 'Shell', 77),"
            " (502, UNHEX('A0000000000000000000000000000502'), NOW(), 200, 9201, 80, 40,"
            "  UNHEX('40404040404040404040404040404040'), 'Shell', 78),"
            " (503, NULL, NOW(), 200, 9201, 20, 0, NULL, 'Agent detection', 79),"
            " (504, NULL, NOW(), 200, 9201, 20, 41, NULL, 'Broken', 80);"
            // The event of alarm 501: cmd.exe's end, which names cmd.exe itself. The other alarms' events
            // are no longer stored.
            "INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES"
            " (77, 100, '2026-12-01 10:20:30', 4, 9101)",
            kRuleBody));
    }

    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        return utils::JsonValue::parseTextDefault(reply.body());
    }

    // The three members below are handed to the handler by address, so a test can change links
    // between requests and the handler sees it at once.
    LinkAuthentication links;
    application::RuleBodyReader ruleBodies;
    application::StoredEventsSource storedEvents{world.database.log, world.database.connections(),
                                                 world.database.statementsHandler(), &world.configuration, nullptr};
};

// A rule alarm gets the texts of its rule body (no stored translation) and its rule's MITRE techniques;
// the event comes rendered as the events page shows it.
TEST_F(FrontendAlarmDetailRoutes, AlarmComesWithItsRulesTextsAndTechniques)
{
    // Alice asks for the one alarm whose event is still stored, so both the rule's texts and the
    // rendered event can be checked in a single reply.
    const auto reply = send("GET", "/FRONTEND/ALARM/501");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json");
    // Kept in a local for the whole test, because object and the references taken from it point
    // into this value.
    const utils::JsonValuePtr alarm = json(reply);
    const utils::JsonObject& object = alarm->asObject();
    EXPECT_EQ(object.find("id")->asInt(), 501);
    EXPECT_EQ(object.find("computerId")->asInt(), 100);
    EXPECT_EQ(object.find("ruleId")->asInt(), 40);
    // The body has a blank on both sides of this text; the reply has none.
    EXPECT_EQ(object.find("description")->asString(), "Office started a shell");
    EXPECT_EQ(object.find("maliciousCauses")->asString(), "Macro");
    EXPECT_EQ(object.find("benignCauses")->asString(), "Admin");
    EXPECT_EQ(object.find("recommendedActions")->asString(), "Isolate");
    const auto& techniques = object.find("mitreFields")->asArray().elements();
    ASSERT_EQ(techniques.size(), 2u);
    // T1003 comes first although the rule body and the table both name T1059 first, so the order
    // is not that of insertion.
    EXPECT_EQ(techniques[0]->asObject().find("id")->asString(), "T1003");
    // The name comes from mitre_techniques, where only T1059 has a row; the rule body gives no
    // more than the ids.
    EXPECT_EQ(techniques[1]->asObject().find("name")->asString(), "Command and Scripting Interpreter");
    const utils::JsonObject& event = object.find("event")->asObject();
    EXPECT_EQ(event.find("id")->asInt(), 77);
    EXPECT_EQ(event.find("processId")->asInt(), 9101);
    // Two different numbers for one process: 9101 is its key in the database, and 40 is the pid
    // the operating system gave it, which is also the one shown in the text below.
    EXPECT_EQ(event.find("systemProcessId")->asInt(), 40);
    EXPECT_EQ(event.find("processName")->asString(), "cmd.exe");
    EXPECT_EQ(event.find("process")->asString(), "cmd.exe (40)");
    const auto& arguments = event.find("arguments")->asArray().elements();
    ASSERT_EQ(arguments.size(), 1u) << reply.body();
    // Searches the argument as written JSON, so the check holds however the argument is built up,
    // as long as it names the process.
    EXPECT_NE(utils::JsonValue::writeShared(arguments[0]).find("cmd.exe"), std::string::npos) << reply.body();
}

// Stored translations win over the body's texts, the category included.
TEST_F(FrontendAlarmDetailRoutes, StoredRuleTextsReplaceTheBodysTexts)
{
    world.database.query("INSERT INTO rule_localization (rule_guid, part, language, text) VALUES"
                         " (UNHEX('40404040404040404040404040404040'), 0, 4, 'Stored description'),"
                         " (UNHEX('40404040404040404040404040404040'), 5, 4, 'Execution')");
    // Bob may see this one because alarm 502 is on pc-lab; alarm 501 with the same rule would be
    // refused to him.
    const auto reply = send("GET", "/FRONTEND/ALARM/502", "", webtest::bobUuid);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr alarm = json(reply);
    EXPECT_EQ(alarm->asObject().find("description")->asString(), "Stored description");
    // Once the rule has stored texts, the body's are no longer used at all: no causes are stored,
    // so the field is empty and does not fall back to "Macro".
    EXPECT_EQ(alarm->asObject().find("maliciousCauses")->asString(), "");
    EXPECT_EQ(alarm->asObject().find("category")->asString(), "Execution");
    // Its event is no longer stored: an empty one.
    EXPECT_EQ(alarm->asObject().find("event")->asObject().find("id")->asInt(), 0);
}

// The page and the remediation differ for the same trouble: the missing alarm 999 gives 500 on the
// page but 404 on the remediation.
TEST_F(FrontendAlarmDetailRoutes, StatusesOfTheAlarmPage)
{
    // The id 99999999999 is larger than 32 bits can hold (4294967295 at most) and is refused with
    // 400 instead of being looked up.
    const struct
    {
        const char* path;
        const char* user;
        int status;
    } cases[] = {
        {"/FRONTEND/ALARM/503", webtest::aliceUuid, 200},  // no rule: no body is read
        {"/FRONTEND/ALARM/501", webtest::bobUuid, 403},    // pc-sales is not bob's
        {"/FRONTEND/ALARM/504", webtest::aliceUuid, 500},  // the rule body is no XML
        {"/FRONTEND/ALARM/999", webtest::aliceUuid, 500},  // no such alarm
        {"/FRONTEND/ALARM/99999999999", webtest::aliceUuid, 400},
        {"/FRONTEND/ALARM/501/REMEDIATION", webtest::bobUuid, 403},
        {"/FRONTEND/ALARM/999/REMEDIATION", webtest::bobUuid, 404},
        {"/FRONTEND/ALARM/99999999999/REMEDIATION", webtest::aliceUuid, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("GET", c.path, "", c.user).status(), c.status) << c.path << " as " << c.user;
}

// The remediation offers the process the rule marks as malicious; a body that is no XML leaves the
// detected process.
TEST_F(FrontendAlarmDetailRoutes, RemediationNamesTheRulesMaliciousProcess)
{
    // The rule body marks the parent, so the reply must name both the detected alarm and the
    // process above it: 9101 was detected, and its parent 9100 is winword.exe.
    const auto reply = send("GET", "/FRONTEND/ALARM/501/REMEDIATION");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr info = json(reply);
    EXPECT_EQ(info->asObject().find("alarmId")->asInt(), 501);
    EXPECT_EQ(info->asObject().find("computerId")->asInt(), 100);
    // The body spells it "ParentProcess"; the reply gives it in small letters.
    EXPECT_EQ(info->asObject().find("maliciousProcess")->asString(), "parentprocess");
    EXPECT_EQ(info->asObject().find("parent")->asObject().find("processId")->asInt(), 9100);
    // The detection's stored event comes rendered, as on the alarm page.
    const utils::JsonValuePtr event = info->asObject().find("event");
    // Stops here if the event is missing, since the lines below read through the pointer.
    ASSERT_TRUE(event && event->isObject()) << reply.body();
    EXPECT_EQ(event->asObject().find("id")->asInt(), 77);
    EXPECT_EQ(event->asObject().find("processName")->asString(), "cmd.exe");

    // Alarm 504 makes the alarm page fail with 500, yet here the unreadable body only costs the
    // hint about the target, and the answer falls back to "current".
    const auto broken = send("GET", "/FRONTEND/ALARM/504/REMEDIATION");
    ASSERT_EQ(broken.status(), 200) << broken.body();
    EXPECT_EQ(json(broken)->asObject().find("maliciousProcess")->asString(), "current");
}

// An alarm link is followed without a login: its one-time token says who follows it, is used up, and
// the console page gets a fresh one beside the encoded locale.
TEST_F(FrontendAlarmDetailRoutes, AlarmLinkRedirectsTheTokensUserToTheAlarmsPage)
{
    // The link names the alarm by its UUID and the redirect by its number, 502. The locale decodes
    // to "ja&x" and must be encoded again for the new address; otherwise its '&' would begin
    // another parameter.
    const auto reply = send(
        "GET", "/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?ott=ott-bob&locale=ja%26x", "", nullptr);
    ASSERT_EQ(reply.status(), 302) << reply.body();
    EXPECT_EQ(reply.header("Content-Length").value_or(""), "0");
    const std::string location = reply.header("Location").value_or("");
    // Only the end is compared, which leaves open what the server puts before the console's path.
    EXPECT_TRUE(location.ends_with("/console/detection/502?ott=fresh-1&locale=ja%26x")) << location;

    // The token was used up.
    EXPECT_EQ(
        send("GET", "/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?ott=ott-bob", "", nullptr).status(),
        401);
}

// The status tells which check refused: 401 for a token that is missing or unknown, 403 for an
// alarm the user may not see, 404 for an alarm that is not found, and 400 for a query with
// forbidden characters or unknown parameters.
TEST_F(FrontendAlarmDetailRoutes, AlarmLinksRefuseWhatTheyCannotVouchFor)
{
    // The all-zero UUID must not match alarms 503 and 504, which are stored without one.
    // "ott-alice%0A" gives 400 and not the 401 of an unknown token, so the characters are judged
    // before the token is looked up.
    const struct
    {
        const char* path;
        int status;
    } cases[] = {
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502", 401},
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?locale=en", 401},
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?ott=forged", 401},
        // pc-sales is not bob's.
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000501?ott=ott-bob", 403},
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000999?ott=ott-alice", 404},
        {"/FRONTEND/ALARMBYUUID/00000000-0000-0000-0000-000000000000?ott=ott-alice", 404},
        {"/FRONTEND/ALARMBYUUID/not-a-uuid?ott=ott-alice", 404},
        // A header could be split with these.
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?ott=ott-alice&locale=en%0D%0ASet-Cookie:x", 400},
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?ott=ott-alice%0A", 400},
        {"/FRONTEND/ALARMBYUUID/a0000000-0000-0000-0000-000000000502?ott=ott-alice&evil=1", 400},
    };
    for (const auto& c : cases)
    {
        // Several cases use "ott-alice". Without clearing, the later ones could fail with 401 for
        // a used token instead of the status they are meant to show.
        links.redeemed.clear();
        const auto reply = send("GET", c.path, "", nullptr);
        EXPECT_EQ(reply.status(), c.status) << c.path;
        // No refusal may carry a redirect, least of all one built from the refused query.
        EXPECT_FALSE(reply.header("Location").has_value()) << c.path;
    }
}

// All selected alarms make one proposal: their rule and their computers.
TEST_F(FrontendAlarmDetailRoutes, ExclusionProposalFromSelectedAlarms)
{
    // Both alarms come from rule 40, so its family 400 appears once, while their computers 100 and
    // 200 give two targets.
    const auto reply = send("POST", "/FRONTEND/ALARMS/EXCLUSION",
                            R"({"selection": [{"column": "id", "uniqueIds": [501, 502], "selectAll": false}]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr proposal = json(reply);
    const utils::JsonObject& object = proposal->asObject();
    EXPECT_EQ(object.find("id")->asInt(), 0);
    EXPECT_TRUE(object.find("enabled")->asBool());
    // An ASSERT, because the next line takes the first element.
    ASSERT_EQ(object.find("rulesSummary")->asArray().elements().size(), 1u);
    EXPECT_EQ(object.find("rulesSummary")->asArray().elements()[0]->asObject().find("ruleFamilyId")->asInt(), 400);
    EXPECT_EQ(object.find("targets")->asArray().elements().size(), 2u);
    // Asking for a proposal leaves no audit record.
    EXPECT_TRUE(auditStore.records().empty());
}

// A select-all in the view of one alarm group proposes from that group's alarms alone.
TEST_F(FrontendAlarmDetailRoutes, ExclusionProposalFollowsTheGridView)
{
    // Gives back the number of computers in the proposal. On a failed request it reports the body
    // and returns 0 without parsing the reply, so the comparison fails as well and the test can go
    // on.
    const auto targetsOf = [this](const std::string& body) {
        const auto reply = send("POST", "/FRONTEND/ALARMS/EXCLUSION", body);
        EXPECT_EQ(reply.status(), 200) << body << reply.body();
        return reply.status() == 200 ? json(reply)->asObject().find("targets")->asArray().elements().size() : 0u;
    };
    // A fragment without the outer braces, so that each call can put its own members in front of
    // it.
    const std::string selectAll = R"("selection": [{"column": "id", "uniqueIds": [], "selectAll": true}])";
    // All four alarms are selected, but they lie on two computers only, 100 and 200, and each
    // computer is a target once.
    EXPECT_EQ(targetsOf("{" + selectAll + "}"), 2u);
    // Narrowed to the group of alarm 502, the selection keeps pc-lab alone. Alarm 501 falls
    // outside although it comes from the same rule.
    EXPECT_EQ(targetsOf(R"({"alarmsByGroup": 502, )" + selectAll + "}"), 1u);
}

// Tells a refused group from an empty result: bob gets 403 when he names a group he has no right
// in, but 404 when he selects an alarm he cannot see, the same as for an id that does not exist.
TEST_F(FrontendAlarmDetailRoutes, ExclusionProposalStatuses)
{
    // A body without a selection, an empty body, broken JSON and a value of the wrong type all
    // give 400. A selection in good form that matches nothing gives 404, for alarms and scripts
    // alike.
    const struct
    {
        const char* path;
        const char* body;
        const char* user;
        int status;
    } cases[] = {
        {"/FRONTEND/ALARMS/EXCLUSION",
         R"({"groupId": 10, "selection": [{"column": "id", "uniqueIds": [501], "selectAll": false}]})",
         webtest::bobUuid, 403},
        // bob does not see the alarms of Sales.
        {"/FRONTEND/ALARMS/EXCLUSION", R"({"selection": [{"column": "id", "uniqueIds": [501], "selectAll": false}]})",
         webtest::bobUuid, 404},
        {"/FRONTEND/ALARMS/EXCLUSION", R"({"groupId": 20})", webtest::bobUuid, 400},
        {"/FRONTEND/ALARMS/EXCLUSION", "", webtest::aliceUuid, 400},
        {"/FRONTEND/ALARMS/EXCLUSION", "{not json", webtest::aliceUuid, 400},
        {"/FRONTEND/ALARMS/EXCLUSION",
         R"({"alarmsByGroup": "x", "selection": [{"column": "id", "uniqueIds": [501], "selectAll": false}]})",
         webtest::aliceUuid, 400},
        {"/FRONTEND/ALARMS/EXCLUSION", R"({"selection": [{"column": "id", "uniqueIds": [999], "selectAll": false}]})",
         webtest::aliceUuid, 404},
        {"/FRONTEND/SCRIPTS/EXCLUSION", "", webtest::aliceUuid, 400},
        {"/FRONTEND/SCRIPTS/EXCLUSION",
         R"({"selection": [{"column": "id", "uniqueIds": [123456], "selectAll": false}]})", webtest::aliceUuid, 404},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
    // Not even the refused request leaves a record here, unlike a refused Probelog request.
    EXPECT_TRUE(auditStore.records().empty());
}

}  // namespace
