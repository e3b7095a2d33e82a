// Detection rules as an analyst handles them in the web console of the running server: a rule file is
// imported, read back, exported and imported again unchanged, switched off and on, targeted at a group,
// and an invalid rule is checked; the agents hear of each change at their next status poll. Uploads raise
// the imported rule's alarm only within its group, and an exclusion written from that alarm keeps the
// rule quiet afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ImageRule.h"
#include "tests/app/ServerProcess.h"

namespace
{

using vqtest::eventually;

// Drives a running server over its two ports, as a console user on one and as the agents of two
// computers on the other, and checks the effects in the replies and in the database. The fixture
// wraps the raw HTTP requests: login() stores a token that call() then sends along, while
// statusPoll() and upload() speak for an agent. A test seeds groups and computers, starts the
// server, logs in and then works through steps that build on the ids and versions read earlier.
// Process starts for the uploads come from bundleStarting(), which takes a list of these entries.
struct ImageStart
{
    // Also serves as the key under which the process is added to the bundle, so it must be unique
    // within one bundle.
    std::uint32_t pid;
    // File name without a folder; bundleStarting() places it under \Tools.
    std::string image;
};

// One bundle in which the processes start, in the order given.
std::string bundleStarting(const std::vector<ImageStart>& starts, std::int64_t startedAt)
{
    // Paths are built as a chain, each entry naming its parent: the folder first, then the image
    // with its own leading backslash. The bundle and the process starts share one timestamp.
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    bundle.timestamp(startedAt);
    for (const ImageStart& start : starts)
    {
        const std::uint32_t imagePath = bundle.addPath(folder, "\\" + start.image);
        bundle.process(start.pid, imagePath, startedAt).pid(start.pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
    }
    return bundle.bytes();
}

// Builds the body that names one row by id. The doubled braces are fmt escapes, so id 7 gives
// {"selection": [{"column": "id", "uniqueIds": [7], "selectAll": false}]}. The id goes in unquoted
// and must be a bare number, without the newline that ends a query result. An alarm is selected
// with the same body.
std::string ruleSelectionOf(const std::string& id)
{
    return fmt::format(R"({{"selection": [{{"column": "id", "uniqueIds": [{}], "selectAll": false}}]}})", id);
}

// Holds what both tests share: the database, two ports chosen before the server starts, and the
// session token. The token stays empty until login() succeeds.
class RulesConsoleEndToEnd : public ::testing::Test
{
protected:
    // certificates needs the path of dir, which is declared first and therefore already built
    // here.
    RulesConsoleEndToEnd() : certificates(dir.path() / "certificates") {}

    std::vector<std::string> environment() const
    {
        // The server is told the same ports that call() and the agent helpers later connect to.
        std::vector<std::string> result = servertest::serverEnvironment({.folder = dir.path(),
                                                                         .certificate = certificates.serverPkcs12,
                                                                         .secureWebPort = consolePort,
                                                                         .agentsPort = agentsPort},
                                                                        data.database());
        // Defines the console user as whom login() signs in; the name and password here and there
        // must agree.
        result.push_back("VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin");
        return result;
    }

    // Sends one console request on a connection of its own. Content-Length is written even for an
    // empty body, where it is 0.
    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& body)
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\nConnection: close\r\n", method, path);
        // The login request itself goes out before there is a token, and so without this header.
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(consolePort, request, true);
    }

    // Returns void because the ASSERT macros need it. A reply without the token header becomes an
    // empty string and fails the last check.
    void login()
    {
        const auto reply = call("POST", "/FRONTEND/LOGIN", R"({"username": "alice", "password": "alice-password"})");
        ASSERT_EQ(reply.status(), 200) << reply.bytes;
        token = reply.header("X-Security-Token").value_or("");
        ASSERT_FALSE(token.empty());
    }

    // The agent's status poll reporting rules version 0: what the server answers.
    httptest::RawReply statusPoll(const std::string& computer)
    {
        const std::string body = R"({"rulesUpdate":{"rulesVersion":0}})";
        return httptest::roundTrip(agentsPort,
                                   fmt::format("POST /CONTROL/STATUS/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                               "close\r\nContent-Length: {}\r\n\r\n{}",
                                               computer, body.size(), body),
                                   true);
    }

