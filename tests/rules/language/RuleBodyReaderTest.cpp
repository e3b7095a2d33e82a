/*
 * Checks how rulez::readRuleBody reads a rule element: its description, its actions and the
 * outline of its definition, plus the values gathered when the rule belongs to an exclusion.
 * readRule() loads the text, passes the rule node in a RuleBody and turns a thrown ParsingError
 * into a message and an offset, so the table tests can compare plain values. Passing a summary
 * switches the gathering on, and its toConditionPart() then delivers the values as lists per
 * process level. parseSeverity is also called directly.
 */
#include "rules/language/RuleBodyReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "rules/definitions/ParsingError.h"

namespace
{

// What a test may look at once the document is gone. When error is set, the reader stopped midway,
// so body and summary may be incomplete.
struct ReadResult
{
    rulez::RuleBody body;
    rulez::ExclusionSummary summary;
    std::optional<std::string> error;  // English text of the thrown message
    std::int64_t errorOffset = 0;
};

// Reads a rule text; with withSummary the body is read as the rule of an exclusion.
ReadResult readRule(const std::string& text, bool withSummary = false)
{
    ReadResult result;
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    // The reader takes its input from this node, so it has to be set before the call. Comments are
    // kept in the document for the reader to skip.
    result.body.rule = document.first_child();
    try
    {
        rulez::readRuleBody(result.body, withSummary ? &result.summary : nullptr);
    }
    catch (const utils::xml::ParsingError& e)
    {
        result.error = e.localizedMessage().render();
        result.errorOffset = e.offset;
    }
    // The nodes die with the document; the tests look at values only.
    result.body.rule = {};
    result.body.definition = {};
    result.body.description.element = {};
    return result;
}

// The description carries a name because one without it is an error of its own, which would hide
// the result under test.
std::string rule(const std::string& inside)
{
    return "<rule><description><name>N</name></description>" + inside + "</rule>";
}

// Mask with the single bit n set, for n from 0 to 15: bit(7) | bit(1) is 128 + 2 = 130.
constexpr std::uint16_t bit(int n)
{
    return static_cast<std::uint16_t>(1u << n);
}

// Names inside one actions element add up, while a separate action element sets the mask anew:
// DropEvent followed by MarkAsCompromised leaves bit(9) without bit(7). KillProcess sets no bit;
// as the sole entry of actions it counts as no action at all, but on its own it is accepted with
// an empty mask. An unknown element is an error inside actions and ignored right under rule.
TEST(RuleBodyReader, Actions)
{
    struct Case
    {
        std::string actions;
        std::uint16_t expected;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"<actions><action>DropEvent</action><!-- c --><action name='MarkAsScript'/></actions>", bit(7) | bit(1), {}},
        {"<Actions><ACTION name=' isolateFromNetwork '/></Actions>", bit(8), {}},
        {"<actions/>", 0, "<actions> tag doesn't contain any <action> tag"},
        {"<actions><action name='KillProcess'/></actions>", 0, "<actions> tag doesn't contain any <action> tag"},
        {"<actions><action name='DropEvent'/><item/></actions>", 0, "Tag <actions> contains an unknown tag <item>"},
        {"<action name='KillProcess'/>", 0, {}},
        {"<action name='DropEvent'/><action name='MarkAsCompromised'/>", bit(9), {}},
        {"<action name='HideCommandLine'>HideCommandLine</action>", 0,
         "<action> tag specifies the name twice (via the attribute \"name\" and inner text)"},
        {"<action/>", 0, "<action> tag doesn't specify the name (either by the attribute \"name\" or inner text)"},
        {"<action><x/></action>", 0, "<action> tag can't have other tags inside"},
        {"<action Name='TriggerDetection'/>", bit(0), {}},
        {"<other/>", 0, {}},
    };
    for (const auto& c : cases)
    {
        const ReadResult result = readRule(rule(c.actions));
        EXPECT_EQ(result.error, c.error) << c.actions;
        if (!c.error)
        {
            EXPECT_EQ(result.body.actions, c.expected) << c.actions;
        }
    }
}

