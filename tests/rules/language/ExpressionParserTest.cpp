/*
 * Checks which condition ids rules::ExpressionParser produces for an XML expression, and which
 * message and position it reports on failure. The fixture fills a FakeSite with three providers;
 * parse() loads the text into a Fragment, hands its root and the site to the parser and copies id,
 * message and offset into a Parsed. Conditions collect in site.table for the length of one test,
 * so ids from several parses can be compared, and equal ids mean equal conditions. The last two
 * tests do without the fixture and call the helpers for operation type names and enclosing
 * elements directly.
 */
#include "rules/language/ExpressionParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/LogicalNot.h"
#include "rules/conditions/LogicalOr.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/conditions/True.h"
#include "rules/model/RuleActions.h"
#include "tests/rules/language/LanguageFakes.h"

namespace
{

using languagetest::FakeProperty;
using languagetest::FakeProvider;
using languagetest::FakeSite;
using languagetest::Fragment;
using rules::ConditionId;
using rules::EComparisonOperator;
using rules::EOperationType;

// Both risk score bits together. RiskScore carries this mask as its conflicting actions, so either
// bit among a rule's actions is enough to refuse a condition on it.
constexpr std::uint32_t kRiskScoreActions = rules::actions::increaseRiskScore | rules::actions::increaseParentRiskScore;

struct Parsed
{
    bool ok = false;
    ConditionId id = rules::kNoConditionId;
    std::string error;
    std::int64_t offset = 0;
};

class ExpressionParserTest : public ::testing::Test
{
protected:
    // FileName is the one property here whose type depends on the platform, and RiskScore the one
    // that clashes with rule actions. PnPDeviceInfo and FileDrop limit the operation types their
    // conditions may appear under; ProcessInfo passes no such list and is used under process and
    // operation alike.
    ExpressionParserTest()
    {
        site.addProvider(std::make_unique<FakeProvider>(
            u"ProcessInfo", std::vector<FakeProperty>{
                                {u"FileName", rules::PT_String, 0, rules::PT_CaseSensitiveString},
                                {u"CommandLine", rules::PT_String},
                                {u"RiskScore", rules::PT_Integer, kRiskScoreActions},
                            }));
        site.addProvider(std::make_unique<FakeProvider>(
            u"PnPDeviceInfo", std::vector<FakeProperty>{{u"DeviceName", rules::PT_String}},
            std::vector<EOperationType>{EOperationType::PnPDeviceConnected, EOperationType::PnPDeviceDisconnected}));
        site.addProvider(std::make_unique<FakeProvider>(u"FileDrop",
                                                        std::vector<FakeProperty>{{u"Size", rules::PT_Integer}},
                                                        std::vector<EOperationType>{EOperationType::ModuleDrop}));
    }

    // Parses the fragment's first element as the expression element.
    Parsed parse(const std::string& text, std::int32_t platform = 0, std::uint32_t actions = 0)
    {
        // Must stay alive through the parse, since root() is a handle into its document. The
        // checks in this method are EXPECT because a fatal ASSERT can't be used in a function that
        // returns a value.
        Fragment fragment(text);
        EXPECT_TRUE(fragment.ok) << text;
        Parsed parsed;
        utils::ErrorInfo error;
        parsed.ok = rules::ExpressionParser::parse(site, fragment.root(), error, platform, actions, parsed.id);
        parsed.error = error.messages.render();
        parsed.offset = error.offset;
        // Expression errors come as a message with a zero code. The next check works both ways: it
        // catches a failure without a message as well as a success with one.
        EXPECT_EQ(error.code, 0u);
        EXPECT_EQ(parsed.ok, parsed.error.empty()) << text;
        return parsed;
    }

    ConditionId parseOk(const std::string& text, std::int32_t platform = 0)
    {
        const Parsed parsed = parse(text, platform);
        EXPECT_TRUE(parsed.ok) << text << ": " << parsed.error;
        return parsed.id;
    }

    // Adds a fresh True and lets the site's interning answer with the id of an equal one already
    // in the table, so the result can be compared with an operand the parser created.
    ConditionId trueId() { return site.addCondition(std::make_unique<rules::True>()); }

