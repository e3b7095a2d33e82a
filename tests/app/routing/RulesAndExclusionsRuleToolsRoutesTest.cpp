/*
 * Sends requests to the rule tool routes and checks both the replies and what the handlers hand on
 * to storage. The database is replaced by fakes that answer from a script and record their calls,
 * while the settings live in a real policy file in a temporary folder. Tests that change a setting
 * or the settings pointer call rebind before the next request, so that the routes are bound to the
 * new state. The small JSON helpers turn parts of a reply into string lists that one assertion can
 * compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "support/FakeConsoleRulesData.h"
#include "support/FakeRuleActionsData.h"
#include "support/FakeRulesEditingData.h"
#include "support/TempDir.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"

namespace ruletoolsroutestest
{

utils::JsonValuePtr json(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

// A missing field is recorded as a failure but does not stop the test: the caller gets a JSON null
// and never a null pointer. Nested lookups can therefore run to their end, and each absent step
// names itself in the output. A null or non-object input counts as missing too.
utils::JsonValuePtr member(const utils::JsonValuePtr& object, const char* name)
{
    const utils::JsonValuePtr found = object && object->isObject() ? object->asObject().find(name) : nullptr;
    EXPECT_TRUE(found) << name << " in " << (object ? utils::JsonValue::writeShared(object) : std::string("null"));
    return found ? found : utils::JsonValue::parseTextDefault("null");
}

// Keeps the order of the array, so comparisons pin the order as well as the content. Anything that
// is not an array gives an empty list, which is how the JSON null from member passes through; the
// pointer itself must not be null.
std::vector<std::string> texts(const utils::JsonValuePtr& array)
{
    std::vector<std::string> values;
    if (array->isArray())
        for (const utils::JsonValuePtr& item : array->asArray().elements())
            values.push_back(item->asString());
    return values;
}

// The keys come back sorted, so expected lists must be written in sorted order and do not depend
// on how the object stores its members. A non-object gives an empty list.
std::vector<std::string> names(const utils::JsonValuePtr& object)
{
    std::vector<std::string> keys;
    if (object->isObject())
        for (const auto& [name, value] : object->asObject().members())
            keys.push_back(name);
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool contains(const std::vector<std::string>& values, const std::string& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// What the handler asked to store: the rule row, its text, whether it compiled and its targets.
struct StoredRule
{
    da::RuleToStore rule;
    std::string xml;
    bool valid = false;
    std::vector<int> targets;
    bool replaceTargets = false;
};

// Notes the arguments of each updateRuleByGuid call and then leaves the answer to the scripted
// fake it derives from, so a test can check what was asked for apart from what was returned.
class RecordingRuleEdits : public vqtest::FakeRulesEditingData
{
public:
    sql_common::RuleIds updateRuleByGuid(const da::RuleToStore& rule, std::string_view xml, bool valid,
                                         const std::vector<int>& targets, da::RuleFlags flags, bool replaceTargets,
                                         audit_log::IAuditContext* audit,
                                         boost::optional<unsigned int> buildNumber) override
    {
        {
            // The lock covers the recording only and is released before the base class is called.
            // The text is copied into a string because a string_view does not own its characters.
            std::lock_guard lock(mutex);
            stored.push_back(StoredRule{rule, std::string(xml), valid, targets, replaceTargets});
        }
        return FakeRulesEditingData::updateRuleByGuid(rule, xml, valid, targets, flags, replaceTargets, audit,
                                                      buildNumber);
    }

    // Returns a copy made under the lock. An element taken by reference from that temporary is
    // gone at the end of the expression, so a test that keeps one has to copy it.
    std::vector<StoredRule> rules() const
    {
        std::lock_guard lock(mutex);
        return stored;
    }

private:
    // Mutable because the const method rules() has to lock it.
    mutable std::mutex mutex;
    std::vector<StoredRule> stored;
};

// The rule tools' routes without a database: the rules they store go to fakes, and the settings to a policy
// file, as the server keeps the console's settings in a store of its own.
class RuleToolsRoutes : public rulesroutestest::RulesAndExclusionsOfflineRoutesFixture
{
protected:
    // Scripts the answers first, registers the fakes and the settings next, and rebinds last, so
    // that the first request of a test already meets all of them.
    RuleToolsRoutes()
    {
        ruleActions->script.answer("incrementAllRulesRevision", true);
        // The first id is the one the filtering route gives back: its test expects 41 in the
        // reply.
        ruleEdits->script.answer("updateRuleByGuid", sql_common::RuleIds{41, 40});
        rulesData.give<da::IConsoleRulesData>(consoleRules)
            .give<da::IRuleActionsData>(ruleActions)
            .give<da::IRulesEditingData>(ruleEdits);
        writable = makeSettings();
        // Only borrowed: writable keeps the ownership and has to live as long as the routes may
        // use the settings.
        settings = writable.get();
        rebind();
    }

    // The settings as a server started now reads them.
    std::unique_ptr<utils::ConfigurationManager> makeSettings()
    {
        // Each call builds a new manager over the same policy.ini. It shares no memory with
        // writable, so a value it sees must have reached the file.
        return std::make_unique<utils::ConfigurationManager>(
            world.reporter(), std::nullopt, utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(world.reporter(), settingsFolder.path() / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy));
    }

    std::shared_ptr<vqtest::FakeConsoleRulesData> consoleRules = std::make_shared<vqtest::FakeConsoleRulesData>();
    std::shared_ptr<vqtest::FakeRuleActionsData> ruleActions = std::make_shared<vqtest::FakeRuleActionsData>();
    std::shared_ptr<RecordingRuleEdits> ruleEdits = std::make_shared<RecordingRuleEdits>();
    // Declared before writable and so destroyed after it, since members die in reverse order: the
    // folder is still there while the manager that uses policy.ini is torn down.
    vqtest::TempDir settingsFolder{"vq-rule-tools-settings"};
    std::unique_ptr<utils::ConfigurationManager> writable;
};

// Pins the rule language that the route describes. A change to the engine's elements, attributes,
// actions or operators has to be followed here, in the lists and in the plain counts.
TEST_F(RuleToolsRoutes, SyntaxDescribesTheElementsAttributesAndComponentsOfTheEngine)
{
    const httptest::RawReply reply = send("GET", "/FRONTEND/RULESYNTAX");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr syntax = member(json(reply), "syntax");
    EXPECT_EQ(names(syntax), (std::vector<std::string>{"indentTags", "properties", "tags", "types"}));

    const utils::JsonValuePtr tags = member(syntax, "tags");
    const std::vector<std::string> elements = names(tags);
    EXPECT_EQ(elements.size(), 34u) << "every element but body and isSilent";
    EXPECT_FALSE(contains(elements, "body"));
    EXPECT_FALSE(contains(elements, "isSilent"));
    EXPECT_EQ(texts(member(member(tags, "rule"), "children")),
              (std::vector<std::string>{"definition", "description", "actions", "action", "maliciousTarget"}));
    // For the longer lists only the length is pinned, here and for the operation types and actions
    // below.
    EXPECT_EQ(texts(member(member(tags, "description"), "children")).size(), 9u);
    EXPECT_EQ(texts(member(member(tags, "definition"), "children")),
              (std::vector<std::string>{"process", "parentprocess", "ancestor", "operations", "message"}));
    EXPECT_EQ(names(member(member(tags, "ancestor"), "attrs")), (std::vector<std::string>{"distance", "unique"}));
    EXPECT_EQ(texts(member(member(member(tags, "operator"), "attrs"), "type")),
              (std::vector<std::string>{"and", "or", "not"}));
    EXPECT_EQ(texts(member(member(member(tags, "operations"), "attrs"), "operator")),
              (std::vector<std::string>{"and", "or", "not"}));
    EXPECT_EQ(texts(member(member(member(tags, "operation"), "attrs"), "type")).size(), 46u);
    EXPECT_EQ(texts(member(member(member(tags, "maliciousTarget"), "attrs"), "name")),
              (std::vector<std::string>{"current", "parent", "module", "none"}));
    // An empty attrs is still expected to be present, because member reports a failure when the
    // field is missing.
    EXPECT_TRUE(names(member(member(tags, "severity"), "attrs")).empty());

    const std::vector<std::string> actions = texts(member(member(member(tags, "action"), "attrs"), "name"));
    EXPECT_EQ(actions.size(), 29u);
    EXPECT_TRUE(contains(actions, "ReportIncident"));
    EXPECT_TRUE(contains(actions, "DropEvent"));
    EXPECT_FALSE(contains(actions, "KillProcessDueToHighRiskScore"));
    EXPECT_FALSE(contains(actions, "KillParentProcessDueToHighRiskScore"));

    // The condition element offers exactly the components the engine knows, each with typed properties.
    const utils::JsonValuePtr properties = member(syntax, "properties");
    std::vector<std::string> components = texts(member(member(member(tags, "condition"), "attrs"), "component"));
    // Sorted to match names(), which returns the property keys in sorted order; the equality then
    // covers both directions, a component without properties and properties without a component.
    std::sort(components.begin(), components.end());
    EXPECT_EQ(components, names(properties));
    EXPECT_TRUE(contains(components, "ProcessInfo"));
    EXPECT_EQ(member(member(properties, "ProcessInfo"), "CommandLine")->asString(), "string");
    const utils::JsonValuePtr types = member(syntax, "types");
    EXPECT_EQ(names(types), (std::vector<std::string>{"bool", "date", "int", "string", "value"}));
    // These operators are compared in the order of the reply, unlike the type names above, which
    // names() sorts.
    EXPECT_EQ(texts(member(types, "bool")), (std::vector<std::string>{"isempty", "isnotempty", "is", "isnot"}));
    EXPECT_EQ(texts(member(syntax, "indentTags")).size(), 9u);

    // A second reading describes the same language.
    const httptest::RawReply again = send("GET", "/FRONTEND/RULESYNTAX");
    EXPECT_EQ(utils::JsonValue::writeShared(json(again)), utils::JsonValue::writeShared(json(reply)));
    // A null user means a request without a signed-in caller, which gets 401 and not the 403 of a
    // caller who lacks a right.
    EXPECT_EQ(send("GET", "/FRONTEND/RULESYNTAX", "", nullptr).status(), 401);
}

// Switching the setting off removes one action: the 29 of the full syntax become 28, and
// ReportIncident is the one that is gone. The request is bob's, which also shows that reading the
// syntax does not need alice's rights.
TEST_F(RuleToolsRoutes, SyntaxOffersNoIncidentActionOnceIncidentRulesAreSwitchedOff)
{
    ASSERT_TRUE(writable->policyUnit()->setValue("Server.EnableIncidentRules", false));
    rebind();
    const httptest::RawReply reply = send("GET", "/FRONTEND/RULESYNTAX", "", webtest::bobUuid);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const std::vector<std::string> actions =
        texts(member(member(member(member(member(json(reply), "syntax"), "tags"), "action"), "attrs"), "name"));
    EXPECT_EQ(actions.size(), 28u);
    EXPECT_FALSE(contains(actions, "ReportIncident"));
}

TEST_F(RuleToolsRoutes, EventsFilteringRuleIsStoredAsADropEventRuleOnItsTargets)
{
    // The blanks around the name and the angle brackets in the comment are there on purpose. The
    // name has to be stored trimmed, and the comment has to be escaped, or <nightly> would become
    // an element of the rule's XML.
    const httptest::RawReply reply = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE", R"({"definition": {
        "name": "  Quiet backups ", "comment": "Backups <nightly>", "isAdvanced": false,
        "simpleDefinition": {"0": {"fileNames": ["backup.exe"]}}}, "targets": [10, 20]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(member(json(reply), "id")->asInt(), 41);
    EXPECT_EQ(member(json(reply), "name")->asString(), "Quiet backups");
    ASSERT_EQ(ruleEdits->rules().size(), 1u);
    const StoredRule stored = ruleEdits->rules()[0];
    EXPECT_EQ(stored.rule.name, u"Quiet backups");
    EXPECT_EQ(stored.rule.category, u"Default");
    EXPECT_EQ(stored.rule.severityScore, 0);
    // 128 is the DropEvent action as a number; the same action has to appear by name in the XML
    // text checked below.
    EXPECT_EQ(stored.rule.actions, 128u);
    EXPECT_EQ(stored.rule.creatorUuid, utils::parseUuid(webtest::aliceUuid));
    EXPECT_EQ(stored.rule.accessGroupUuid, groups::rootKey().uuid) << "where alice's new rules go";
    EXPECT_TRUE(stored.valid);
    EXPECT_NE(stored.xml.find("DropEvent"), std::string::npos) << stored.xml;
    EXPECT_NE(stored.xml.find("backup.exe"), std::string::npos) << stored.xml;
    EXPECT_NE(stored.xml.find("Backups &lt;nightly&gt;"), std::string::npos) << stored.xml;
    EXPECT_EQ(stored.targets, (std::vector<int>{10, 20}));
    EXPECT_TRUE(stored.replaceTargets);
    EXPECT_EQ(consoleRules->script.calls(), (std::vector<std::string>{"setRuleAuthor"}));
    EXPECT_EQ(agents.changes.load(), 1);

    // Without targets the rule applies where the caller's new rules go.
    const httptest::RawReply own = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE",
                                        R"({"definition": {"name": "Own", "isAdvanced": true, "advancedDefinition":
        "<definition><process><condition component=\"FileItem\" property=\"FileName\" condition=\"is\"
        value=\"a.exe\"/></process></definition>"}})");
    ASSERT_EQ(own.status(), 200) << own.body();
    ASSERT_EQ(ruleEdits->rules().size(), 2u);
    // 1 is the id of the root group, the same group that the first rule received as its access
    // group.
    EXPECT_EQ(ruleEdits->rules()[1].targets, (std::vector<int>{1}));
    EXPECT_TRUE(ruleEdits->rules()[1].valid);

    // An advanced definition the engine cannot compile is kept, but not as a valid rule.
    const httptest::RawReply broken = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE",
                                           R"({"definition": {"name": "Broken", "isAdvanced": true,
        "advancedDefinition": "<definition><process><condition component=\"Nowhere\" property=\"X\"
        condition=\"is\" value=\"1\"/></process></definition>"}})");
    ASSERT_EQ(broken.status(), 200) << broken.body();
    ASSERT_EQ(ruleEdits->rules().size(), 3u);
    // The reply is still 200, so the valid flag handed to the store is the only sign checked here
    // that the component Nowhere is unknown to the engine.
    EXPECT_FALSE(ruleEdits->rules()[2].valid);
}

// Runs a table of bodies that must all be refused and then checks once, at the end, that none of
// them left a trace: no stored rule, no author set, no change for the agents.
TEST_F(RuleToolsRoutes, EventsFilteringRuleRefusalsStoreNothing)
{
    struct Case
    {
        const char* body;
        int status;
        const char* user;
    };
    // 400 stands for an empty body or for targets the caller may not use, and one such target is
    // enough: bob's [20, 10] fails because of 10. 500 stands for a definition that gives no rule,
    // such as a missing or blank name, no definition at all, or advanced text with two top-level
    // elements.
    const Case cases[] = {
        {"", 400, webtest::aliceUuid},
        // Target groups the caller may not manage: bob manages rules in Lab only; no group 999 exists.
        {R"({"definition": {"name": "A", "simpleDefinition": {"0": {"fileNames": ["a.exe"]}}}, "targets": [20, 10]})",
         400, webtest::bobUuid},
        {R"({"definition": {"name": "A", "simpleDefinition": {"0": {"fileNames": ["a.exe"]}}}, "targets": [999]})", 400,
         webtest::aliceUuid},
        {R"({"definition": {"simpleDefinition": {"0": {"fileNames": ["a.exe"]}}}})", 500, webtest::aliceUuid},
        {R"({"definition": {"name": " ", "simpleDefinition": {}}})", 500, webtest::aliceUuid},
        {R"({"definition": {"name": "A"}})", 500, webtest::aliceUuid},
        {R"({"targets": [20]})", 500, webtest::aliceUuid},
        {R"({"definition": {"name": "A", "isAdvanced": true, "advancedDefinition": "<rule/><x/>"}})", 500,
         webtest::aliceUuid},
    };
    // Without the right the route is closed to bob; then he may manage rules in his own group.
    EXPECT_EQ(
        send("PUT", "/FRONTEND/EVENTSFILTERINGRULE", R"({"definition": {"name": "A"}})", webtest::bobUuid).status(),
        403);
    // This has to come after the 403 check and before the table. The check needs bob without the
    // right, while his row in the table expects 400, which he can reach only once the route itself
    // is open to him and his groups are looked at.
    auto& bob = world.rights.users[world.bob];
    bob.groupsOfRight[{web::rights::createManageRules, taliso::AccessType::Write}] = bob.visibleGroups;
    authorization.withoutRights.clear();
    for (const Case& c : cases)
        EXPECT_EQ(send("PUT", "/FRONTEND/EVENTSFILTERINGRULE", c.body, c.user).status(), c.status) << c.body;
    EXPECT_TRUE(ruleEdits->rules().empty());
    EXPECT_TRUE(consoleRules->script.calls().empty());
    EXPECT_EQ(agents.changes.load(), 0);
}

TEST_F(RuleToolsRoutes, DetectOnlySwitchIsStoredInTheSettingsAndRaisesTheRulesRevision)
{
    // Nothing has been written to the policy file yet, so this is the default: off.
    EXPECT_EQ(json(send("GET", "/FRONTEND/RULEDETECTONLYMODE"))->asObject().find("enabled")->asBool(), false);

    ASSERT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 200);
    // Bob may read the switch, although his attempt to set it further down is refused with 403.
    EXPECT_EQ(
        json(send("GET", "/FRONTEND/RULEDETECTONLYMODE", "", webtest::bobUuid))->asObject().find("enabled")->asBool(),
        true);
    EXPECT_EQ(ruleActions->script.count("incrementAllRulesRevision"), 1u);
    EXPECT_EQ(agents.changes.load(), 1);
    // Kept in the settings store: a server started afresh reads it.
    EXPECT_TRUE(makeSettings()->getBoolAtPath("Server.DetectOnlyMode", false));

    ASSERT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": false})").status(), 200);
    // The fallback is the opposite of the expected value. With a fallback of false, a key that was
    // never written would look just like a stored false.
    EXPECT_FALSE(makeSettings()->getBoolAtPath("Server.DetectOnlyMode", true));

    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", "").status(), 400);
    EXPECT_NE(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"other": true})").status(), 200);
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})", webtest::bobUuid).status(), 403);
    // The last refused request asked for true, so a value that is still false shows that the
    // refusals came before any write.
    EXPECT_FALSE(makeSettings()->getBoolAtPath("Server.DetectOnlyMode", true));
}

// Goes through three states of the server, each set up by rebind: no settings to write to, a store
// that cannot raise the revision, and migrated data.
TEST_F(RuleToolsRoutes, DetectOnlySwitchIsRefusedWithoutWritableSettingsAndGoneOnceDataIsMigrated)
{
    settings = nullptr;
    rebind();
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 500);
    // Without settings the request fails before any side effect: the revision is not touched and
    // the agents are told nothing.
    EXPECT_EQ(agents.changes.load(), 0);
    EXPECT_EQ(ruleActions->script.count("incrementAllRulesRevision"), 0u);

    // Stored, but the rules' revision could not be raised: the agents would not read it again.
    settings = writable.get();
    rebind();
    ruleActions->script.answer("incrementAllRulesRevision", false);
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 500);
    // The agents are notified only after the revision was raised, so a failed raise must leave the
    // counter at zero.
    EXPECT_EQ(agents.changes.load(), 0);

    settings = writable.get();
    rebind(true);
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 404);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEDETECTONLYMODE").status(), 404);
    // Only the switch goes away with the migration, for reading and writing alike; the syntax
    // description is still served.
    EXPECT_EQ(send("GET", "/FRONTEND/RULESYNTAX").status(), 200);
}

}  // namespace ruletoolsroutestest