// Category names match in any case, and numbers must lie in 1 to 100. Spaces around the text are
// dropped, but not those inside: " 42 " gives 42 and "4 2" fails. 99999999999 does not fit in 32
// bits and has to be refused, not wrapped into the range.
TEST(RuleBodyReader, SeverityScores)
{
    struct Case
    {
        std::string text;
        std::optional<std::int32_t> score;  // nothing: message 236 with the text as written
    };
    const Case cases[] = {
        {" Threat ", 85}, {"information", 20}, {"WARNING", 55}, {"100", 100}, {"1", 1},    {" 42 ", 42},
        {"0", {}},        {"101", {}},         {"", {}},        {"high", {}}, {"4 2", {}}, {"99999999999", {}},
    };
    for (const auto& c : cases)
    {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(("<severity>" + c.text + "</severity>").c_str()));
        if (c.score)
        {
            EXPECT_EQ(rulez::parseSeverity(document.first_child()), *c.score) << c.text;
            continue;
        }
        try
        {
            rulez::parseSeverity(document.first_child());
            // Reached when nothing was thrown; without it a wrongly accepted value would pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        }
        catch (const utils::xml::ParsingError& e)
        {
            EXPECT_EQ(
                e.localizedMessage().render(),
                c.text +
                    " is not the correct severity. Use either a number (1-100) or one of the following categories: "
                    "Information, Warning, Threat. Using default severity (Warning)");
        }
    }
}

// The mitreIds text is split at commas, trimmed and sorted, with duplicates kept: "T1059,
// T1003,T1059" becomes T1003, T1059, T1059. The os name linux gives platform 2.
TEST(RuleBodyReader, DescriptionFields)
{
    const ReadResult result = readRule(
        "<rule><description><!-- c --><Name>Rule one</Name><category>Cat</category><explanation>Why</explanation>"
        "<benignCauses>B</benignCauses><maliciousCauses>M</maliciousCauses><recommendedActions>R</recommendedActions>"
        "<os>linux</os><severity>Threat</severity><mitreIds>T1059, T1003,T1059</mitreIds></description></rule>");
    // The streamed *result.error is evaluated just when the check fails, and then the optional is
    // set.
    ASSERT_FALSE(result.error) << *result.error;
    const auto& d = result.body.description;
    EXPECT_EQ(d.name, u"Rule one");
    EXPECT_EQ(d.category, u"Cat");
    EXPECT_EQ(d.explanation, u"Why");
    EXPECT_EQ(d.benignCauses, u"B");
    EXPECT_EQ(d.maliciousCauses, u"M");
    EXPECT_EQ(d.recommendedActions, u"R");
    EXPECT_EQ(d.targetPlatform, 2);
    EXPECT_EQ(d.severityScore, 85);
    EXPECT_EQ(d.mitreIds, (std::vector<std::u16string>{u"T1003", u"T1059", u"T1059"}));
}

// Without an os element the platform is 3, with an unrecognized name it is -1, and a missing
// severity counts as 55, the score of Warning. mitreAttackId fills the same list as mitreIds.
// Empty entries are kept and sort first, so "b,, a " gives an empty string, a and b.
TEST(RuleBodyReader, DescriptionDefaultsAndErrors)
{
    struct Case
    {
        std::string description;
        std::optional<std::string> error;
        std::int32_t platform;
        std::vector<std::u16string> mitre;
    };
    const Case cases[] = {
        {"<name>N</name>", {}, 3, {}},
        {"<name>N</name><os>Solaris</os>", {}, -1, {}},
        {"<name>N</name><mitreAttackId>b,, a </mitreAttackId>", {}, 3, {u"", u"a", u"b"}},
        {"<name></name>", "Tag <description> doesn't contain <name> or <name> is empty", 3, {}},
        {"<category>C</category>", "Tag <description> doesn't contain <name> or <name> is empty", 3, {}},
        {"<name>N</name><author>x</author>", "Tag <description> contains an unknown tag <author>", 3, {}},
    };
    for (const auto& c : cases)
    {
        const ReadResult result = readRule("<rule><description>" + c.description + "</description></rule>");
        EXPECT_EQ(result.error, c.error) << c.description;
        EXPECT_EQ(result.errorOffset, 0);
        if (c.error)
            continue;
        EXPECT_EQ(result.body.description.targetPlatform, c.platform) << c.description;
        EXPECT_EQ(result.body.description.mitreIds, c.mitre) << c.description;
        EXPECT_EQ(result.body.description.severityScore, 55);
    }
}