    // Sends a bundle as the named computer and returns just the HTTP status. A 200 does not show
    // that the events have been evaluated, so callers wait for an alarm afterwards.
    int upload(const std::string& computer, const std::string& body)
    {
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                computer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    // A version of the rule evaluation data ("rulesVersion", "exclusionsVersion") the agents are offered.
    std::string offeredVersion(const std::string& computer, const char* name)
    {
        const httptest::RawReply reply = statusPoll(computer);
        const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(reply.body());
        const utils::JsonValuePtr update = document ? document->asObject().find("rulesUpdate") : nullptr;
        const utils::JsonValuePtr version = update ? update->asObject().find(name) : nullptr;
        return version ? utils::JsonValue::writeShared(version) : "none: " + reply.bytes;
    }

    std::string offeredRulesVersion(const std::string& computer) { return offeredVersion(computer, "rulesVersion"); }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"rules_console"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::string token;
};

TEST_F(RulesConsoleEndToEnd, AnImportedRuleTravelsThroughTheConsoleAndFiresOnAnUpload)
{
    // The one group and two computers that matter: sales-pc (500) sits under Sales (50), lab-pc
    // (600) directly under group 1. Targeting Sales must therefore reach the first and not the
    // second.
    data.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES "
               "(50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0), "
               "(500, 50, 'sales-pc', NULL, 0, 0), (600, 1, 'lab-pc', NULL, 0, 0); "
               "INSERT INTO clients (client_id) VALUES (500), (600)");
    // A rule everywhere, whose alarm shows that an upload has been evaluated.
    ASSERT_GT(servertest::storeImageRule(data, "witness", "witness.exe"), 0);
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment(), dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    login();
    // Counts by rule name, not id, so alarms of different stored versions of a rule are added up.
    // The result is query text with a newline, such as "1\n".
    const auto alarmsOf = [this](const std::string& rule, int computer) {
        return data.query(fmt::format("SELECT COUNT(*) FROM alarms a JOIN rules r ON r.id = a.rule_id WHERE r.name = "
                                      "'{}' AND a.client_id = {}",
                                      rule, computer));
    };
    // A minute in the past, so that the later upload at startedAt + 10 is not in the future
    // either.
    const std::int64_t startedAt = static_cast<std::int64_t>(std::time(nullptr)) - 60;

    // Import a rule file, as the console uploads it.
    const auto imported = call("POST", "/FRONTEND/RULES/IMPORT", servertest::imageRule("console rule", "fired.exe"));
    ASSERT_EQ(imported.status(), 200) << imported.bytes << server.output();
    EXPECT_NE(imported.body().find("\"success\": true"), std::string::npos) << imported.body();
    EXPECT_NE(imported.body().find("\"validImportedCount\": 1"), std::string::npos) << imported.body();
    const std::string id = data.query("SELECT id FROM rules WHERE name = 'console rule' AND status = 0");
    ASSERT_FALSE(id.empty());
    // Query results end each row with a newline, which must go before the id is used in a URL or a
    // selection: "12\n" becomes "12".
    const std::string ruleId = id.substr(0, id.find('\n'));
    // Baseline for the comparison after the rule has been imported again, disabled and enabled.
    const std::string version = offeredRulesVersion("sales-pc");

    const auto rule = call("GET", "/FRONTEND/RULE/" + ruleId, "");
    ASSERT_EQ(rule.status(), 200) << rule.bytes;
    EXPECT_NE(rule.body().find("\"valid\": true"), std::string::npos) << rule.body();
    EXPECT_NE(rule.body().find("\"enabled\": true"), std::string::npos) << rule.body();
    // Kept with its newline, as it is compared with another raw query result.
    const std::string guid = data.query("SELECT HEX(guid) FROM rules WHERE id = " + ruleId);

