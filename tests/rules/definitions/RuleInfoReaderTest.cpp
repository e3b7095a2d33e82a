#include "rules/definitions/RuleInfoReader.h"
#include "rules/definitions/RuleActionsReader.h"
#include "rules/definitions/RuleParametersReader.h"
#include "rules/language/ExpressionParser.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <string>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"

namespace
{

struct ReadRule
{
    rules::RuleMetadata record;
    utils::ErrorInfoList errors;
    bool ok = false;

    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& error : errors)
            texts.push_back(error.messages.render());
        return texts;
    }
};

ReadRule read(const std::string& text, bool refuseOldSyntax = false,
              std::optional<rules::RuleActionTypes> actionsOverride = std::nullopt,
              std::optional<rules::EdrActionsConfig> actionsConfig = std::nullopt)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    ReadRule result;
    result.ok = rules::loadRuleInfo(result.record, document.first_child(), result.errors, refuseOldSyntax,
                                    actionsOverride, actionsConfig);
    EXPECT_EQ(result.ok, result.errors.empty());
    return result;
}

std::string rule(const std::string& description, const std::string& rest = "")
{
    return "<rule><description>" + description + "</description>" + rest + "</rule>";
}

const std::string minimal = "<name>N</name><category>C</category>";

using Messages = std::vector<std::string>;