    FakeSite site;
};

// The building blocks of the operator tests. Their values differ, so they get different ids; fileB
// also spells component and property in lower case, which covers the lookup in any case.
const std::string fileA = "<condition component='ProcessInfo' property='FileName' condition='is' value='a'/>";
const std::string fileB = "<condition component='processinfo' property='filename' condition='is' value='b'/>";

TEST_F(ExpressionParserTest, EmptyExpressionsAreTrue)
{
    const ConditionId empty = parseOk("<process/>");
    EXPECT_NE(site.conditionAs<rules::True>(empty), nullptr);
    EXPECT_EQ(parseOk("<process><!-- nothing yet --></process>"), empty);
    EXPECT_EQ(parseOk("<ancestor distance='2'></ancestor>"), empty);
}

// a is registered before b, and the expected operand lists put it first even where the XML has b
// first. Duplicates are kept, so an OR of fileA twice holds {a, a}.
TEST_F(ExpressionParserTest, LogicalOperators)
{
    const ConditionId a = parseOk("<process>" + fileA + "</process>");
    const ConditionId b = parseOk("<process>" + fileB + "</process>");
    ASSERT_NE(a, b);

    const ConditionId andAB =
        parseOk("<process><operator type='AND'>" + fileA + "<!-- c -->" + fileB + "</operator></process>");
    ASSERT_NE(site.conditionAs<rules::LogicalAnd>(andAB), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalAnd>(andAB)->operands(), (std::vector<ConditionId>{a, b}));
    // Operand order does not matter.
    EXPECT_EQ(parseOk("<parentprocess><operator type='and'>" + fileB + fileA + "</operator></parentprocess>"), andAB);

    const ConditionId orAA = parseOk("<process><Operator type='Or'>" + fileA + fileA + "</Operator></process>");
    ASSERT_NE(site.conditionAs<rules::LogicalOr>(orAA), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalOr>(orAA)->operands(), (std::vector<ConditionId>{a, a}));

    const ConditionId notA = parseOk("<process><operator type='not'>" + fileA + "</operator></process>");
    ASSERT_NE(site.conditionAs<rules::LogicalNot>(notA), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalNot>(notA)->operand(), a);

    // An empty NOT negates True and an empty AND gets True as its single operand, whereas two
    // operands in a NOT are an error.
    const ConditionId notTrue = parseOk("<process><operator type='not'/></process>");
    ASSERT_NE(site.conditionAs<rules::LogicalNot>(notTrue), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalNot>(notTrue)->operand(), trueId());

    const ConditionId andTrue = parseOk("<process><operator type='and'></operator></process>");
    ASSERT_NE(site.conditionAs<rules::LogicalAnd>(andTrue), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalAnd>(andTrue)->operands(), std::vector<ConditionId>{trueId()});

    // Nesting: an OR inside an AND inside the operation.
    const ConditionId nested = parseOk("<operation type='WriteFile'><operator type='and'>" + fileA +
                                       "<operator type='or'>" + fileB + fileA + "</operator></operator></operation>");
    // The inner OR is written as b, a and still expected as {a, b}. The size check below has to be
    // fatal, or the index accesses after it could read past the end.
    const auto* outer = site.conditionAs<rules::LogicalAnd>(nested);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->operands().size(), 2u);
    EXPECT_EQ(outer->operands()[0], a);
    ASSERT_NE(site.conditionAs<rules::LogicalOr>(outer->operands()[1]), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalOr>(outer->operands()[1])->operands(), (std::vector<ConditionId>{a, b}));
}

