/*
 * Sends rule, exclusion and search definitions to the console's validation routes and checks the
 * status, verdict and message that come back. The fixture puts two fake data areas behind the
 * routes and binds them again, so the test bodies work through send and the JSON readers alone. A
 * faulty definition is expected as status 200 with the verdict in the body, while a search body
 * that holds just an unrelated member gets 400. Both tests end by checking that no change reached
 * the agents.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/FakeConsoleRulesData.h"
#include "support/FakeStoredRulesData.h"
#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"

namespace rulesvalidationroutestest
{

using rulesroutestest::processRule;

utils::JsonValuePtr json(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

// The routes that check a rule or a definition the console is editing: they compile it and store nothing,
// so they run without a database; the name lookup answers from a fake.
class ValidationRoutes : public rulesroutestest::RulesAndExclusionsOfflineRoutesFixture
{
protected:
    // The fakes are built by their member initializers before this body runs. rebind comes after
    // both areas are given, so that the routes run against the fakes.
    ValidationRoutes()
    {
        // The lookup by name finds id 70, which the validation reply must carry back as ruleId.
        consoleRules->script.answer("checkIfRuleExists", std::optional<std::int32_t>(70));
        rulesData.give<da::IConsoleRulesData>(consoleRules).give<da::IStoredRulesData>(storedRules);
        rebind();
    }

    std::shared_ptr<vqtest::FakeConsoleRulesData> consoleRules = std::make_shared<vqtest::FakeConsoleRulesData>();
    std::shared_ptr<vqtest::FakeStoredRulesData> storedRules = std::make_shared<vqtest::FakeStoredRulesData>();
};

TEST_F(ValidationRoutes, ValidationReportsTheMessageAndTheLineOfTheProblem)
{
    const httptest::RawReply empty = send("PUT", "/FRONTEND/RULE/VALIDATE", "");
    ASSERT_EQ(empty.status(), 200);
    EXPECT_EQ(text(json(empty), "message"), "Can't check the rule. Empty request received.");

    const httptest::RawReply good = send("PUT", "/FRONTEND/RULE/VALIDATE", processRule("Lab rule", "lab.exe"));
    ASSERT_EQ(good.status(), 200) << good.body();
    EXPECT_TRUE(flag(json(good), "valid"));
    EXPECT_EQ(number(json(good), "ruleId"), 70);  // a rule of that name exists
    // One lookup for two requests: the empty one was answered before any name was looked up.
    EXPECT_EQ(consoleRules->script.calls(), (std::vector<std::string>{"checkIfRuleExists"}));
    EXPECT_EQ(json(good)->asObject().find("errorMessage"), nullptr);

    // Not well-formed on the third line.
    const httptest::RawReply broken = send("PUT", "/FRONTEND/RULE/VALIDATE",
                                           "<rule>\n<description><name>x</name></description>\n<definition><</rule>");
    ASSERT_EQ(broken.status(), 200);
    EXPECT_FALSE(flag(json(broken), "valid"));
    EXPECT_NE(text(json(broken), "errorMessage").find("(line 3)."), std::string::npos) << broken.body();

    // This text is well-formed XML, so the refusal has to come from the check on repeated nodes
    // and not from the parser.
    const httptest::RawReply twice =
        send("PUT", "/FRONTEND/RULE/VALIDATE",
             processRule("Twice", "t.exe", 60, "<explanation>a</explanation><explanation>b</explanation>"));
    EXPECT_FALSE(flag(json(twice), "valid"));
    EXPECT_NE(text(json(twice), "errorMessage").find("Multiple occurrences of the <explanation> node"),
              std::string::npos)
        << twice.body();

    // A sequence or threshold is defined by its detections, each of which must compile.
    const auto extended = [](const std::string& container, const std::string& detection) {
        // The closing tag's name is cut out of the container. In the threshold case the first
        // space is at index 10, so substr(1, 9) gives "threshold". The container therefore needs
        // at least one attribute, or there is no space to cut at.
        return "<rule><description><name>Burst</name><category>Test</category><severity>60</severity>"
               "</description><definition>" +
               container + "<detection>" + detection + "</detection><detection>" + detection + "</detection></" +
               container.substr(1, container.find(' ') - 1) +
               "></definition><actions><action name=\"ReportIncident\"/></actions></rule>";
    };
    const std::string process = "<process><condition component=\"FileItem\" property=\"FileName\" "
                                "condition=\"is\" value=\"net.exe\"/></process>";
    // The first and third case share their container, so the different verdict can come only from
    // the empty detections.
    const struct
    {
        std::string what;
        std::string rule;
        bool valid;
    } extendedCases[] = {
        {"threshold", extended("<threshold count=\"2\" interval=\"1m\">", process), true},
        {"sequence", extended("<sequence count=\"1\" maxSpan=\"1m\">", process), true},
        {"threshold with an empty detection", extended("<threshold count=\"2\" interval=\"1m\">", ""), false},
    };
    for (const auto& c : extendedCases)
    {
        SCOPED_TRACE(c.what);
        const httptest::RawReply checked = send("PUT", "/FRONTEND/RULE/VALIDATE", c.rule);
        ASSERT_EQ(checked.status(), 200) << checked.body();
        EXPECT_EQ(flag(json(checked), "valid"), c.valid) << checked.body();
        // errorMessage must be absent exactly when the rule is valid.
        EXPECT_EQ(json(checked)->asObject().find("errorMessage") == nullptr, c.valid) << checked.body();
    }
    EXPECT_EQ(agents.changes.load(), 0);
}

TEST_F(ValidationRoutes, DefinitionsAreCheckedWithoutBeingStored)
{
    const httptest::RawReply empty = send("PUT", "/FRONTEND/EXCLUSION/VALIDATE", "");
    ASSERT_EQ(empty.status(), 200);
    EXPECT_EQ(empty.body(), R"({"message": "Can't check the rule. Empty request received."})");
    const httptest::RawReply broken =
        send("PUT", "/FRONTEND/EXCLUSION/VALIDATE", R"({"advancedDefinition": "<definition><process>"})");
    ASSERT_EQ(broken.status(), 200);
    EXPECT_EQ(broken.body(), R"({"valid": false,"message": "The rule definition is invalid."})");
    const httptest::RawReply search = send("PUT", "/FRONTEND/SEARCH/VALIDATE", R"({"complex": "<definition>"})");
    ASSERT_EQ(search.status(), 200);
    EXPECT_NE(search.body().find(R"("valid": false)"), std::string::npos) << search.body();
    EXPECT_EQ(send("PUT", "/FRONTEND/SEARCH/VALIDATE", R"({"other": 1})").status(), 400);
    EXPECT_EQ(agents.changes.load(), 0);
}

}  // namespace rulesvalidationroutestest