TEST(LoadRuleInfo, MetadataErrors)
{
    const std::string c256(256, 'c');
    struct Case
    {
        std::string text;
        Messages expected;
    };
    const Case cases[] = {
        {"<rule><definition/></rule>", {"Missing tag: description", "Tag name can't be empty"}},
        {rule("<name>N</name>"), {"Missing tag: category"}},
        {rule("<name>N</name><category>  </category>"), {"Tag category can't be empty"}},
        {rule("<name>N</name><category>" + c256 + "</category>"),
         {"The maximum allowed length for the category tag is 255 characters"}},
        {rule("<name>N</name><category>" + c256.substr(1) + "</category>"), {}},
        {rule("<name> \n </name><category>C</category>"), {"Tag name can't be empty"}},
        {rule("<category>C</category>"), {"Tag name can't be empty"}},
        {rule(minimal + "<severity>0</severity>"),
         {"0 is not the correct severity. Use either a number (1-100) or one of the following categories: Information, "
          "Warning, "
          "Threat. Using default severity (Warning)"}},
        {rule(minimal + "<severity>101</severity>"),
         {"101 is not the correct severity. Use either a number (1-100) or one of the following categories: "
          "Information, Warning, "
          "Threat. Using default severity (Warning)"}},
        {rule(minimal + "<severity>High</severity>"),
         {"High is not the correct severity. Use either a number (1-100) or one of the following categories: "
          "Information, Warning, "
          "Threat. Using default severity (Warning)"}},
        {rule(minimal + "<os></os>"), {"Unknown target OS: "}},
        {rule(minimal + "<os>Solaris</os>"), {"Unknown target OS: Solaris"}},
        {rule(minimal + "<guid>not-a-guid</guid>"),
         {"Invalid guid syntax. Correct format: xxxXxxxX-xxxX-xxxX-xxxXxxxXxxxX. Case-insensitive. White spaces are "
          "ignored. Hyphens "
          "are required"}},
        {rule(minimal + "<guid>0123456789abcdef0123456789abcdef</guid>"),
         {"Invalid guid syntax. Correct format: xxxXxxxX-xxxX-xxxX-xxxXxxxXxxxX. Case-insensitive. White spaces are "
          "ignored. Hyphens "
          "are required"}},
        {rule(minimal, "<MALICIOUSTARGET NAME='parent'/>"), {"\"name\" - a required attribute is missing"}},
        {rule(minimal, "<maliciousTarget name='foo'/>"), {"Unknown malicious target: foo"}},
        {rule(minimal, "<definition><message>" + std::string(1025, 'm') + "</message></definition>"),
         {"The maximum length of \"message\" is 1024 characters"}},
        {rule(minimal, "<definition><name>x</name><severity>1</severity></definition>"),
         {"Invalid markup: <name> in <definition>", "Invalid markup: <severity> in <definition>"}},
        {rule("<category>C</category>", "<body><name>" + std::string(300, 'n') + "</name></body>"),
         {"The maximum allowed length for the name tag is 256 characters"}},
        {rule("<category>C</category>", "<body><name>N</name></body><definition/>"),
         {"Tags body and definition are not available together"}},
        {"<rule><rule-refs><rule-ref>zzz</rule-ref><rule-ref>00000000-0000-0000-0000-000000000000</rule-ref></"
         "rule-refs>"
         "<description>" +
             minimal + "</description></rule>",
         {"Invalid rule reference: \"zzz\"", "Invalid rule reference: \"00000000-0000-0000-0000-000000000000\""}},
        {rule(minimal, "<actions><action>KillProcess</action><action name='Nope'/></actions>"),
         {"Nope - unknown action name"}},
        {rule(minimal, "<actions><action name='KillProcess'>KillProcess</action></actions>"),
         {"Action tag is using both old (innerText - obsolete) and new (name=\"...\") formats at the same time"}},
        {rule(minimal, "<actions><action/></actions>"), {"\"name\" - a required attribute is missing"}},
        {rule(minimal, "<actions><action name='IncreaseRiskScore' value='0'/></actions>"),
         {"\"0\" is not a valid value for the property value"}},
        {rule(minimal, "<actions><action name='IncreaseRiskScore'/></actions>"),
         {"\"value\" - a required attribute is missing"}},
        {rule(minimal, "<actions><action name='ReportIncident' aggregateOn='Weekly'/></actions>"),
         {"Invalid argument: Weekly"}},
        {rule(minimal,
              "<actions><action name='ReportIncident' aggregateOn='Time' aggregationParameter='500ms'/></actions>"),
         {"Invalid duration parameter value - the highest supported resolution is 1s: 500ms"}},
        {rule(minimal, "<definition><threshold count='2' interval='1m'/></definition>"),
         {"Rule can contain only action: \"ReportIncident\""}},
        {rule(minimal, "<actions><action name='ReportIncident'/></actions><definition><threshold count='2' "
                       "interval='5'/></definition>"),
         {"Invalid duration parameter value: 5"}},
        {rule(minimal,
              "<actions><action name='ReportIncident'/></actions>"
              "<definition><threshold count='2' interval='5m'><cardinality><property name='Username' value='2'/>"
              "</cardinality></threshold></definition>"),
         {"Invalid argument: Username"}},
        {rule(minimal, "<actions><action name='ReportIncident'/></actions>"
                       "<definition><sequence count='0' maxSpan='5m'/></definition>"),
         {"\"0\" is not a valid value for the property count"}},
        {rule(minimal, "<actions><action name='ReportIncident'/></actions>"
                       "<definition><sequence count='2' maxSpan='5m'><aggregateOn><property "
                       "name='process'/></aggregateOn></sequence>"
                       "</definition>"),
         {"Invalid argument: process"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text).messages(), c.expected) << c.text;
}

TEST(LoadRuleInfo, ErrorPositionsPointAtTheOffendingElement)
{
    struct Case
    {
        std::string text;
        std::string element;  // whose '<' the offset points behind; empty for no position
    };
    const Case cases[] = {
        {rule(minimal + "<severity>0</severity>"), "<severity"},
        {rule(minimal + "<guid>x</guid>"), "<guid"},
        {rule(minimal + "<os>x</os>"), "<os"},
        {rule("<name>N</name><category/>"), "<category"},
        {rule(minimal, "<maliciousProcess process='x'/>"), "<maliciousProcess"},
        {rule(minimal, "<maliciousProcess/>"), "<maliciousProcess"},
        {rule(minimal, "<definition><message>" + std::string(1025, 'm') + "</message></definition>"), "<message"},
        {rule(minimal, "<actions><action name='Nope'/></actions>"), "<rule"},
        {rule(minimal, "<actions><action name='IncreaseRiskScore' value='0'/></actions>"), "<action "},
        {rule(minimal, "<actions><action name='ReportIncident'/></actions><definition><threshold count='x' "
                       "interval='1m'/></definition>"),
         "<threshold"},
        {rule(minimal, "<definition><threshold count='2' interval='1m'/></definition>"), ""},
        {"<rule><rule-refs><rule-ref>bad</rule-ref></rule-refs><description>" + minimal + "</description></rule>",
         "<rule-ref>"},
        {rule("<category>C</category>"), ""},
    };
    for (const auto& c : cases)
    {
        const ReadRule result = read(c.text);
        ASSERT_EQ(result.errors.size(), 1u) << c.text;
        const std::int64_t expected = c.element.empty() ? 0 : static_cast<std::int64_t>(c.text.find(c.element) + 1);
        EXPECT_EQ(result.errors.front().offset, expected) << c.text;
    }
}

TEST(LoadRuleInfo, ThresholdRuleFieldByField)
{
    const ReadRule result =
        read("<!-- leading comment --><rule>\n"
             "  <rule-refs><rule-ref>6F9619FF-8B86-D011-B42D-00C04FC964FF</rule-ref></rule-refs>\n"
             "  <description>\n"
             "    <name>Many\nfailed logons</name>\n"
             "    <category> Credential access </category>\n"
             "    <explanation>  Someone guesses passwords.  </explanation>\n"
             "    <guid> 0f8fad5b-d9cb-469f-a165-70867728950e </guid>\n"
             "    <mitreattackid>T1110, T1078,,T1003 </mitreattackid>\n"
             "    <severity> threat </severity>\n"
             "    <os>windows</os>\n"
             "  </description>\n"
             "  <maliciousProcess process='Parent'/>\n"
             "  <actions>\n"
             "    <action name='ReportIncident' aggregateOn='TimeAndComputers' aggregationParameter='10m'/>\n"
             "    <action> killprocess </action>\n"
             "    <action name='IncreaseRiskScore' value='15'/>\n"
             "  </actions>\n"
             "  <definition>\n"
             "    <message>  Logon storm </message>\n"
             "    <threshold count='20' interval='5m'>\n"
             "      <aggregateOn><property name='Computer'/><property name='Process'/></aggregateOn>\n"
             "      <cardinality><property name='username' value='5'/><property name='computerName' "
             "value='2'/></cardinality>\n"
             "    </threshold>\n"
             "  </definition>\n"
             "</rule>");
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front().messages.render());
    const rules::RuleMetadata& r = result.record;
    EXPECT_EQ(r.name, u"Many failed logons");
    EXPECT_EQ(r.category, u"Credential access");
    EXPECT_EQ(r.details, u"Someone guesses passwords.");
    EXPECT_EQ(utils::toUuidString(r.ruleGuid), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(r.list, (std::vector<std::u16string>{u"T1003", u"T1078", u"T1110"}));
    EXPECT_EQ(r.severity, 85);
    EXPECT_EQ(r.os, 0);
    EXPECT_FALSE(r.isSilent());
    EXPECT_EQ(r.maliciousTarget, 1);
    ASSERT_EQ(r.ruleRefs.size(), 1u);
    EXPECT_EQ(utils::toUuidString(r.ruleRefs.front()), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(r.actions, rules::actions::reportIncident | rules::actions::increaseRiskScore | 0x400u);
    using GroupBy = rules::RuleParameters::GroupBy;
    ASSERT_EQ(r.actionParameters.size(), 2u);
    EXPECT_EQ(r.actionParameters.at(rules::actions::reportIncident),
              rules::ActionParameter(GroupBy::TimeAndComputers{utils::Ticks(10 * utils::kTicksPerMinute)}));
    const auto& increase = r.actionParameters.at(rules::actions::increaseRiskScore);
    ASSERT_EQ(increase.index(), 3u);
    EXPECT_EQ(std::get<3>(increase), 15u);
    EXPECT_EQ(r.message, u"  Logon storm ");

    const auto* threshold = std::get_if<vqr::threshold::ThresholdRuleDefinition>(&r.parameters);
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(threshold->count, 20u);
    EXPECT_EQ(threshold->interval.count(), 5 * utils::kTicksPerMinute);
    EXPECT_EQ(threshold->aggregateOn, (vqr::AggregateOn{3, 1}));
    EXPECT_EQ(threshold->cardinality.values, (std::array<std::uint32_t, 9>{2, 1, 1, 1, 1, 1, 1, 5, 1}));
    EXPECT_EQ(threshold->cardinality.maximum, 5u);
}

TEST(LoadRuleInfo, SequenceRuleAndOldBodySyntax)
{
    const std::string text =
        "<rule><description><category>Lateral movement</category><severity>Warning</severity></description>"
        "<action>ReportIncident</action><action>KillProcess</action>"
        "<body><name>Old style</name><severity>90</severity></body>"
        "</rule>";
    const ReadRule accepted = read(text);
    ASSERT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.record.name, u"Old style");
    EXPECT_EQ(accepted.record.severity, 90);
    // Without "actions" only the first action under the rule counts.
    EXPECT_EQ(accepted.record.actions, rules::actions::reportIncident);
    EXPECT_TRUE(accepted.record.actionParameters.empty());

    EXPECT_EQ(read(text, true).messages(),
              Messages{"The old rule syntax is not allowed for new rules. The new name for the \"body\" tag is "
                       "\"definition\". The correct "
                       "parent for the tags \"name\" and \"severity\" is now \"description\""});

    const ReadRule sequence =
        read(rule(minimal, "<actions><action name='reportincident'/></actions>"
                           "<definition><threshold count='9' interval='1s'/>"
                           "<SEQUENCE count='3' maxSpan='1h'><aggregateOn><property name='ParentProcess'/>"
                           "</aggregateOn></SEQUENCE></definition>"));
    ASSERT_TRUE(sequence.ok);
    const auto* definition = std::get_if<vqr::sequence::SequenceRuleDefinition>(&sequence.record.parameters);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->count, 3u);
    EXPECT_EQ(definition->maxSpan.count(), 36'000'000'000);
    EXPECT_EQ(definition->aggregateOn, (vqr::AggregateOn{2}));
    EXPECT_EQ(definition->stepIndex, 0);
    EXPECT_EQ(definition->stepCount, 1);
}

TEST(LoadRuleInfo, NamesAndSeverities)
{
    // A name is cut after 256 UTF-16 units, never between the halves of a surrogate pair.
    const std::string emoji = "\xf0\x9f\x98\x80";
    std::string longName(255, 'a');
    longName += emoji + "tail";
    const ReadRule cut = read(rule("<name>" + longName + "</name><category>C</category>"));
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.name, std::u16string(255, u'a'));

    const ReadRule exact = read(rule("<name>" + std::string(300, 'n') + "</name><category>C</category>"));
    ASSERT_TRUE(exact.ok);
    EXPECT_EQ(exact.record.name.size(), 256u);

    struct Case
    {
        std::string severity;
        std::int32_t score;
    };
    const Case cases[] = {{"70", 70}, {"threat", 85}, {" INFORMATION ", 20}, {"Warning", 55}, {"1", 1}, {"100", 100},
                          {"0", 55},  {"", 55}};
    for (const auto& c : cases)
        EXPECT_EQ(read(rule(minimal + "<severity>" + c.severity + "</severity>")).record.severity, c.score)
            << c.severity;
    EXPECT_EQ(read(rule(minimal)).record.severity, 55);
}