// Checks the shape of a definition and not its meaning: an operator without a type passes here,
// while the expression parser reports it. One condition or operator may stand directly under
// process and its like, but an operator may hold several. Neither comments nor the value element
// beside a condition count towards that limit.
TEST(RuleBodyReader, DefinitionOutline)
{
    const std::string cond = "<condition component='FileItem' property='FileName' condition='is' value='a'/>";
    struct Case
    {
        std::string definition;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"<operations><operation type='WriteFile'/><!-- c --></operations>", {}},
        {"<process/>", {}},
        {"<Process><!-- c -->" + cond + "<value/></Process>", {}},
        {"<ancestor><operator type='and'>" + cond + cond + "<operator>" + cond + "</operator></operator></ancestor>",
         {}},
        {"<name>x</name>", "Tag <definition> is empty"},
        {"<!-- only a comment -->", "Tag <definition> is empty"},
        {"<operation type='WriteFile'/>", "Tag <operation> has to be inside the tag <operations>"},
        {"<operations><condition/></operations>", "Tag <operations> contains an unknown tag <condition>"},
        {"<process>" + cond + "<operator type='or'/></process>",
         "Tag <process> contains multiple subexpression tags not grouped by <operator>"},
        {"<parentProcess>text</parentProcess>", "Tag <parentProcess> can't contain inner text"},
        {"<process><operator>text</operator></process>", "Tag <operator> can't contain inner text"},
        {"<process><condition>x</condition></process>",
         "Tag <condition> can't contain inner text and/or other tags inside"},
        {"<process><operator><condition><item/></condition></operator></process>",
         "Tag <condition> can't contain inner text and/or other tags inside"},
    };
    for (const auto& c : cases)
    {
        const ReadResult result = readRule(rule("<definition>" + c.definition + "</definition>"));
        EXPECT_EQ(result.error, c.error) << c.definition;
    }
}

std::string exclusionRule(const std::string& definition)
{
    return rule("<definition>" + definition + "</definition>");
}

// Values are sorted by property into the lists of one level, and the operators around them leave
// no trace: those from the OR and from the AND inside it end up side by side. The comparison is
// kept for SignatureType, where isnot goes to signTypeOperator and trusted becomes 90. RemotePort
// has no list and is passed over without an error.
TEST(RuleBodyReader, ExclusionSummaryGathersTheSimpleConditions)
{
    const ReadResult result = readRule(
        exclusionRule("<process><operator type='or'>"
                      "<condition component='FileItem' property='FileName' condition='is' value='A.exe'/>"
                      "<condition component='fileitem' property='path' condition='starts' value='C:\\x'/>"
                      "<condition component='ProcessInfo' property='CommandLine' condition='contains' value='-k'/>"
                      "<operator type='and'><condition component='Module' property='SignerName' value='Signer'/>"
                      "<condition component='Module' property='Sha1' value='aa'/>"
                      "<condition component='Module' property='Sha256' value='bb'/>"
                      "<condition component='ProcessInfo' property='ProcessOwner' value='root'/>"
                      "<condition component='Network' property='RemotePort' value='80'/>"
                      "<condition component='Module' property='SignatureType' condition='isnot' value='trusted'/>"
                      "</operator></operator></process>"),
        true);
    ASSERT_FALSE(result.error) << *result.error;
    const rulez::ExclusionConditionPart part = result.summary.toConditionPart();
    rulez::ExclusionConditionLists expected;
    expected.fileNames = {"A.exe"};
    expected.filePaths = {"C:\\x"};
    expected.cmdLines = {"-k"};
    expected.signers = {"Signer"};
    expected.sha1Hashes = {"aa"};
    expected.sha256Hashes = {"bb"};
    expected.users = {"root"};
    expected.signType = 90;
    expected.signTypeOperator = "isnot";
    EXPECT_EQ(part.process, expected);
    EXPECT_EQ(part.parentProcess, rulez::ExclusionConditionLists{});
    EXPECT_EQ(part.ancestor, rulez::ExclusionConditionLists{});
    EXPECT_TRUE(part.operations.empty());
    EXPECT_FALSE(part.referToElfFile);
}