    // Export it and import the file again unchanged: the same rule, under the same GUID.
    const auto exported = call("POST", "/FRONTEND/RULES/EXPORT", ruleSelectionOf(ruleId));
    ASSERT_EQ(exported.status(), 200) << exported.bytes;
    const auto again = call("POST", "/FRONTEND/RULES/IMPORT", exported.body());
    ASSERT_EQ(again.status(), 200) << again.bytes;
    EXPECT_NE(again.body().find("\"success\": true"), std::string::npos) << again.body();
    // Counts distinct values rather than rows, so the check holds whether or not the second import
    // stored another version.
    EXPECT_EQ(data.query("SELECT COUNT(DISTINCT family_id), COUNT(DISTINCT guid) FROM rules WHERE name = 'console "
                         "rule'"),
              "1\t1\n");
    EXPECT_EQ(data.query("SELECT HEX(guid) FROM rules WHERE name = 'console rule' AND status = 0"), guid);
    // Read again, because the import may have left a different row as the one with status 0; the
    // steps below must act on that row.
    const std::string current = data.query("SELECT id FROM rules WHERE name = 'console rule' AND status = 0");
    const std::string currentId = current.substr(0, current.find('\n'));

    // Off and on again; the agents hear of every change.
    ASSERT_EQ(call("POST", "/FRONTEND/RULES/DISABLE", ruleSelectionOf(currentId)).status(), 200);
    // The stored flag is checked between the two calls, as the final state alone would look the
    // same if neither had worked.
    EXPECT_EQ(data.query("SELECT enabled FROM rules WHERE id = " + currentId), "0\n");
    const auto enabled = call("POST", "/FRONTEND/RULES/ENABLE", ruleSelectionOf(currentId));
    ASSERT_EQ(enabled.status(), 200) << enabled.bytes;
    EXPECT_EQ(data.query("SELECT enabled FROM rules WHERE id = " + currentId), "1\n");
    EXPECT_NE(offeredRulesVersion("sales-pc"), version);
    // Ties the version offered to agents to the highest revision among the rules; the newline is
    // added to match the query result.
    EXPECT_EQ(offeredRulesVersion("sales-pc") + "\n", data.query("SELECT MAX(revision) FROM rules"));

