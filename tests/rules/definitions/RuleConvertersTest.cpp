/*
 * Runs the rule converters on small rule documents and checks what each one returns and what it
 * does to the tree. A converter answers Unchanged, Converted or Invalid, and the refusals checked
 * here leave the document empty, so status and document are checked together. Results may also
 * carry target ids or exclusion keys, which stand for conditions that a rule expressed in XML. The
 * last test covers the opposite step, building a rule from module hashes. Rule texts are loaded
 * with parsing switched on, which also lower-cases the element names the converters look up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/access/GroupRecords.h"
#include "rules/definitions/ChainedRuleConverter.h"
#include "rules/definitions/IsSetToIsNotEmptyConverter.h"
#include "rules/definitions/ModuleHashExclusionXml.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleToTargetsConverter.h"
#include "rules/definitions/SafeFlagToExclusionsConverter.h"
#include "rules/install/IncidentToDetectionConverter.h"

namespace ruleconverterstest
{

using rulez::RuleConversionStatus;

// All (1) holds the groups Servers (2) and Desktops (3) and the computers web-01 (10), WEB-02 (11) and
// db-01 (12).
std::vector<da::GroupInfoAndParentId> groupsTree()
{
    // Sets only the id, the name and the computer flag; the other members keep their defaults. The
    // id of the root is passed to the converter separately.
    const auto entry = [](std::int32_t id, const char* name, bool computer) {
        da::GroupInfoAndParentId group;
        group.id = id;
        group.name = name;
        group.isComputer = computer;
        return group;
    };
    return {entry(1, "All", false),    entry(2, "Servers", false), entry(3, "Desktops", false),
            entry(10, "web-01", true), entry(11, "WEB-02", true),  entry(12, "db-01", true)};
}

// Values go into the XML without escaping, so callers may pass only plain text.
std::string halcyra(const char* property, const char* keyword, const char* value)
{
    return std::string("<condition component=\"Halcyra\" property=\"") + property + "\" condition=\"" + keyword +
           "\" value=\"" + value + "\"/>";
}

// The ordinary condition that a conversion has to leave alone. It is spelled exactly as pugixml
// prints it in raw format, so it can be compared with printed output.
const std::string kFileName = R"(<condition component="FileItem" property="FileName" condition="is" value="a.exe"/>)";

// Element names are deliberately in mixed case, as the loader is expected to lower them. The
// second argument lands beside the process section, inside the definition, which is where the
// tests put parent process, ancestor and operations.
std::string rule(const std::string& process, const std::string& rest = "")
{
    return "<Rule><description><name>r</name></description><Definition><Process>" + process + "</Process>" + rest +
           "</Definition><actions><action name=\"TriggerDetection\"/></actions></Rule>";
}

// Raw format adds no indentation or line breaks, so a search text can span neighbouring attributes
// and elements.
std::string printed(const rulez::RuleDocument& document)
{
    std::ostringstream text;
    document.node.print(text, "", pugi::format_raw);
    return text.str();
}

struct TargetsCase
{
    const char* what;
    std::string text;
    RuleConversionStatus status;
    // Order matters, since the lists are compared as vectors. An unchanged rule is expected to
    // have the root group 1, an invalid one nothing.
    std::vector<std::int32_t> targets;
    // What is left of the process section after a conversion; empty: not checked.
    std::string process;
};

// Targets say where a rule applies, so they can replace a condition only if the whole rule depends
// on it. In an OR with a file name condition, a computer name alone does not decide the match, and
// no target list could express that. The same holds for a computer condition in the parent process
// section, which is refused too.
TEST(RuleToTargetsConverterTest, ComputerConditionsBecomeTargetsOnlyWhereTheyPickTargetsAsAWhole)
{
    // Names are compared without regard to case: "web-02" finds WEB-02 and gives 11. In the OR of
    // groups, "servers" gives 2 and names starting with "desk" give 3; the emptied inner operator
    // disappears, while the outer AND stays with its one remaining child. "notcontains web" leaves
    // only db-01, hence 12. The negative keyword works for computer names but is refused for
    // groups, and a name without a match is refused instead of giving an empty target list.
    const std::vector<TargetsCase> cases = {
        {"no computer condition", rule(kFileName), RuleConversionStatus::Unchanged, {1}, ""},
        {"one computer name",
         rule(halcyra("ComputerName", "is", "web-02")),
         RuleConversionStatus::Converted,
         {11},
         "<process/>"},
        {"an OR of groups under the top AND",
         rule("<operator type=\"AND\">" + kFileName + "<operator type=\"or\">" +
              halcyra("ComputerGroup", "is", "servers") + halcyra("computergrouphierarchy", "STARTS", "desk") +
              "</operator></operator>"),
         RuleConversionStatus::Converted,
         {2, 3},
         "<process><operator type=\"AND\">" + kFileName + "</operator></process>"},
        {"names that lack a text",
         rule(halcyra("ComputerName", "notcontains", "web")),
         RuleConversionStatus::Converted,
         {12},
         ""},
        {"two computer conditions directly under AND",
         rule("<operator type=\"and\">" + halcyra("ComputerName", "is", "web-01") +
              halcyra("ComputerName", "is", "db-01") + "</operator>"),
         RuleConversionStatus::Invalid,
         {},
         ""},
        {"a computer condition beside another condition in OR",
         rule("<operator type=\"or\">" + halcyra("ComputerName", "is", "web-01") + kFileName + "</operator>"),
         RuleConversionStatus::Invalid,
         {},
         ""},
        {"a computer condition in the parent process",
         rule(kFileName, "<parentprocess>" + halcyra("ComputerName", "is", "web-01") + "</parentprocess>"),
         RuleConversionStatus::Invalid,
         {},
         ""},
        {"not in a group",
         rule(halcyra("ComputerGroup", "notcontains", "serv")),
         RuleConversionStatus::Invalid,
         {},
         ""},
        {"a name that matches nothing",
         rule(halcyra("ComputerName", "is", "mail-01")),
         RuleConversionStatus::Invalid,
         {},
         ""},
        {"the root group by name", rule(halcyra("ComputerGroup", "is", "all")), RuleConversionStatus::Invalid, {}, ""},
        {"the safe flag is no computer condition",
         rule(halcyra("Safe", "is", "false")),
         RuleConversionStatus::Unchanged,
         {1},
         ""},
    };
    for (const TargetsCase& c : cases)
    {
        rulez::RuleDocument document = rulez::loadRuleDocument(c.text, true);
        rulez::RuleToTargetsConverter converter(groupsTree(), 1);
        const rulez::RuleConversionResult result = converter.convert(document);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.targets, c.targets) << c.what;
        // A refusal empties the document, so a rule that was turned down cannot be used further by
        // mistake.
        EXPECT_EQ(document.empty(), c.status == RuleConversionStatus::Invalid) << c.what;
        // An expected process text is compared only if the document survived, because after a
        // refusal there is no process section to print.
        if (!c.process.empty() && !document.empty())
        {
            std::ostringstream process;
            document.node.child("rule").child("definition").child("process").print(process, "", pugi::format_raw);
            EXPECT_EQ(process.str(), c.process) << c.what;
        }
    }
}

TEST(RuleToTargetsConverterTest, DefaultTargetsGoToRulesWithoutComputerConditionsAndUnknownConditionsThrow)
{
    // The third argument replaces the root group as the fallback. The ids are out of ascending
    // order to show that they are passed on as given.
    rulez::RuleToTargetsConverter withDefaults(groupsTree(), 1, std::vector<std::int32_t>{3, 2});
    // The definition is the root here, without an enclosing rule element, and is accepted as well.
    rulez::RuleDocument plain =
        rulez::loadRuleDocument("<definition><process>" + kFileName + "</process></definition>", true);
    EXPECT_EQ(withDefaults.convert(plain).targets, (std::vector<std::int32_t>{3, 2}));
    // An empty document is not an error; it just has nothing to convert.
    rulez::RuleDocument empty;
    EXPECT_EQ(withDefaults.convert(empty).status, RuleConversionStatus::Unchanged);

    // One case each for an unknown property, an unknown keyword and an empty value. These throw
    // instead of returning Invalid, so callers need to handle both ways of failing.
    for (const std::string& condition :
         {halcyra("ComputerOs", "is", "x"), halcyra("ComputerName", "like", "x"), halcyra("ComputerName", "is", "")})
    {
        const std::string text = rule(condition);
        rulez::RuleDocument document = rulez::loadRuleDocument(text, true);
        EXPECT_THROW(withDefaults.convert(document), utils::xml::ParsingError) << condition;
        // After a throw the document is still filled, unlike after a refusal.
        EXPECT_FALSE(document.empty());
    }
}

// "isset" becomes "isnotempty" and "isnotset" becomes "isempty".
TEST(IsSetToIsNotEmptyConverterTest, OldPresenceKeywordsAreRenamedInAnyLetterCase)
{
    rulez::RuleDocument document = rulez::loadRuleDocument(
        rule(R"(<condition component="ProcessInfo" property="CommandLine" condition="ISSET" value=""/>)"
             R"(<condition component="ProcessInfo" property="User" condition="IsNotSet" value=""/>)"),
        true);
    rulez::IsSetToIsNotEmptyConverter converter;
    EXPECT_EQ(converter.convert(document).status, RuleConversionStatus::Converted);
    const std::string text = printed(document);
    EXPECT_NE(text.find(R"(property="CommandLine" condition="isnotempty")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(property="User" condition="isempty")"), std::string::npos) << text;
    // The second pass finds no old keyword left, so running the converter again does no harm.
    EXPECT_EQ(converter.convert(document).status, RuleConversionStatus::Unchanged);
}

TEST(ChainedRuleConverterTest, TheLastConverterThatActedDecidesAndTargetsSurviveALaterRefusal)
{
    // Builds a new chain for each call. Targets come first: they are settled before a later
    // converter can refuse the rule, which the threshold case below relies on.
    const auto chain = [] {
        auto converters = std::make_unique<rulez::ChainedRuleConverter>();
        converters->add(std::make_unique<rulez::RuleToTargetsConverter>(groupsTree(), 1));
        converters->add(std::make_unique<rulez::IncidentToDetectionConverter>(false));
        converters->add(std::make_unique<rulez::IsSetToIsNotEmptyConverter>());
        return converters;
    };
    // Refused by the targets conversion: the others see nothing.
    rulez::RuleDocument refused = rulez::loadRuleDocument(rule(halcyra("ComputerName", "is", "nowhere")), true);
    // No computer is called "nowhere", so the first converter refuses and no targets come back.
    rulez::RuleConversionResult result = chain()->convert(refused);
    EXPECT_EQ(result.status, RuleConversionStatus::Invalid);
    EXPECT_TRUE(result.targets.empty());

    // A threshold rule that reports incidents cannot lose the action, but keeps the default targets.
    rulez::RuleDocument threshold = rulez::loadRuleDocument(
        "<rule><definition><process>" + kFileName +
            "</process><threshold/></definition><actions><action name=\"ReportIncident\"/></actions></rule>",
        true);
    // The targets conversion finds no computer condition and supplies the root group 1. The
    // incident conversion then refuses, which sets the status but does not erase the targets
    // already found.
    result = chain()->convert(threshold);
    EXPECT_EQ(result.status, RuleConversionStatus::Invalid);
    EXPECT_EQ(result.targets, (std::vector<std::int32_t>{1}));

    // Targets and keywords converted, the incident conversion filtered out.
    const std::string text = "<rule><definition><process><operator type=\"and\">" +
                             halcyra("ComputerName", "ends", "-01") +
                             R"(<condition component="ProcessInfo" property="User" condition="isset" value=""/>)"
                             "</operator></process></definition><actions><action name=\"ReportIncident\"/>"
                             "</actions></rule>";
    rulez::RuleDocument both = rulez::loadRuleDocument(text, true);
    // The predicate receives a converter's flag, and returning false leaves that converter out of
    // this run.
    result = chain()->convertFiltered(
        both, [](dbc::RuleConversionFlags flags) { return flags != dbc::RuleConversion_IncidentToDetection; });
    EXPECT_EQ(result.status, RuleConversionStatus::Converted);
    // "ends -01" fits web-01 (10) and db-01 (12) but not WEB-02.
    EXPECT_EQ(result.targets, (std::vector<std::int32_t>{10, 12}));
    const std::string converted = printed(both);
    EXPECT_NE(converted.find("isnotempty"), std::string::npos) << converted;
    // Shows that the filtered converter really did not run: its action is still there, although
    // the rule counts as converted.
    EXPECT_NE(converted.find("ReportIncident"), std::string::npos) << converted;
    EXPECT_EQ(converted.find("Halcyra"), std::string::npos) << converted;
}

// Differs from halcyra() in that the component varies and the property is fixed, because the
// component decides the last member of the expected key.
std::string safeFlag(const char* component, const char* keyword, const char* value)
{
    return std::string("<condition component=\"") + component + "\" property=\"Safe\" condition=\"" + keyword +
           "\" value=\"" + value + "\"/>";
}

// A flag can move to an exclusion only if the rule as a whole demands a module that is not safe.
// "is false", "isnot true" and "is true" inside a NOT all say that; a plain "is true" says the
// opposite and is refused. The values 1 and yes count as true, 0 and no as false.
TEST(SafeFlagToExclusionsConverterTest, SafeFlagsThatAskForAnUnsafeModuleBecomeOneKeyPerSectionAndComponent)
{
    using rulez::SafeModuleExclusionKey;
    using rulez::SafeModuleSection;
    const SafeModuleExclusionKey process{SafeModuleSection::Process, "", false};
    // The last member is true for the ClientHalcyra component and false for Halcyra.
    const SafeModuleExclusionKey clientParent{SafeModuleSection::ParentProcess, "", true};
    // Only operation keys carry a type, and it is in lower case even though the rule text says
    // "FileWrite".
    const SafeModuleExclusionKey fileWrite{SafeModuleSection::Operation, "filewrite", false};
    struct Case
    {
        const char* what;
        std::string text;
        // Lifts the refusal for a flag in one branch of an OR. It does not help a flag under
        // ancestor, which is refused even with this set.
        bool ignoreOperators;
        RuleConversionStatus status;
        // Two flags in the same section and component collapse into one key; flags in different
        // sections give separate keys.
        std::vector<SafeModuleExclusionKey> keys;
    };
    const std::string notOperator = R"(<operator type="NOT">)";
    const std::string orOperator = R"(<operator type="or">)";
    const std::string andOperator = R"(<operator type="And">)";
    const Case cases[] = {
        {"no safe flag", rule(kFileName), false, RuleConversionStatus::Unchanged, {}},
        {"no definition",
         "<rule><description><name>r</name></description></rule>",
         false,
         RuleConversionStatus::Unchanged,
         {}},
        {"is false under process",
         rule(safeFlag("Halcyra", "is", "false")),
         false,
         RuleConversionStatus::Converted,
         {process}},
        {"isnot true under process",
         rule(safeFlag("HALCYRA", "IsNot", "TRUE")),
         false,
         RuleConversionStatus::Converted,
         {process}},
        {"is true asks for a safe module",
         rule(safeFlag("Halcyra", "is", "true")),
         false,
         RuleConversionStatus::Invalid,
         {}},
        {"is true inside not",
         rule(notOperator + safeFlag("Halcyra", "is", "1") + "</operator>"),
         false,
         RuleConversionStatus::Converted,
         {process}},
        {"joined by and",
         rule(andOperator + kFileName + safeFlag("Halcyra", "is", "0") + "</operator>"),
         false,
         RuleConversionStatus::Converted,
         {process}},
        {"one branch of an or",
         rule(orOperator + kFileName + safeFlag("Halcyra", "is", "false") + "</operator>"),
         false,
         RuleConversionStatus::Invalid,
         {}},
        {"one branch of an or, structure ignored",
         rule(orOperator + kFileName + safeFlag("Halcyra", "is", "false") + "</operator>"),
         true,
         RuleConversionStatus::Converted,
         {process}},
        {"under ancestor",
         rule(kFileName, "<ancestor>" + safeFlag("Halcyra", "is", "false") + "</ancestor>"),
         true,
         RuleConversionStatus::Invalid,
         {}},
        {"two flags of one section give one key",
         rule(andOperator + safeFlag("Halcyra", "is", "false") + safeFlag("halcyra", "isnot", "yes") + "</operator>"),
         false,
         RuleConversionStatus::Converted,
         {process}},
        {"sections and components",
         rule(kFileName, "<ParentProcess>" + safeFlag("ClientHalcyra", "is", "no") +
                             R"(</ParentProcess><operations><operation type="FileWrite">)" +
                             safeFlag("Halcyra", "is", "false") + "</operation></operations>"),
         false,
         RuleConversionStatus::Converted,
         {clientParent, fileWrite}},
    };
    for (const Case& c : cases)
    {
        rulez::RuleDocument document = rulez::loadRuleDocument(c.text, true);
        const rulez::RuleConversionResult result =
            rulez::SafeFlagToExclusionsConverter(c.ignoreOperators).convert(document);
        EXPECT_EQ(result.status, c.status) << c.what;
        // This converter reports only exclusion keys; targets are left to the targets conversion.
        EXPECT_TRUE(result.targets.empty()) << c.what;
        // Equal size plus one hit for each expected key means equal sets, as the keys listed in a
        // case are distinct.
        EXPECT_EQ(result.exclusionKeys.size(), c.keys.size()) << c.what;
        for (const SafeModuleExclusionKey& key : c.keys)
            EXPECT_EQ(result.exclusionKeys.count(key), 1u) << c.what;
        // The caller replaces the flags itself; only a refusal empties the document.
        EXPECT_EQ(document.empty(), c.status == RuleConversionStatus::Invalid) << c.what;
    }
    rulez::RuleDocument empty;
    EXPECT_EQ(rulez::SafeFlagToExclusionsConverter(false).convert(empty).status, RuleConversionStatus::Unchanged);
}

// Three modules cover the choice of hash: the first has both and is listed by SHA-256 only, the
// second has just SHA-1, and the third has none and leaves no trace in the output.
TEST(ModuleHashExclusionXmlTest, ModulesAreExcludedByTheirStrongestHashInTheKeysSection)
{
    using Module = utils::UniqueModuleIdentifier;
    Module::Sha1Digest sha1{};
    sha1.fill(0xab);
    Module::Sha256Digest sha256{};
    // A byte below 0x10 shows that hex digits keep their leading zero and are written in upper
    // case: 0x0c becomes "0C".
    sha256.fill(0x0c);
    const std::string sha1Text = "ABABABABABABABABABABABABABABABABABABABAB";
    const std::string sha256Hex = [] {
        std::string text;
        for (int i = 0; i < 32; ++i)
            text += "0C";
        return text;
    }();

    // Both kinds: one condition each under an OR, SHA-256 preferred where a module has both.
    const std::string both = rulez::buildModuleHashConditionsXml(
        u"Safe modules", u"SafeModulesExclusion", u"Generated", {rulez::SafeModuleSection::Process, "", true},
        {Module(sha1, sha256), Module(sha1, std::nullopt), Module()});
    // The key's last member is true, which selects the component ClientModule; with false it is
    // Module, as in the calls further down. The SHA-256 condition comes before the SHA-1 one.
    EXPECT_EQ(both, "<?xml version=\"1.0\"?>\n"
                    "<rule>\n"
                    "    <description>\n"
                    "        <name>Safe modules</name>\n"
                    "        <category>SafeModulesExclusion</category>\n"
                    "        <explanation>Generated</explanation>\n"
                    "    </description>\n"
                    "    <definition>\n"
                    "        <process>\n"
                    "            <operator type=\"or\">\n"
                    "                <condition component=\"ClientModule\" property=\"Sha256\" condition=\"in\">\n"
                    "                    <item value=\"" +
                        sha256Hex +
                        "\" />\n"
                        "                </condition>\n"
                        "                <condition component=\"ClientModule\" property=\"Sha1\" condition=\"in\">\n"
                        "                    <item value=\"" +
                        sha1Text +
                        "\" />\n"
                        "                </condition>\n"
                        "            </operator>\n"
                        "        </process>\n"
                        "    </definition>\n"
                        "</rule>\n");

    // One kind alone stands directly in the section; an operation's section carries its type.
    const std::string onlySha1 =
        rulez::buildModuleHashConditionsXml(u"n", u"c", u"e", {rulez::SafeModuleSection::Operation, "filewrite", false},
                                            {Module(sha1, std::nullopt), Module(sha1, std::nullopt)});
    // With one kind of hash there is nothing to join. The search is not misled by the operation
    // tags, as "operation" does not contain "operator".
    EXPECT_EQ(onlySha1.find("operator"), std::string::npos) << onlySha1;
    EXPECT_NE(onlySha1.find("<operations>\n            <operation type=\"filewrite\">\n                <condition "
                            "component=\"Module\" property=\"Sha1\" condition=\"in\">"),
              std::string::npos)
        << onlySha1;
    // Both modules have the same hash and still give two items, so duplicates are not removed.
    // Loading the text also proves that it is well-formed.
    EXPECT_EQ(rulez::loadRuleDocument(onlySha1, true).node.select_nodes("//item").size(), 2u);
    const std::string parent = rulez::buildModuleHashConditionsXml(
        u"n", u"c", u"e", {rulez::SafeModuleSection::ParentProcess, "", false}, {Module(std::nullopt, sha256)});
    EXPECT_NE(parent.find("<parentprocess>\n            <condition component=\"Module\" property=\"Sha256\""),
              std::string::npos)
        << parent;

    // Without a single hash there is no condition to write, and a rule with an empty section is
    // avoided by returning an empty text. That applies to an empty module list as well as to
    // modules that have no hash, so callers should check for it before storing the result.
    EXPECT_EQ(rulez::buildModuleHashConditionsXml(u"n", u"c", u"e", {}, {}), "");
    EXPECT_EQ(rulez::buildModuleHashConditionsXml(u"n", u"c", u"e", {}, {Module()}), "");
}

}  // namespace ruleconverterstest