// Offsets are those of the named element's name, in UTF-16 units of the text.
TEST_F(ExpressionParserTest, ErrorsAndTheirPositions)
{
    struct Case
    {
        std::string text;
        std::string error;
        // Counted from zero. The start tags of process and operator type='or' take 9 + 20
        // characters, so the name of the condition behind them is at 30. In the last case the
        // emoji counts 2 and the letter after it 1, giving 9 + 5 + 2 + 1 + 4 + 1 = 22; UTF-8 bytes
        // would give 25.
        std::int64_t offset;
    };
    // A child that can't be part of an expression is named in the message, but the position is
    // that of the element around it: a value element right under process gives 1, one inside the
    // operator gives 10. Plain text has no element name, hence the empty quotes. An empty type
    // attribute counts as a missing one.
    const Case cases[] = {
        {"<process>" + fileA + fileB + "</process>",
         "Too many conditions. Please use a logical operator or a single condition", 1},
        {"<process><operator type='xor'>" + fileA + "</operator></process>", "\"xor\" is not a valid logical operator",
         10},
        {"<process><operator type='NOT'>" + fileA + fileB + "</operator></process>",
         "Multiple conditions in the \"not\" operator", 10},
        {"<process><operator>" + fileA + "</operator></process>", "\"type\" - a required attribute is missing", 10},
        {"<process><operator type=''/></process>", "\"type\" - a required attribute is missing", 10},
        {"<process><value/></process>", "\"value\" is not recognized. It can't be used as part of the expression", 1},
        {"<process><operator type='or'>" + fileA + "<Value/></operator></process>",
         "\"Value\" is not recognized. It can't be used as part of the expression", 10},
        {"<process>text</process>", "\"\" is not recognized. It can't be used as part of the expression", 1},
        {"<process><condition property='FileName' condition='is' value='a'/></process>",
         "\"component\" - a required attribute is missing", 10},
        {"<process><condition component='ProcessInfo' condition='is' value='a'/></process>",
         "\"property\" - a required attribute is missing", 10},
        {"<process><condition component='ProcessInfo' property='FileName' value='a'/></process>",
         "\"condition\" - a required attribute is missing", 10},
        {"<process><condition component='Nope' property='FileName' condition='is' value='a'/></process>",
         "\"Nope\" is not a recognized component", 10},
        {"<process><condition component='processINFO' property='Nope' condition='is' value='a'/></process>",
         "\"processINFO\" doesn't have the property \"Nope\"", 10},
        {"<process><condition component='ProcessInfo' property='FileName' condition='equals' value='a'/></process>",
         "\"equals\" condition is not supported for the case insensitive string properties", 10},
        // The first error in document order is the one reported.
        {"<process><operator type='or'><condition component='X' property='p' condition='is' "
         "value='1'/><bad/></operator></process>",
         "\"X\" is not a recognized component", 30},
        // A surrogate pair before the element counts two units.
        {"<process><!-- \xF0\x9F\x98\x80\xC3\xA9 --><operator type='xor'/></process>",
         "\"xor\" is not a valid logical operator", 22},
    };
    for (const auto& c : cases)
    {
        const Parsed parsed = parse(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
        EXPECT_EQ(parsed.offset, c.offset) << c.text;
    }
}

// IsNot becomes a NOT around the very condition that "is" produces. The values A and a meet
// because FileName is a case insensitive string on platform 0 and its value is lower-cased.
TEST_F(ExpressionParserTest, KeywordsAreLowerCasedAndNegationsShareTheComparison)
{
    const ConditionId is = parseOk("<process>" + fileA + "</process>");
    const ConditionId isNot = parseOk(
        "<process><condition component='ProcessInfo' property='FileName' condition='IsNot' value='A'/></process>");
    ASSERT_NE(site.conditionAs<rules::LogicalNot>(isNot), nullptr);
    EXPECT_EQ(site.conditionAs<rules::LogicalNot>(isNot)->operand(), is);
}

// The platform selects the property type: for 0 the value ABC is lower-cased to abc, for 2 it is
// kept. Type and operator are template arguments of the comparator, so a wrong choice shows as a
// null cast.
TEST_F(ExpressionParserTest, PropertyTypeFollowsTheTargetPlatform)
{
    const std::string upper =
        "<process><condition component='ProcessInfo' property='FileName' condition='is' value='ABC'/></process>";
    const auto* windows =
        site.conditionAs<rules::PropertyComparator<rules::PT_String, EComparisonOperator::Is>>(parseOk(upper, 0));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows->value(), u"abc");
    const auto* linux =
        site.conditionAs<rules::PropertyComparator<rules::PT_CaseSensitiveString, EComparisonOperator::Is>>(
            parseOk(upper, 2));
    ASSERT_NE(linux, nullptr);
    EXPECT_EQ(linux->value(), u"ABC");
}

// A property is refused when its conflicting mask overlaps the rule's actions. With both risk
// score bits set the message names IncreaseRiskScore. The property is quoted as the rule spells
// it, riskscore, not as the provider does.
TEST_F(ExpressionParserTest, PropertiesThatConflictWithTheRuleActions)
{
    const std::string risk =
        "<process><condition component='ProcessInfo' property='riskscore' condition='greater' value='50'/></process>";
    EXPECT_TRUE(parse(risk, 0, rules::actions::triggerDetection).ok);
    const Parsed both = parse(risk, 0, rules::actions::triggerDetection | kRiskScoreActions);
    EXPECT_EQ(both.error,
              "The property \"riskscore\" and the action \"IncreaseRiskScore\" can't be defined in the same rule");
    EXPECT_EQ(both.offset, 10);
    const Parsed parent = parse(risk, 0, rules::actions::increaseParentRiskScore);
    EXPECT_EQ(
        parent.error,
        "The property \"riskscore\" and the action \"IncreaseParentRiskScore\" can't be defined in the same rule");
}