// The level belongs to the summary as a whole and not to each value. With a under process and b
// under ancestor, ancestor is met last and receives both, while the process lists stay empty.
TEST(RuleBodyReader, ExclusionSummaryLevelIsTheLastOneMet)
{
    const std::string name = "<condition component='FileItem' property='FileName' condition='is' value='%'/>";
    auto with = [&](const std::string& value) {
        std::string text = name;
        text.replace(text.find('%'), 1, value);
        return text;
    };
    {
        const ReadResult result = readRule(exclusionRule("<parentprocess>" + with("p") + "</parentprocess>"), true);
        const auto part = result.summary.toConditionPart();
        EXPECT_EQ(part.parentProcess.fileNames, std::vector<std::string>{"p"});
        EXPECT_TRUE(part.process.fileNames.empty());
    }
    {
        const ReadResult result =
            readRule(exclusionRule("<process>" + with("a") + "</process><ancestor>" + with("b") + "</ancestor>"), true);
        const auto part = result.summary.toConditionPart();
        EXPECT_EQ(part.ancestor.fileNames, (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(part.process.fileNames.empty());
    }
}

// Names match in any case. Other text is read as a number from the front: " -3x" gives -3, since
// leading spaces are skipped and the rest is ignored. Text without a leading number and numbers
// beyond 32 bits are errors, and unlike a severity the value is not held to 1 to 100.
TEST(RuleBodyReader, SignatureTypeValues)
{
    struct Case
    {
        std::string value;
        std::optional<std::int32_t> type;
    };
    const Case cases[] = {
        {"trusted", 90}, {"VALID", 80}, {"none", 70}, {"Adhoc", 75}, {"invalid", 60}, {"Unknown", 50},
        {"present", 50}, {"75", 75},    {" -3x", -3}, {"high", {}},  {"", {}},        {"99999999999", {}},
    };
    for (const auto& c : cases)
    {
        const ReadResult result = readRule(
            exclusionRule("<process><condition component='Module' property='SignatureType' condition='is' value='" +
                          c.value + "'/></process>"),
            true);
        if (c.type)
        {
            EXPECT_FALSE(result.error) << c.value;
            EXPECT_EQ(result.summary.signatureType, c.type) << c.value;
        }
        else
        {
            EXPECT_EQ(result.error, "Invalid SignatureType value \"" + c.value + "\"") << c.value;
        }
    }
    // Without a summary the values are not looked at.
    EXPECT_FALSE(
        readRule(
            exclusionRule("<process><condition component='Module' property='SignatureType' value='high'/></process>"))
            .error);
}

// The second description wins over the first. The action element after actions replaces the whole
// mask, so the bit(7) of DropEvent is gone and bit(1) remains. The unknown element under rule is
// no error.
TEST(RuleBodyReader, LaterElementsReplaceEarlierOnes)
{
    const ReadResult result =
        readRule("<rule><description><name>First</name></description><description><name>Second</name></description>"
                 "<actions><action name='DropEvent'/></actions><action name='MarkAsScript'/>"
                 "<definition><process/></definition><unknown/></rule>");
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.body.description.name, u"Second");
    EXPECT_EQ(result.body.actions, bit(1));
}

}  // namespace
