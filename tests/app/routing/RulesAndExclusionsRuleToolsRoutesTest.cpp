#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/config/IniDbConfigurationUnit.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"

namespace ruletoolsroutestest
{

utils::JsonValuePtr json(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

utils::JsonValuePtr member(const utils::JsonValuePtr& object, const char* name)
{
    const utils::JsonValuePtr found = object && object->isObject() ? object->asObject().find(name) : nullptr;
    EXPECT_TRUE(found) << name << " in " << (object ? utils::JsonValue::writeShared(object) : std::string("null"));
    return found ? found : utils::JsonValue::parseTextDefault("null");
}

std::vector<std::string> texts(const utils::JsonValuePtr& array)
{
    std::vector<std::string> values;
    if (array->isArray())
        for (const utils::JsonValuePtr& item : array->asArray().elements())
            values.push_back(item->asString());
    return values;
}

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

// The rule routes with settings kept in the test database, as the server keeps its console settings.
class RuleToolsRoutes : public rulesroutestest::RulesAndExclusionsRoutesFixture
{
protected:
    RuleToolsRoutes()
    {
        writable = makeSettings();
        settings = writable.get();
        rebind();
    }

    std::unique_ptr<utils::ConfigurationManager> makeSettings()
    {
        dbc::PolicyConfigDataAccess::Options options;
        options.attempts = 1;
        auto unit = std::make_unique<dbc::IniDbConfigurationUnit>(world.database.log, &world.database.connections(),
                                                                  &world.database.statementsHandler(), options);
        unit->load();
        return std::make_unique<utils::ConfigurationManager>(
            world.database.log, std::nullopt, utils::ConfigurationManager::Role::Server, std::move(unit));
    }

    std::string query(const std::string& sql) { return world.database.query(sql); }

    std::unique_ptr<utils::ConfigurationManager> writable;
};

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
    std::sort(components.begin(), components.end());
    EXPECT_EQ(components, names(properties));
    EXPECT_TRUE(contains(components, "ProcessInfo"));
    EXPECT_EQ(member(member(properties, "ProcessInfo"), "CommandLine")->asString(), "string");
    const utils::JsonValuePtr types = member(syntax, "types");
    EXPECT_EQ(names(types), (std::vector<std::string>{"bool", "date", "int", "string", "value"}));
    EXPECT_EQ(texts(member(types, "bool")), (std::vector<std::string>{"isempty", "isnotempty", "is", "isnot"}));
    EXPECT_EQ(texts(member(syntax, "indentTags")).size(), 9u);

    // A second reading describes the same language.
    const httptest::RawReply again = send("GET", "/FRONTEND/RULESYNTAX");
    EXPECT_EQ(utils::JsonValue::writeShared(json(again)), utils::JsonValue::writeShared(json(reply)));
    EXPECT_EQ(send("GET", "/FRONTEND/RULESYNTAX", "", nullptr).status(), 401);
}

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
    const httptest::RawReply reply = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE", R"({"definition": {
        "name": "  Quiet backups ", "comment": "Backups <nightly>", "isAdvanced": false,
        "simpleDefinition": {"0": {"fileNames": ["backup.exe"]}}}, "targets": [10, 20]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const std::int64_t id = member(json(reply), "id")->asInt();
    EXPECT_EQ(member(json(reply), "name")->asString(), "Quiet backups");
    EXPECT_EQ(query(fmt::format(
                  "SELECT name, category, severity_score, actions, valid, enabled FROM rules WHERE id = {}", id)),
              "Quiet backups\tDefault\t0\t128\t1\t1\n");
    const std::string xml = query(fmt::format("SELECT xml FROM rules WHERE id = {}", id));
    EXPECT_NE(xml.find("DropEvent"), std::string::npos) << xml;
    EXPECT_NE(xml.find("backup.exe"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Backups &lt;nightly&gt;"), std::string::npos) << xml;
    EXPECT_EQ(query(fmt::format("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = {} "
                                "ORDER BY 1",
                                id)),
              "10\n20\n");
    EXPECT_EQ(agents.changes.load(), 1);
    EXPECT_EQ(member(json(send("GET", fmt::format("/FRONTEND/RULE/{}", id))), "name")->asString(), "Quiet backups");

    // Without targets the rule applies where the caller's new rules go.
    const httptest::RawReply own = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE",
                                        R"({"definition": {"name": "Own", "isAdvanced": true, "advancedDefinition":
        "<definition><process><condition component=\"FileItem\" property=\"FileName\" condition=\"is\"
        value=\"a.exe\"/></process></definition>"}})");
    ASSERT_EQ(own.status(), 200) << own.body();
    EXPECT_EQ(query(fmt::format("SELECT t.group_id, r.valid FROM object_targets t JOIN rules r ON r.id = t.object_id "
                                "WHERE t.object_type = 5 AND t.object_id = {}",
                                member(json(own), "id")->asInt())),
              "1\t1\n");

    // An advanced definition the engine cannot compile is kept, but not as a valid rule.
    const httptest::RawReply broken = send("PUT", "/FRONTEND/EVENTSFILTERINGRULE",
                                           R"({"definition": {"name": "Broken", "isAdvanced": true,
        "advancedDefinition": "<definition><process><condition component=\"Nowhere\" property=\"X\"
        condition=\"is\" value=\"1\"/></process></definition>"}})");
    ASSERT_EQ(broken.status(), 200) << broken.body();
    EXPECT_EQ(query(fmt::format("SELECT valid FROM rules WHERE id = {}", member(json(broken), "id")->asInt())), "0\n");
}