// A provider with a list of operation types accepts its conditions just inside an operation of a
// listed type. Operators in between are looked through, type names match in any case, and PEDrop
// is accepted where ModuleDrop is listed. A refusal is placed at the condition: the start tag with
// FileWrite has 28 characters, so the name behind it is at 29. A missing type is placed at the
// operation, at 1.
TEST_F(ExpressionParserTest, ComponentsRestrictedToOperationTypes)
{
    const std::string device =
        "<condition component='PnPDeviceInfo' property='DeviceName' condition='contains' value='usb'/>";
    const std::string drop = "<condition component='FileDrop' property='Size' condition='greater' value='10'/>";
    struct Case
    {
        std::string text;
        std::string error;  // empty: accepted
        std::int64_t offset = 0;
    };
    const Case cases[] = {
        {"<operation type='PnPDeviceConnected'>" + device + "</operation>", ""},
        {"<operation type='pnpdevicedisconnected'><operator type='or'><operator type='not'>" + device +
             "</operator></operator></operation>",
         ""},
        {"<operation type='PEDrop'>" + drop + "</operation>", ""},
        {"<operation type='pedrop'>" + drop + "</operation>", ""},
        {"<operation type='ModuleDrop'>" + drop + "</operation>", ""},
        {"<process>" + device + "</process>",
         "Condition with the component \"PnPDeviceInfo\" has to be inside <operation>", 10},
        {"<process><operator type='and'>" + device + "</operator></process>",
         "Condition with the component \"PnPDeviceInfo\" has to be inside <operation>", 31},
        {"<operation type='FileWrite'>" + drop + "</operation>",
         "\"FileWrite\" is not a valid operation type for a condition with the component \"FileDrop\" (valid are: "
         "\"'ModuleDrop'\")",
         29},
        {"<operation type='WriteFile'>" + device + "</operation>",
         "\"WriteFile\" is not a valid operation type for a condition with the component \"PnPDeviceInfo\" (valid are: "
         "\"'PnPDeviceConnected', 'PnPDeviceDisconnected'\")",
         29},
        {"<operation>" + device + "</operation>", "\"type\" - a required attribute is missing", 1},
    };
    for (const auto& c : cases)
    {
        const Parsed parsed = parse(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        if (!c.error.empty())
        {
            EXPECT_EQ(parsed.offset, c.offset) << c.text;
        }
    }
}

TEST_F(ExpressionParserTest, EqualExpressionsInTwoRulesShareIds)
{
    const std::string expression = "<process><operator type='or'>" + fileA +
                                   "<condition component='ProcessInfo' property='CommandLine' condition='notin'>"
                                   "<item value='-a'/><item value='-b'/></condition></operator></process>";
    const ConditionId first = parseOk(expression);
    // Taken after the first parse, so a condition that the second parse adds anew shows as growth,
    // even an inner one that leaves the outer id unchanged.
    const std::size_t size = site.table.size();
    EXPECT_EQ(parseOk(expression), first);
    EXPECT_EQ(site.table.size(), size);
}

// Gives one name per listed type, in the order of the list. A value without a name, as 46 is here,
// keeps its place as Unknown instead of being dropped.
TEST(OperationTypeNames, AllowedTypesInTheProvidersOrder)
{
    const FakeProvider provider(u"Comp", {}, {EOperationType::CreateProcess, EOperationType::LoadDLL});
    EXPECT_EQ(rules::allowedOperationTypeNames(provider), (std::vector<std::string>{"CreateProcess", "LoadDLL"}));
    const FakeProvider unknown(u"Comp", {}, {static_cast<EOperationType>(46), EOperationType::WriteFile});
    EXPECT_EQ(rules::allowedOperationTypeNames(unknown), (std::vector<std::string>{"Unknown", "WriteFile"}));
}

// Operators are recognized in any case, so the search passes OPERATOR and operator and stops at
// operation. Above the root there is just the document and no element, so the search from there
// fails.
TEST(FindNonOperatorAncestor, SkipsEnclosingOperators)
{
    Fragment fragment("<operation><operator><OPERATOR><condition/></OPERATOR></operator></operation>");
    const pugi::xml_node condition = fragment.root().first_child().first_child().first_child();
    pugi::xml_node ancestor;
    ASSERT_TRUE(rulez::findNonOperatorAncestor(condition, ancestor));
    EXPECT_STREQ(ancestor.name(), "operation");
    EXPECT_FALSE(rulez::findNonOperatorAncestor(fragment.root(), ancestor));
}

}  // namespace