TEST(LoadRuleInfo, ActionAdjustments)
{
    const std::string killAndReport = "<actions><action name='KillProcess'/><action name='ReportIncident'/></actions>";
    // A silent rule only detects and stores, and so cannot be a threshold rule.
    const ReadRule silent = read(rule(minimal + "<isSilent> TRUE </isSilent>",
                                      killAndReport + "<definition><threshold count='2' interval='1m'/></definition>"));
    EXPECT_TRUE(silent.record.isSilent());
    EXPECT_EQ(silent.record.actions, 0x1001u);
    EXPECT_EQ(silent.messages(), Messages{"Rule can contain only action: \"ReportIncident\""});

    const std::string three = "<actions><action name='TriggerDetection'/><action name='KillProcess'/>"
                              "<action name='IncreaseRiskScore' value='3'/></actions>";
    EXPECT_EQ(read(rule(minimal, three), false, 1u).record.actions, rules::actions::triggerDetection);
    // Another override replaces only the user-controlled responses.
    EXPECT_EQ(read(rule(minimal, three), false, rules::RuleActionTypes{0x800}).record.actions, 0x4000801u);
    EXPECT_EQ(read(rule(minimal, three), false, std::nullopt, rules::EdrActionsConfig{0x80, 0x400}).record.actions,
              0x4000081u);
    EXPECT_EQ(read(rule(minimal)).record.actions, rules::actions::triggerDetection);
    EXPECT_EQ(read(rule(minimal, "<isSilent>yes</isSilent>")).record.actions, rules::actions::triggerDetection);
}