    // Aimed at Sales alone.
    const std::string beforeTargets = offeredRulesVersion("sales-pc");
    const auto targeted = call("POST", "/FRONTEND/RULE/" + currentId + "/TARGETS", R"({"targets": [50]})");
    ASSERT_EQ(targeted.status(), 200) << targeted.bytes;
    // Targets are stored under the family id, not under the id of one rule version, so they are
    // looked up by family.
    const std::string family = data.query("SELECT family_id FROM rules WHERE id = " + currentId);
    EXPECT_EQ(data.query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = " +
                         family.substr(0, family.find('\n'))),
              "50\n");
    // A change of targets alone must also give the agents a new version.
    EXPECT_NE(offeredRulesVersion("sales-pc"), beforeTargets);

    // An invalid rule: the message of its one error and its line.
    const auto checked =
        call("PUT", "/FRONTEND/RULE/VALIDATE", "<rule>\n<description><name>half</name></description>\n<definition>");
    // Validation answers 200 even for a broken rule; the verdict is in the body.
    ASSERT_EQ(checked.status(), 200) << checked.bytes;
    const utils::JsonValuePtr verdict = utils::JsonValue::parseTextDefault(checked.body());
    ASSERT_TRUE(verdict) << checked.body();
    EXPECT_FALSE(utils::JsonValue::getPath(verdict, "valid")->asBool());
    const std::string message = utils::JsonValue::getPath(verdict, "errorMessage")->asString();
    EXPECT_TRUE(message.starts_with("Found error: ")) << message;
    EXPECT_TRUE(message.ends_with("(line 3).")) << message;

    // Outside Sales the rule stays quiet; on the Sales computer it raises its alarm.
    ASSERT_EQ(upload("lab-pc", bundleStarting({{4300, "fired.exe"}, {4301, "witness.exe"}}, startedAt)), 200)
        << server.output();
    // Waiting for the witness alarm proves that this upload was evaluated. Without it, the zero on
    // the next line could simply mean that the server had not got that far.
    EXPECT_TRUE(eventually([&] { return alarmsOf("witness", 600) == "1\n"; })) << server.output();
    EXPECT_EQ(alarmsOf("console rule", 600), "0\n");
    // No witness.exe in this bundle: the rule's own alarm is awaited, and the witness count of
    // sales-pc stays at 0, which the last upload depends on.
    ASSERT_EQ(upload("sales-pc", bundleStarting({{4343, "fired.exe"}}, startedAt)), 200) << server.output();
    ASSERT_TRUE(eventually([&] { return alarmsOf("console rule", 500) == "1\n"; })) << server.output();

    // The analyst writes an exclusion from that alarm: the wizard's proposal, narrowed to the file name.
    const std::string alarm = data.query("SELECT a.id FROM alarms a JOIN rules r ON r.id = a.rule_id WHERE r.name = "
                                         "'console rule'");
    const auto proposed =
        call("POST", "/FRONTEND/ALARMS/EXCLUSION", ruleSelectionOf(alarm.substr(0, alarm.find('\n'))));
    ASSERT_EQ(proposed.status(), 200) << proposed.bytes;
    const utils::JsonValuePtr proposal = utils::JsonValue::parseTextDefault(proposed.body());
    ASSERT_TRUE(proposal) << proposed.body();
    // The proposal is read by path, where 0 is the first entry; the file names found here are
    // reused below to write the exclusion.
    const utils::JsonValuePtr fileNames =
        utils::JsonValue::findPath(proposal, "definition/simpleDefinition/0/fileNames");
    ASSERT_TRUE(fileNames) << proposed.body();
    EXPECT_EQ(fileNames->asStringVector(), std::vector<std::string>{"fired.exe"}) << proposed.body();
    const utils::JsonValuePtr proposedFamily = utils::JsonValue::findPath(proposal, "rulesSummary/0/ruleFamilyId");
    const utils::JsonValuePtr proposedTarget = utils::JsonValue::findPath(proposal, "targets/0/id");
    ASSERT_TRUE(proposedFamily && proposedTarget) << proposed.body();
    // The exclusion is proposed for the family of the rule that raised the alarm.
    EXPECT_EQ(std::to_string(proposedFamily->asInt()) + "\n", family);
    // The proposed target is the computer itself (500), not the Sales group (50) at which the rule
    // is aimed.
    EXPECT_EQ(proposedTarget->asInt(), 500);
    // Exclusions have a version of their own, so this baseline is separate from that of the rules.
    const std::string beforeExclusion = offeredVersion("sales-pc", "exclusionsVersion");
    // With the values above, the body reads {"definition": {"name": "fired is known",
    // "simpleDefinition": {"0": {"fileNames": ["fired.exe"]}}}, "ruleFamilyIds": [...], "targets":
    // [500]}. The file names are inserted as JSON, already with their brackets and quotes.
    const auto excluded =
        call("PUT", "/FRONTEND/EXCLUSION",
             fmt::format(R"({{"definition": {{"name": "fired is known", "simpleDefinition": {{"0": )"
                         R"({{"fileNames": {}}}}}}}, "ruleFamilyIds": [{}], "targets": [{}]}})",
                         utils::JsonValue::writeShared(fileNames), proposedFamily->asInt(), proposedTarget->asInt()));
    ASSERT_EQ(excluded.status(), 200) << excluded.bytes;
    EXPECT_EQ(data.query("SELECT enabled FROM exclusions WHERE name = 'fired is known'"), "1\n");
    EXPECT_NE(offeredVersion("sales-pc", "exclusionsVersion"), beforeExclusion);

    // The next start of the program on the Sales computer raises no alarm of the rule.
    ASSERT_EQ(upload("sales-pc", bundleStarting({{4344, "fired.exe"}, {4345, "witness.exe"}}, startedAt + 10)), 200)
        << server.output();
    // This is the first witness alarm on computer 500, so its arrival shows that the second upload
    // has been evaluated.
    EXPECT_TRUE(eventually([&] { return alarmsOf("witness", 500) == "1\n"; })) << server.output();
    // Still the one alarm from before the exclusion; a count of 2 would mean that it had no
    // effect.
    EXPECT_EQ(alarmsOf("console rule", 500), "1\n");
}