TEST_F(RuleToolsRoutes, EventsFilteringRuleRefusalsStoreNothing)
{
    struct Case
    {
        const char* body;
        int status;
        const char* user;
    };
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
    auto& bob = world.rights.users[world.bob];
    bob.groupsOfRight[{web::rights::createManageRules, taliso::AccessType::Write}] = bob.visibleGroups;
    authorization.withoutRights.clear();
    const std::string rules = query("SELECT COUNT(*) FROM rules");
    const std::string targets = query("SELECT COUNT(*) FROM object_targets");
    for (const Case& c : cases)
        EXPECT_EQ(send("PUT", "/FRONTEND/EVENTSFILTERINGRULE", c.body, c.user).status(), c.status) << c.body;
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), rules);
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets"), targets);
    EXPECT_EQ(agents.changes.load(), 0);
}

TEST_F(RuleToolsRoutes, DetectOnlySwitchIsStoredInTheSettingsAndRaisesTheRulesRevision)
{
    query("INSERT INTO rules (id, family_id, name, xml, revision) VALUES (90, 90, 'r', '<rule/>', 4)");
    EXPECT_EQ(json(send("GET", "/FRONTEND/RULEDETECTONLYMODE"))->asObject().find("enabled")->asBool(), false);

    ASSERT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 200);
    EXPECT_EQ(
        json(send("GET", "/FRONTEND/RULEDETECTONLYMODE", "", webtest::bobUuid))->asObject().find("enabled")->asBool(),
        true);
    EXPECT_EQ(query("SELECT revision FROM rules WHERE id = 90"), "5\n");
    EXPECT_EQ(agents.changes.load(), 1);
    // Kept in the database: a server started afresh reads it.
    EXPECT_TRUE(makeSettings()->getBoolAtPath("Server.DetectOnlyMode", false));

    ASSERT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": false})").status(), 200);
    EXPECT_FALSE(makeSettings()->getBoolAtPath("Server.DetectOnlyMode", true));

    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", "").status(), 400);
    EXPECT_NE(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"other": true})").status(), 200);
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})", webtest::bobUuid).status(), 403);
    EXPECT_FALSE(makeSettings()->getBoolAtPath("Server.DetectOnlyMode", true));
}

TEST_F(RuleToolsRoutes, DetectOnlySwitchIsRefusedWithoutWritableSettingsAndGoneOnceDataIsMigrated)
{
    settings = nullptr;
    rebind();
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 500);
    EXPECT_EQ(agents.changes.load(), 0);

    settings = writable.get();
    rebind(true);
    EXPECT_EQ(send("POST", "/FRONTEND/RULEDETECTONLYMODE", R"({"enabled": true})").status(), 404);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEDETECTONLYMODE").status(), 404);
    EXPECT_EQ(send("GET", "/FRONTEND/RULESYNTAX").status(), 200);
}

}  // namespace ruletoolsroutestest