TEST(LoadRuleInfo, MaliciousTargets)
{
    struct Case
    {
        std::string element;
        std::int32_t target;
    };
    const Case cases[] = {
        {"", 0},
        {"<maliciousProcess process='parent'/>", 1},
        {"<maliciousTarget name=' Module '/>", 2},
        {"<maliciousTarget name='none'/>", 3},
        {"<maliciousProcess process='parent'/><maliciousTarget name='current'/>", 0},
    };
    for (const auto& c : cases)
    {
        const ReadRule result = read(rule(minimal, c.element));
        EXPECT_TRUE(result.ok) << c.element;
        EXPECT_EQ(result.record.maliciousTarget, c.target) << c.element;
    }
}

TEST(LoadRuleMetadata, FoldsAllErrorsIntoOne)
{
    pugi::xml_document document;
    document.load_string("<rule><description><name>N</name><os>Plan9</os><severity>x</severity></description></rule>");
    rules::RuleMetadata record;
    utils::ErrorInfo error;
    EXPECT_FALSE(rules::loadRuleMetadata(record, document.first_child(), error));
    EXPECT_EQ(error.messages.render(), "Found 3 errors.\n"
                                       "  1. Missing tag: category.\t\n"
                                       "  2. x is not the correct severity. Use either a number (1-100) or one of the "
                                       "following categories: Information, Warning, "
                                       "Threat. Using default severity (Warning).\t\n"
                                       "  3. Unknown target OS: Plan9.\t\n");

    document.load_string("<rule><description><name>N</name><category>C</category></description></rule>");
    utils::ErrorInfo none;
    EXPECT_TRUE(rules::loadRuleMetadata(record, document.first_child(), none));
    EXPECT_TRUE(none.messages.empty());
}

