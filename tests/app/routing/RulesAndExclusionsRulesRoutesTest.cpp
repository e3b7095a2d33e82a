/*
 * Sends requests to the rule routes over a test database and reads the outcome back through other
 * routes, the data areas or plain SQL. The fixture seeds four rules with ids 70 to 73 that differ
 * in group, creator and validity, and tests add their own through createRule. Alice is the caller
 * unless a test names bob, who has fewer rights and sees fewer groups. Storing a new version gives
 * a rule a new id, so tests go on with the id from the latest reply or ask for the current version
 * of the family. Changes for the agents are counted, which shows whether a request really changed
 * something.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/access/DataAreas.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IObjectTargetsData.h"
#include "support/TempDir.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

using rulesroutestest::processRule;

// Builds the selection body that the bulk routes take: {70, 73} becomes "uniqueIds": [70, 73] with
// selectAll false. The separator is added before each id but the first, so there is no trailing
// comma, and an empty list gives an empty array.
std::string ruleSelection(const std::vector<int>& ids)
{
    std::string list;
    for (const int id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    return R"({"selection": [{"column": "id", "uniqueIds": [)" + list + R"(], "selectAll": false}]})";
}

utils::JsonValuePtr json(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

class RulesAndExclusionsRulesRoutes : public rulesroutestest::RulesAndExclusionsRoutesFixture
{
protected:
    // The seed goes in by SQL because it needs states the tests do not create through the routes:
    // a rule without a group, a rule without a creator, and a text that breaks off. Each id equals
    // its family_id, so every seeded rule starts a family of its own.
    RulesAndExclusionsRulesRoutes()
    {
        // Rule 70 lives in Lab, rule 71 in Sales (which bob cannot see), rule 72 in no group; 73 is a
        // built-in rule (no creator) in the root group.
        world.database.query(
            "INSERT INTO rules (id, family_id, guid, name, xml, access_group_id, creator_uuid, status, valid) VALUES"
            " (70, 70, UNHEX('70707070707070707070707070707070'), 'Lab rule',"
            " '<rule><description><name>Lab rule</name></description></rule>', 20,"
            " UNHEX('11111111222233334444555555555555'), 0, 1),"
            " (71, 71, NULL, 'Sales rule', '<rule><name>', 10, NULL, 0, 0),"
            " (72, 72, NULL, 'Loose rule', '<rule/>', NULL, NULL, 0, 0),"
            " (73, 73, UNHEX('73737373737373737373737373737373'), 'Built-in rule', '" +
            processRule("Built-in rule", "builtin.exe") + "', 1, NULL, 0, 1)");
    }

    // A new rule through the console; its id.
    int createRule(const std::string& text)
    {
        const httptest::RawReply reply = send("PUT", "/FRONTEND/RULE", text);
        EXPECT_EQ(reply.status(), 200) << reply.body();
        // A refused rule gives -1 after the failure has been recorded. The id is not looked up in
        // an error body, where find could come back empty and the dereference would crash the test
        // run.
        return reply.status() == 200 ? static_cast<int>(json(reply)->asObject().find("id")->asInt()) : -1;
    }

    // Reads the version with exactly this id, as alice. The RULECURRENT route differs: given an
    // old id, it leads to the newest version of the family.
    utils::JsonValuePtr readRule(int id)
    {
        const httptest::RawReply reply = send("GET", fmt::format("/FRONTEND/RULE/{}", id));
        EXPECT_EQ(reply.status(), 200) << reply.body();
        return json(reply);
    }
};

TEST_F(RulesAndExclusionsRulesRoutes, RuleBodyIsIndentedXmlForWhoeverSeesItsGroup)
{
    const httptest::RawReply lab = send("GET", "/FRONTEND/RULEBODY/70", "", webtest::bobUuid);
    ASSERT_EQ(lab.status(), 200) << lab.body();
    EXPECT_EQ(lab.header("Content-Type").value_or(""), "application/xml");
    // The text was seeded on one line, so the line breaks and the four-space steps are added when
    // the body is served.
    EXPECT_NE(lab.body().find("<rule>\n    <description>\n        <name>Lab rule</name>"), std::string::npos)
        << lab.body();

    // A body that does not parse is served as stored.
    const httptest::RawReply broken = send("GET", "/FRONTEND/RULEBODY/71");
    ASSERT_EQ(broken.status(), 200);
    EXPECT_EQ(broken.body(), "<rule><name>");

    // The status tells the reasons apart: 403 for a group the caller cannot see, 400 for a rule in
    // no group, 500 for an id that does not exist and 401 without a signed-in caller.
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/71", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/72").status(), 400);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/999").status(), 500);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/70", "", nullptr).status(), 401);
    // Two more routes for a single rule make the same group check, with the same codes for a
    // hidden group and for no group.
    EXPECT_EQ(send("GET", "/FRONTEND/RULE/71/MALICIOUSPROCESS", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/RULE/72/UNRESOLVED").status(), 400);
    // Alice may see rule 71, but its text breaks off after <name>, so she gets the word invalid
    // where the process would stand.
    EXPECT_EQ(json(send("GET", "/FRONTEND/RULE/71/MALICIOUSPROCESS"))->asObject().find("maliciousProcess")->asString(),
              "invalid");
}

// Follows one rule through its first version and a revision. The id changes with the revision
// while the family keeps the first id, and both steps count as a change for the agents.
TEST_F(RulesAndExclusionsRulesRoutes, NewRuleIsStoredCompiledAndReadBackThenRevisedAsANewVersion)
{
    const int id = createRule(processRule("Odd shell", "odd.exe", 40, "<explanation>Why it matters</explanation>"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(agents.changes.load(), 1);

    const utils::JsonValuePtr rule = readRule(id);
    EXPECT_EQ(text(rule, "name"), "Odd shell");
    EXPECT_TRUE(flag(rule, "valid"));
    EXPECT_TRUE(flag(rule, "enabled"));
    EXPECT_EQ(number(rule, "severityScore"), 40);
    // The severity is derived from the score: 40 gives 2 here, and the 75 of the revision below
    // gives 3.
    EXPECT_EQ(number(rule, "severity"), 2);
    EXPECT_EQ(text(rule, "author"), "Alice Analyst");
    EXPECT_EQ(text(rule, "description"), "Why it matters");
    EXPECT_FALSE(flag(rule, "isInternal"));
    // The field has to be present with a JSON null, which is not the same as a missing field: find
    // would return a null pointer for that.
    EXPECT_TRUE(rule->asObject().find("usersActions")->isNull());
    EXPECT_TRUE(rule->asObject().find("endMute")->isNull());
    // The rule goes to the caller's group, which is also its target.
    EXPECT_EQ(text(rule, "accessGroupName"), "All");

    const httptest::RawReply revised =
        send("PUT", fmt::format("/FRONTEND/RULE/{}", id), processRule("Odd shell", "odder.exe", 75));
    ASSERT_EQ(revised.status(), 200) << revised.body();
    const int newId = static_cast<int>(number(json(revised), "id"));
    EXPECT_NE(newId, id);
    EXPECT_EQ(agents.changes.load(), 2);
    const utils::JsonValuePtr current = json(send("GET", fmt::format("/FRONTEND/RULECURRENT/{}", id)));
    // Asked with the old id, the route answers with the new version; ruleFamilyId still holds the
    // id of the first one.
    EXPECT_EQ(number(current, "id"), newId);
    EXPECT_EQ(number(current, "severity"), 3);
    EXPECT_EQ(number(current, "ruleFamilyId"), id);
    EXPECT_EQ(text(current, "author"), "Alice Analyst");

    const httptest::RawReply names = send("GET", "/FRONTEND/RULES/NAMES");
    EXPECT_NE(names.body().find("\"Odd shell\""), std::string::npos) << names.body();
}

// Separates texts that are kept as invalid rules, so that the analyst's work is not lost, from
// requests that are refused and store nothing.
TEST_F(RulesAndExclusionsRulesRoutes, TextsThatAreNoRulesAreStoredInvalidOrRefused)
{
    // Not XML: kept for the analyst under the name the text shows, invalid and not enabled.
    const int draft = createRule("<rule><description><name>Draft</name></description><definition>");
    const utils::JsonValuePtr stored = readRule(draft);
    EXPECT_EQ(text(stored, "name"), "Draft");
    EXPECT_FALSE(flag(stored, "valid"));
    EXPECT_FALSE(flag(stored, "enabled"));

    // A definition the engine does not know compiles to nothing.
    const int unknown =
        createRule(processRule("Unknown property", "x.exe")
                       .replace(processRule("Unknown property", "x.exe").find("FileName"), 8, "NoSuchProperty"));
    // The text is still well-formed XML; only the 8 letters of FileName were swapped for
    // NoSuchProperty. The position comes from a second processRule call with the same arguments,
    // so it fits the first text.
    EXPECT_FALSE(flag(readRule(unknown), "valid"));

    const httptest::RawReply guid =
        send("PUT", "/FRONTEND/RULE",
             processRule("With guid", "g.exe", 60, "<guid>12345678-1234-1234-1234-123456789012</guid>"));
    EXPECT_EQ(guid.status(), 400);
    EXPECT_EQ(text(json(guid), "message"), "GUID can be used for internal rules only");

    const httptest::RawReply empty = send("PUT", "/FRONTEND/RULE", "");
    EXPECT_EQ(empty.status(), 400);
    EXPECT_EQ(text(json(empty), "message"), "Can't create a new rule. Empty request received.");

    // Without the route's right nothing is stored.
    EXPECT_EQ(send("PUT", "/FRONTEND/RULE", processRule("Bob's", "b.exe"), webtest::bobUuid).status(), 403);
    // Two changes, for the draft and for the rule with the unknown property. The three refused
    // requests, with a GUID, with an empty body and from bob, must not add to the count.
    EXPECT_EQ(agents.changes.load(), 2);
}

TEST_F(RulesAndExclusionsRulesRoutes, InternalRulesAreShownReadOnlyAndTheirUpdateIsRefusedAndAudited)
{
    // The row was seeded with status 0; the 3 is what the route reports for a built-in rule.
    EXPECT_EQ(number(readRule(73), "status"), 3);
    EXPECT_TRUE(flag(readRule(73), "isInternal"));

    const httptest::RawReply refused = send("PUT", "/FRONTEND/RULE/73", processRule("Built-in rule", "other.exe"));
    EXPECT_EQ(refused.status(), 400);
    EXPECT_EQ(text(json(refused), "message"), "The internal rule can't be updated.");
    // The attempt is recorded as a Modified action on object 73 although nothing was modified, so
    // the audit trail also shows updates that were refused.
    bool audited = false;
    for (const ah::ActionHistoryRecord& record : auditStore.records())
        audited = audited || (record.objectId == 73 &&
                              record.operation == static_cast<std::int32_t>(ah::ActionHistoryOperation::Modified));
    EXPECT_TRUE(audited);
    EXPECT_EQ(agents.changes.load(), 0);
}

TEST_F(RulesAndExclusionsRulesRoutes, SelectedRulesAreEnabledDisabledAndRemovedButBuiltInOnesStay)
{
    const int id = createRule(processRule("Switch me", "s.exe"));
    // Creating the rule has already counted as a change, so the later check is relative to this
    // value: one more for disabling and one more for enabling.
    const int changes = agents.changes.load();

    const httptest::RawReply disabled = send("POST", "/FRONTEND/RULES/DISABLE", ruleSelection({id}));
    ASSERT_EQ(disabled.status(), 200) << disabled.body();
    EXPECT_EQ(number(json(disabled), "affectedRows"), 1);
    EXPECT_FALSE(flag(readRule(id), "enabled"));
    ASSERT_EQ(send("POST", "/FRONTEND/RULES/ENABLE", ruleSelection({id})).status(), 200);
    EXPECT_TRUE(flag(readRule(id), "enabled"));
    EXPECT_EQ(agents.changes.load(), changes + 2);
    EXPECT_EQ(send("POST", "/FRONTEND/RULES/ENABLE", ruleSelection({id}), webtest::bobUuid).status(), 403);

    // A mixed selection is not refused as a whole. The reply counts both kinds, the user's rule is
    // removed and the built-in one is left as it was.
    const httptest::RawReply removed = send("POST", "/FRONTEND/RULES/REMOVE", ruleSelection({id, 73}));
    ASSERT_EQ(removed.status(), 200) << removed.body();
    EXPECT_EQ(number(json(removed), "userRules"), 1);
    EXPECT_EQ(number(json(removed), "internalRules"), 1);
    // The removed rule can still be read under its id: removal shows as status 2, and the row is
    // not deleted.
    EXPECT_EQ(number(readRule(id), "status"), 2);
    EXPECT_EQ(number(readRule(73), "status"), 3);
}

TEST_F(RulesAndExclusionsRulesRoutes, ExportedRuleIsReimportedUnchangedUnderItsGuid)
{
    const int id = createRule(processRule("Round trip", "round.exe"));
    // Kept for comparison: the GUID has to be the same in the export and after the import, since
    // it ties the imported text to the existing rule.
    const std::string guid = text(readRule(id), "guid");

    const httptest::RawReply exported = send("POST", "/FRONTEND/RULES/EXPORT", ruleSelection({id}));
    ASSERT_EQ(exported.status(), 200) << exported.body();
    EXPECT_EQ(exported.header("Content-Type").value_or(""), "text/xml");
    // The name is given twice, once as a plain quoted string and once percent-encoded as UTF-8,
    // where the blank becomes %20.
    EXPECT_EQ(exported.header("Content-Disposition").value_or(""),
              "attachment; filename=\"Round trip.xml\"; filename*=UTF-8''Round%20trip.xml");
    EXPECT_NE(exported.body().find("<ruleMetadata>"), std::string::npos) << exported.body();
    EXPECT_NE(exported.body().find("<guid>" + guid + "</guid>"), std::string::npos) << exported.body();

    const httptest::RawReply imported = send("POST", "/FRONTEND/RULES/IMPORT", exported.body());
    ASSERT_EQ(imported.status(), 200) << imported.body();
    const utils::JsonValuePtr summary = json(imported);
    EXPECT_TRUE(flag(summary, "success")) << imported.body();
    EXPECT_EQ(number(summary, "totalImportedCount"), 1);
    EXPECT_EQ(number(summary, "validImportedCount"), 1);
    // All three counts are checked, so a rule that was skipped or stored as invalid would show up
    // even if the reply said success.
    EXPECT_EQ(number(summary, "notImportedCount"), 0);
    // The same text under the same GUID: still the one rule, no new family.
    const utils::JsonValuePtr current = json(send("GET", fmt::format("/FRONTEND/RULECURRENT/{}", id)));
    EXPECT_EQ(text(current, "guid"), guid);
    EXPECT_EQ(number(current, "ruleFamilyId"), id);

    // The id is taken from the current version and not from the first one, as the import may have
    // stored a version under a new id. With more than one rule the file is called rules.xml and
    // the texts stand inside a common rules element.
    const httptest::RawReply two =
        send("POST", "/FRONTEND/RULES/EXPORT", ruleSelection({static_cast<int>(number(current, "id")), 70}));
    ASSERT_EQ(two.status(), 200);
    EXPECT_NE(two.header("Content-Disposition").value_or("").find("filename=\"rules.xml\""), std::string::npos)
        << two.bytes;
    EXPECT_NE(two.body().find("<rules>"), std::string::npos);
}

// An import has to respect the same limits as an edit by hand. Each case builds its export text
// itself, wrapped in ruleMetadata, and checks the summary in the reply, because a rule that was
// refused does not make the request itself fail.
TEST_F(RulesAndExclusionsRulesRoutes, ImportRefusesWhatItsImporterCouldNotChangeByHand)
{
    // The export of a built-in rule would replace it: refused while built-in rules cannot be edited.
    const std::string builtIn = "<ruleMetadata><isInternal>true</isInternal>"
                                "<guid>73737373-7373-7373-7373-737373737373</guid>" +
                                processRule("Built-in rule", "changed.exe").substr(38) + "</ruleMetadata>";
    // In these texts substr(38) drops the first 38 characters of what processRule returns before
    // the rest is placed inside ruleMetadata. The number depends on how that helper begins its
    // text and has to change along with it.
    const utils::JsonValuePtr internal = json(send("POST", "/FRONTEND/RULES/IMPORT", builtIn));
    EXPECT_FALSE(flag(internal, "success"));
    EXPECT_EQ(number(internal, "notImportedCount"), 1);
    EXPECT_NE(internal->asObject()
                  .find("errorInfo")
                  ->asObject()
                  .find("message")
                  ->asString()
                  .find("The internal rule can't be updated."),
              std::string::npos);

    // Bob may import into Lab, his home group, but neither over a rule of Sales nor aimed at Sales.
    authorization.withoutRights.clear();
    // Bob gets all the rule rights, but for Lab alone. The refusals below then come from the group
    // of the rule or of its target, and not from a route that is closed to him.
    auto& bob = world.rights.users[world.bob];
    for (const taliso::AccessRight& right : ruleRights())
        bob.groupsOfRight[right] = {utils::parseUuid(gridcaptest::kLabUuid)};
    // Rule 71 was seeded without a GUID and a creator. It needs the GUID so that the import can
    // point at it, and a creator because a rule without one counts as built-in and would be
    // refused for that reason instead.
    world.database.query("UPDATE rules SET guid = UNHEX('71717171717171717171717171717171'), creator_uuid = "
                         "UNHEX('11111111222233334444555555555555') WHERE id = 71");
    const std::string overSales = "<ruleMetadata><guid>71717171-7171-7171-7171-717171717171</guid>" +
                                  processRule("Sales rule", "sales.exe").substr(38) + "</ruleMetadata>";
    const utils::JsonValuePtr sales = json(send("POST", "/FRONTEND/RULES/IMPORT", overSales, webtest::bobUuid));
    EXPECT_FALSE(flag(sales, "success"));
    EXPECT_EQ(number(sales, "notImportedCount"), 1);
    const std::string aimedAtSales = std::string("<ruleMetadata><target>") + gridcaptest::kSalesUuid + "</target>" +
                                     processRule("Aimed at Sales", "aim.exe").substr(38) + "</ruleMetadata>";
    EXPECT_FALSE(flag(json(send("POST", "/FRONTEND/RULES/IMPORT", aimedAtSales, webtest::bobUuid)), "success"));
    // Asks the database as well as the reply: a rule stored with the wrong target and reported as
    // a failure would otherwise go unnoticed.
    EXPECT_FALSE(world.database.create().area<da::IConsoleRulesData>()->checkIfRuleExists("Aimed at Sales"));

    // His own rule goes to Lab.
    const utils::JsonValuePtr own =
        json(send("POST", "/FRONTEND/RULES/IMPORT", processRule("Bob's own", "own.exe"), webtest::bobUuid));
    EXPECT_TRUE(flag(own, "success"));
    const std::optional<std::int32_t> ownId =
        world.database.create().area<da::IConsoleRulesData>()->checkIfRuleExists("Bob's own");
    // Has to stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(ownId);
    EXPECT_EQ(text(readRule(*ownId), "accessGroupName"), "Lab");

    // Text that is no XML at all becomes one invalid rule.
    const utils::JsonValuePtr hello = json(send("POST", "/FRONTEND/RULES/IMPORT", "hello"));
    EXPECT_FALSE(flag(hello, "success"));
    // Counted as imported although success is false: the text is stored as a rule, only not as a
    // valid one.
    EXPECT_EQ(number(hello, "totalImportedCount"), 1);
    EXPECT_NE(
        hello->asObject().find("errorInfo")->asObject().find("message")->asString().find("Rule has invalid syntax"),
        std::string::npos);
    // A damaged export file imports nothing.
    const httptest::RawReply damaged = send("POST", "/FRONTEND/RULES/IMPORT", "<rules><ruleMetadata><rule>");
    // Unlike the bare word above, this text opens like an export of several rules and then breaks
    // off. It is refused as a file and not kept as one invalid rule.
    EXPECT_EQ(damaged.status(), 400);
    EXPECT_EQ(text(json(damaged), "message"), "The file has incorrect syntax or the file type isn't XML.");
}

TEST_F(RulesAndExclusionsRulesRoutes, ACopyTakesTheNewNameAndTheSourcesTargetsAndAReplacementRemovesTheOldVersion)
{
    const int source = createRule(processRule("Original", "orig.exe"));
    // Adds group 20, Lab, to the targets of the original by hand. 5 is the object type of rules in
    // this table, the one read back below as DatabaseObjectType::Rule.
    world.database.query(
        fmt::format("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, {}, 20)", source));
    // Prepares the rule text for use inside a JSON string. Only double quotes are escaped, so the
    // text must not contain backslashes or line breaks.
    std::string escaped;
    for (const char c : processRule("Original", "orig.exe", 60, "<guid>12345678-1234-1234-1234-123456789012</guid>"))
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    const httptest::RawReply copy = send("PUT", fmt::format("/FRONTEND/RULE/{}/AS", source),
                                         R"({"body": ")" + escaped + R"(", "newRuleName": "Copy"})");
    ASSERT_EQ(copy.status(), 200) << copy.body();
    const int copyId = static_cast<int>(number(json(copy), "id"));
    const utils::JsonValuePtr copied = readRule(copyId);
    EXPECT_EQ(text(copied, "name"), "Copy");
    EXPECT_TRUE(flag(copied, "valid"));
    // The body carries a GUID, which a plain new rule may not do. The copy accepts it but gets
    // another one, so two rules never share the GUID from the text.
    EXPECT_NE(text(copied, "guid"), "12345678-1234-1234-1234-123456789012");
    const std::vector<int> targets = world.database.create().area<da::IObjectTargetsData>()->getTargetsForObject(
        ah::DatabaseObjectType::Rule, copyId);
    // Looks for 20 among the targets and does not compare the whole list, since the source may
    // have had other targets before Lab was added.
    EXPECT_NE(std::find(targets.begin(), targets.end(), 20), targets.end());
    // The name is taken now.
    const httptest::RawReply again = send("PUT", fmt::format("/FRONTEND/RULE/{}/AS", source),
                                          R"({"body": ")" + escaped + R"(", "newRuleName": "Copy"})");
    // The very same request succeeded a moment ago, so the name Copy, now in use, is what makes it
    // fail; errorType 1 is the sign of that in the reply.
    EXPECT_EQ(again.status(), 400);
    EXPECT_EQ(number(json(again), "errorType"), 1);
    EXPECT_EQ(send("PUT", fmt::format("/FRONTEND/RULE/{}/AS", source), R"({"body": 1})").status(), 500);

    // The copy replaces the original.
    const httptest::RawReply replaced =
        send("PUT", fmt::format("/FRONTEND/RULE/{}/{}", copyId, source), processRule("Copy", "copy.exe"));
    ASSERT_EQ(replaced.status(), 200) << replaced.body();
    // In the path the rule to update comes first and the one to drop second. The dropped one ends
    // with status 2, just like a rule removed through the selection, and the updated one gets a
    // new id as after any revision.
    EXPECT_EQ(number(readRule(source), "status"), 2);
    EXPECT_NE(number(json(replaced), "id"), copyId);
    // A built-in rule is not replaced that way.
    EXPECT_EQ(send("PUT", fmt::format("/FRONTEND/RULE/{}/73", copyId), processRule("Copy", "copy.exe")).status(), 400);
    // The refusal must also leave the built-in rule in place, so its status is read again.
    EXPECT_EQ(number(readRule(73), "status"), 3);
}

// Both routes that store a new version of a rule go one way; only the plain update checks that the
// description names each of its texts once.
TEST_F(RulesAndExclusionsRulesRoutes, ARepeatedDescriptionTextInvalidatesAnUpdateButNotAReplacement)
{
    const std::string once = "<explanation>a</explanation>";
    const std::string twice = "<explanation>a</explanation><explanation>b</explanation>";
    // Each of the two routes is tried with both descriptions. Only the plain update with the
    // repeated text is expected to be invalid, and even there the request succeeds and a new
    // version is stored.
    const struct
    {
        const char* what;
        // Refers to once or twice above, so those strings have to outlive the table.
        const std::string& description;
        bool replaces;
        bool valid;
    } cases[] = {
        {"update, once", once, false, true},
        {"update, twice", twice, false, false},
        {"replacement, once", once, true, true},
        {"replacement, twice", twice, true, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = fmt::format("Repeats {}", ++n);
        const int id = createRule(processRule(name, "r.exe"));
        // Only a replacement needs a second rule to drop; for a plain update the 0 is never used
        // in a path.
        const int old = c.replaces ? createRule(processRule(name + " old", "o.exe")) : 0;
        const std::string path =
            c.replaces ? fmt::format("/FRONTEND/RULE/{}/{}", id, old) : fmt::format("/FRONTEND/RULE/{}", id);
        const httptest::RawReply stored = send("PUT", path, processRule(name, "r2.exe", 60, c.description));
        ASSERT_EQ(stored.status(), 200) << c.what << ": " << stored.body();
        const int newId = static_cast<int>(number(json(stored), "id"));
        EXPECT_NE(newId, id) << c.what;
        const utils::JsonValuePtr rule = readRule(newId);
        EXPECT_EQ(flag(rule, "valid"), c.valid) << c.what;
        // With <explanation> given as a and then b, the first one is shown, also where the
        // repetition made the rule invalid.
        EXPECT_EQ(text(rule, "description"), "a") << c.what;
        if (c.replaces)
            EXPECT_EQ(number(readRule(old), "status"), 2) << c.what;
    }
}

// Covers two things on one rule: the move to another access group, and the check whether rules can
// be matched against stored events.
TEST_F(RulesAndExclusionsRulesRoutes, RulesMoveToAnotherAccessGroupAndMatchingChecksLookAtTheirConditions)
{
    const int id = createRule(processRule("Mover", "m.exe"));
    const httptest::RawReply moved = send("POST", "/FRONTEND/RULES/ACCESS_GROUP",
                                          R"({"accessGroupId": 20, "selection": [{"column": "id", "uniqueIds": [)" +
                                              std::to_string(id) + R"(], "selectAll": false}]})");
    ASSERT_EQ(moved.status(), 200) << moved.body();
    EXPECT_EQ(text(readRule(id), "accessGroupName"), "Lab");

    // A family bears the id of its first version, so the id from createRule serves as the family
    // id here.
    const std::string family = std::to_string(id);
    const httptest::RawReply plain =
        send("POST", "/FRONTEND/RULEMATCHINGTASK/CHECK", R"({"ruleFamilies": [)" + family + "]}");
    ASSERT_EQ(plain.status(), 200) << plain.body();
    EXPECT_TRUE(flag(json(plain), "ok"));
    // A rule on registry values, which stored events do not keep.
    world.database.query(
        "INSERT INTO rules (id, family_id, name, xml, access_group_id, status, enabled, valid) VALUES (90, 90, "
        "'Registry', '<rule><definition><registry><condition component=\"RegistryItem\" property=\"StringValue\" "
        "condition=\"is\" value=\"x\"/></registry></definition></rule>', 1, 0, 1, 1)");
    const int registry = 90;
    const httptest::RawReply registryCheck =
        send("POST", "/FRONTEND/RULEMATCHINGTASK/CHECK",
             R"({"ruleFamilies": [)" + family + ", " + std::to_string(registry) + "]}");
    ASSERT_EQ(registryCheck.status(), 200) << registryCheck.body();
    // The first family passed on its own, so the registry rule alone turns the answer: one
    // unsuitable rule is enough to make ok false for the selection.
    EXPECT_FALSE(flag(json(registryCheck), "ok"));
    EXPECT_EQ(send("POST", "/FRONTEND/RULEMATCHINGTASK/CHECK", R"({"ruleFamilies": [99999]})").status(), 500);

    // Once the data is migrated the check is not offered.
    rebind(true);
    // The body is the one that passed above, so the 404 comes from the rebinding and not from the
    // rule.
    EXPECT_EQ(send("POST", "/FRONTEND/RULEMATCHINGTASK/CHECK", R"({"ruleFamilies": [)" + family + "]}").status(), 404);
}

// A null and a missing usersActions are different requests: null clears the value, while a body
// without the field is refused with 400, so a mistyped name cannot wipe the setting.
TEST_F(RulesAndExclusionsRulesRoutes, UsersActionsAreSetAndCleared)
{
    const int id = createRule(processRule("Acting", "act.exe"));
    const std::string path = fmt::format("/FRONTEND/RULE/{}/USERSACTIONS", id);
    ASSERT_EQ(send("PUT", path, R"({"usersActions": 6})").status(), 200);
    EXPECT_EQ(number(readRule(id), "usersActions"), 6);
    ASSERT_EQ(send("PUT", path, R"({"usersActions": null})").status(), 200);
    EXPECT_TRUE(readRule(id)->asObject().find("usersActions")->isNull());
    EXPECT_EQ(send("PUT", path, R"({"other": 1})").status(), 400);
    EXPECT_EQ(send("PUT", path, "").status(), 400);
    // Rule 72 belongs to no group and gets 400 here as well, even though the body is valid.
    EXPECT_EQ(send("PUT", "/FRONTEND/RULE/72/USERSACTIONS", R"({"usersActions": 1})").status(), 400);
}

// The rule tools' writes as the database keeps them; what the handler asks of it is tested without one.
TEST_F(RulesAndExclusionsRulesRoutes, AnEventsFilteringRuleAndTheDetectOnlySwitchReachTheDatabase)
{
    const httptest::RawReply reply = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE", R"({"definition": {
        "name": "Quiet backups", "isAdvanced": false, "simpleDefinition": {"0": {"fileNames": ["backup.exe"]}}},
        "targets": [10, 20]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const std::int64_t id = number(json(reply), "id");
    // The query result is plain text, with tabs between columns and a line break after each row.
    // Read in order it says score 0, action 128 for DropEvent, valid and enabled.
    EXPECT_EQ(world.database.query(fmt::format(
                  "SELECT name, category, severity_score, actions, valid, enabled FROM rules WHERE id = {}", id)),
              "Quiet backups\tDefault\t0\t128\t1\t1\n");
    EXPECT_EQ(world.database.query(fmt::format(
                  "SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = {} ORDER BY 1", id)),
              "10\n20\n");
    EXPECT_EQ(text(readRule(static_cast<int>(id)), "name"), "Quiet backups");

    // Declared before the manager, so that the folder is removed only after the manager using its
    // policy.ini is gone.
    vqtest::TempDir folder("vq-rules-routes-settings");
    utils::ConfigurationManager writable(
        world.reporter(), std::nullopt, utils::ConfigurationManager::Role::Server,
        std::make_unique<utils::IniFileConfigurationUnit>(world.reporter(), folder.path() / "policy.ini",
                                                          utils::ConfigurationUnit::Kind::Policy));
    settings = &writable;
    rebind();
    // Every rule takes the next revision, so that the agents read them all again.
    const int newest = std::stoi(world.database.query("SELECT MAX(revision) FROM rules"));
    ASSERT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 200);
    // One distinct value that equals the old maximum plus one: if the newest revision was 7, every
    // row must now hold 8, whatever it held before.
    EXPECT_EQ(world.database.query("SELECT COUNT(DISTINCT revision), MAX(revision) FROM rules"),
              fmt::format("1\t{}\n", newest + 1));
    // The manager is local to this test while the fixture lives on, so the routes are bound anew
    // without it before it is destroyed.
    settings = nullptr;
    rebind();
}

// Each row stands for one reason to be on or off by default. The test lists the rules that differ,
// switches the new ones by score, and then restores all of them.
TEST_F(RulesAndExclusionsRulesRoutes, BuiltInRulesReturnToTheirDefaultStateAndNewOnesFollowTheChosenScore)
{
    // Built-in rules (they carry a build number): status flags 1 new, 2 off by default; 128 is DropEvent.
    world.database.query(
        "INSERT INTO rules (id, family_id, name, xml, access_group_id, status, enabled, valid, flags, actions, "
        "severity_score, build_number) VALUES"
        " (80, 80, 'High, off', '<rule/>', 1, 0, 0, 1, 0, 0, 90, 1),"
        " (81, 81, 'Low drop, off', '<rule/>', 1, 0, 0, 1, 0, 128, 10, 1),"
        " (82, 82, 'High but off by default, on', '<rule/>', 1, 0, 1, 1, 2, 0, 90, 1),"
        " (83, 83, 'Low, off', '<rule/>', 1, 0, 0, 1, 0, 0, 10, 1),"
        " (84, 84, 'New 51, off', '<rule/>', 1, 0, 0, 1, 1, 0, 51, 1),"
        " (85, 85, 'New 50, on', '<rule/>', 1, 0, 1, 1, 1, 0, 50, 1)");
    EXPECT_EQ(send("GET", "/FRONTEND/RULES/DEFAULTSTATE").status(), 500);  // no threshold yet
    // The threshold has to be stored first: without it the request above fails, because the
    // default state cannot be worked out.
    world.database.create().area<da::IConfigurationData>()->setConfigValue("newRulesMinimalSeverityScore", "60");

    const httptest::RawReply differing = send("GET", "/FRONTEND/RULES/DEFAULTSTATE");
    ASSERT_EQ(differing.status(), 200) << differing.body();
    std::vector<std::int64_t> ids;
    const utils::JsonValuePtr entries = json(differing);
    for (const utils::JsonValuePtr& entry : entries->asArray().elements())
        ids.push_back(number(entry, "id"));
    // With a threshold of 60, rule 80 (score 90) should be on. So should 81, since it drops
    // events, despite its score of 10. Rule 82 is on but marked off by default, and 85 is on with
    // only 50. Rules 83 and 84 are off with 10 and 51, as they should be, and are not listed.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{80, 81, 82, 85}));

    ASSERT_EQ(send("POST", "/FRONTEND/RULES/ENABLENEW/50", "").status(), 200);
    // The limit itself is excluded: with 50 chosen, the new rule with score 51 goes on and the one
    // with exactly 50 goes off.
    EXPECT_EQ(world.database.query("SELECT id, enabled FROM rules WHERE id IN (84, 85) ORDER BY id"), "84\t1\n85\t0\n");

    ASSERT_EQ(send("POST", "/FRONTEND/RULES/RESTOREDEFAULTSTATE", "").status(), 200);
    // Rule 84 goes off again because its 51 is below the stored 60, so the 50 chosen for the new
    // rules did not become the threshold.
    EXPECT_EQ(world.database.query("SELECT id, enabled FROM rules WHERE id BETWEEN 80 AND 85 ORDER BY id"),
              "80\t1\n81\t1\n82\t0\n83\t0\n84\t0\n85\t0\n");
    // Restoring and listing have to agree on what the default is, so nothing may be left that
    // differs.
    EXPECT_EQ(send("GET", "/FRONTEND/RULES/DEFAULTSTATE").body(), "[]");
    // 99999999999 does not fit into a 32-bit integer and has to be refused, not cut down to some
    // other score.
    EXPECT_EQ(send("POST", "/FRONTEND/RULES/ENABLENEW/99999999999", "").status(), 400);
}

TEST_F(RulesAndExclusionsRulesRoutes, DependenciesNameTheEnabledRulesThatWouldBreakAndBasicInfoDescribesTheSelection)
{
    const int referred = createRule(processRule("Referred", "r.exe"));
    const std::string guid = text(readRule(referred), "guid");
    std::string referringText = processRule("Referring", "g.exe");
    // The <rule> tag has 6 characters, so the reference lands directly behind the opening tag. It
    // names the other rule by GUID, which is why that rule has to be created and read first.
    referringText.insert(referringText.find("<rule>") + 6, "<rule-refs><rule-ref>" + guid + "</rule-ref></rule-refs>");
    const int referring = createRule(referringText);
    const httptest::RawReply alone = send("POST", "/FRONTEND/RULES/DEPENDENCIES", ruleSelection({referred}));
    ASSERT_EQ(alone.status(), 200) << alone.body();
    EXPECT_EQ(number(json(alone), "totalCount"), 1) << alone.body();
    EXPECT_NE(alone.body().find("\"Referring\""), std::string::npos) << alone.body();
    const httptest::RawReply both = send("POST", "/FRONTEND/RULES/DEPENDENCIES", ruleSelection({referred, referring}));
    // With both rules selected, no rule outside the selection refers to one inside it, so the
    // count falls from 1 to 0.
    EXPECT_EQ(number(json(both), "totalCount"), 0) << both.body();

    const httptest::RawReply info = send("POST", "/FRONTEND/RULES/BASICINFO", ruleSelection({referred, 70}));
    ASSERT_EQ(info.status(), 200) << info.body();
    const utils::JsonValuePtr rows = json(info);
    ASSERT_EQ(rows->asArray().elements().size(), 2u) << info.body();
    // Rule 70 comes first although the selection names it last, so the rows do not follow the
    // order of the request.
    EXPECT_EQ(number(rows->asArray().elements()[0], "ruleId"), 70);
    EXPECT_EQ(text(rows->asArray().elements()[1], "author"), "Alice Analyst");
}

}  // namespace