TEST_F(RulesConsoleEndToEnd, AnUnchangedRuleImportedAgainWithOtherTargetsMovesToThem)
{
    // Groups and computers both get a uuid here, because the rule file names its targets by GUID.
    // The hex digits are those of the constants further down, without the dashes.
    data.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES "
               "(50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0), "
               "(60, 1, 'Lab', UNHEX('a2000000000000000000000000000060'), 1, 0), "
               "(500, 50, 'sales-pc', UNHEX('c2000000000000000000000000000500'), 0, 0), "
               "(600, 1, 'lab-pc', UNHEX('c2000000000000000000000000000600'), 0, 0); "
               "INSERT INTO clients (client_id) VALUES (500), (600)");
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment(), dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    login();

    // The same rule body, aimed at the targets named.
    const auto file = [](const std::vector<std::string>& targets) {
        // The fixed GUID is what makes repeated imports concern the same rule; just the target
        // elements differ between them.
        std::string metadata = "<rules><ruleMetadata><guid>d2000000-0000-0000-0000-000000000001</guid>";
        for (const std::string& target : targets)
            metadata += "<target>" + target + "</target>";
        // The first 38 characters of the text from imageRule() are cut off so that the rest can
        // stand inside ruleMetadata. The count is tied to how that text begins and must change
        // along with it.
        return metadata + servertest::imageRule("moving rule", "moving.exe").substr(38) + "</ruleMetadata></rules>";
    };
    // Checks both the status and the success flag in the body, using EXPECT so that a failed
    // import is reported and the test still goes on.
    const auto import = [&](const std::vector<std::string>& targets) {
        const auto reply = call("POST", "/FRONTEND/RULES/IMPORT", file(targets));
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        EXPECT_NE(reply.body().find("\"success\": true"), std::string::npos) << reply.body();
    };
    const std::string sales = "a2000000-0000-0000-0000-000000000050";
    const std::string lab = "a2000000-0000-0000-0000-000000000060";
    const std::string labPc = "c2000000-0000-0000-0000-000000000600";
    import({sales});
    const std::string id = data.query("SELECT id FROM rules WHERE name = 'moving rule' AND status = 0");
    ASSERT_FALSE(id.empty());
    const std::string ruleId = id.substr(0, id.find('\n'));
    const std::string family = data.query("SELECT family_id FROM rules WHERE id = " + ruleId);
    const std::string familyId = family.substr(0, family.find('\n'));
    // Sorted, so that the result does not depend on the order in which the file names the targets.
    const auto storedTargets = [&] {
        return data.query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = " + familyId +
                          " ORDER BY 1");
    };
    EXPECT_EQ(storedTargets(), "50\n");
    // Baseline taken as lab-pc, whose group the rule does not target yet.
    const std::string before = offeredRulesVersion("lab-pc");

    // Imported again unchanged but for its targets: a computer and a group in place of Sales.
    import({labPc, lab});
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM rules WHERE name = 'moving rule'"), "1\n") << "no new version";
    // The new targets replace the old one instead of joining it: 50 is gone, and the computer 600
    // is stored in the same way as the group 60.
    EXPECT_EQ(storedTargets(), "60\n600\n");
    const auto console = call("GET", "/FRONTEND/RULE/" + ruleId + "/TARGETS", "");
    ASSERT_EQ(console.status(), 200) << console.bytes;
    EXPECT_NE(console.body().find("\"Lab\""), std::string::npos) << console.body();
    EXPECT_NE(console.body().find("\"lab-pc\""), std::string::npos) << console.body();
    // The old target must be absent from the console's answer as well, hence EXPECT_EQ with npos.
    EXPECT_EQ(console.body().find("\"Sales\""), std::string::npos) << console.body();
    // The API is asked by family id, whereas the console request above used the id of the rule
    // row.
    const auto api = call("GET", "/API/V1/RULES/" + familyId, "");
    ASSERT_EQ(api.status(), 200) << api.bytes;
    const utils::JsonValuePtr apiTargets =
        utils::JsonValue::findPath(utils::JsonValue::parseTextDefault(api.body()), "RULE/targetIds");
    ASSERT_TRUE(apiTargets) << api.body();
    std::vector<std::int64_t> ids;
    for (const utils::JsonValuePtr& target : apiTargets->asArray().elements())
        ids.push_back(target->asInt());
    // Sorted before comparing, so the order in which the API lists the targets does not matter.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{60, 600})) << api.body();
    // Serves both as proof of the change and as the baseline for the last import.
    const std::string moved = offeredRulesVersion("lab-pc");
    EXPECT_NE(moved, before) << "the agents fetch the rule with its new targets";

    // The same file once more changes nothing the agents must fetch.
    import({lab, labPc});
    EXPECT_EQ(storedTargets(), "60\n600\n");
    // The targets came in the opposite order this time; the same set must not count as a change,
    // or agents would fetch the rules again for nothing.
    EXPECT_EQ(offeredRulesVersion("lab-pc"), moved);
}

}  // namespace