TEST(SmallReaders, DescriptionTextsMitreIdsAndMaliciousProcess)
{
    pugi::xml_document document;
    document.load_string(
        "<rule><DESCRIPTION><explanation> e </explanation><maliciouscauses>m</maliciouscauses>"
        "<recommendedactions> r </recommendedactions><MitreAttackId>T2, T1</MitreAttackId></DESCRIPTION>"
        "<maliciousProcess process='PARENT'/></rule>");
    const pugi::xml_node rule = document.first_child();
    std::string explanation = "old", malicious, benign = "old", recommended;
    rulez::readDescriptionTexts(explanation, malicious, benign, &recommended, rule);
    EXPECT_EQ(explanation, "e");
    EXPECT_EQ(malicious, "m");
    EXPECT_EQ(benign, "");
    EXPECT_EQ(recommended, "r");
    EXPECT_EQ(rulez::readMitreAttackIds(rule), (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(rulez::getMaliciousProcess(rule), u"parent");

    pugi::xml_document bare;
    bare.load_string("<rule/>");
    EXPECT_EQ(rulez::getMaliciousProcess(bare.first_child()), u"current");
    EXPECT_TRUE(rulez::readMitreAttackIds(bare.first_child()).empty());
    rulez::readDescriptionTexts(explanation, malicious, benign, nullptr, bare.first_child());
    EXPECT_EQ(explanation, "e");

    int failures = 0;
    EXPECT_EQ(
        utils::toUuidString(rulez::parseGuidText(u" 0F8FAD5B-D9CB-469F-A165-70867728950E\t", [&] { ++failures; })),
        "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_TRUE(rulez::parseGuidText(u"{0F8FAD5B-D9CB-469F-A165-70867728950E}", [&] { ++failures; }).is_nil());
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(rulez::parseGuidOrNil(u"").is_nil());
}

TEST(OperationTypes, ReadInFirstSeenOrderWithProcessTypes)
{
    pugi::xml_document document;
    document.load_string("<rule><Definition><operations><operation type='pedrop'/><operation type='ModuleDrop'/>"
                         "<operation type='WriteFile'/><operation type='Teleport'/></operations></Definition></rule>");
    const auto types = rulez::readOperationTypes(document);
    EXPECT_EQ(types, (std::vector<std::uint8_t>{12, 0, 11, 47, 48}));
    EXPECT_EQ(rules::operationTypesToOpcodes(types), (std::vector<std::uint8_t>{1, 2, 4, 6, 25, 50, 201, 203}));
    EXPECT_EQ(rules::operationTypesToOpcodes({13, 45, 46, 44}), (std::vector<std::uint8_t>{51, 52, 53, 90, 91}));

    pugi::xml_document without;
    without.load_string("<rule><definition><process/></definition></rule>");
    EXPECT_TRUE(rulez::readOperationTypes(without).empty());
    EXPECT_TRUE(rules::operationTypesToOpcodes({}).empty());
}

TEST(LogicalOperators, OperatorAttributeAndEnclosingScopes)
{
    pugi::xml_document document;
    document.load_string(
        "<rule><definition><operations operator='AND'/><operations operator='xor'/><operations/>"
        "<process><Operator type='or'><operator type='not'><condition/></operator></Operator></process>"
        "</definition></rule>");
    const pugi::xml_node definition = document.first_child().first_child();
    bool isOr = true;
    utils::ErrorInfo error;
    EXPECT_TRUE(rulez::readLogicalOperator(isOr, definition.first_child(), error));
    EXPECT_FALSE(isOr);
    isOr = true;
    EXPECT_FALSE(rulez::readLogicalOperator(isOr, definition.first_child().next_sibling(), error));
    EXPECT_EQ(error.messages.render(), "\"xor\" is not a valid logical operator");
    EXPECT_TRUE(rulez::readLogicalOperator(isOr, definition.first_child().next_sibling().next_sibling(), error));
    EXPECT_TRUE(isOr);

    const pugi::xml_node condition = definition.child("process").first_child().first_child().first_child();
    ASSERT_STREQ(condition.name(), "condition");
    pugi::xml_node ancestor;
    EXPECT_TRUE(rulez::findNonOperatorAncestor(condition, ancestor));
    EXPECT_STREQ(ancestor.name(), "process");
    EXPECT_FALSE(rulez::findNonOperatorAncestor(document, ancestor));

    EXPECT_TRUE(rulez::hasAndOperations("<rule><definition><operations operator=' and'/></definition></rule>") ==
                false);
    EXPECT_TRUE(rulez::hasAndOperations("<Rule><DEFINITION><Operations operator='And'/></DEFINITION></Rule>"));
    EXPECT_FALSE(rulez::hasAndOperations("<rule><definition><operations/></definition></rule>"));
    EXPECT_FALSE(rulez::hasAndOperations("<rule><definition>"));
}

}  // namespace
