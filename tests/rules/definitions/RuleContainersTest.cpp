/*
 * Covers both directions of the rule container format: reading a document into pairs of metadata
 * and rule node, and writing rule bodies back out as one XML text. The reader collects errors and
 * goes on with the next element, so its tests look at items, error count and messages together.
 * Exported text is compared character for character, indentation included.
 */
#include "rules/definitions/RuleContainers.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utils/UuidText.h"

namespace
{

// Written in lower case with hyphens, the form toUuidString gives back, so the texts can be
// compared directly.
const std::string guidOne = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string guidTwo = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string guidThree = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// Comments are kept as nodes because a comment between rules is one of the tested errors. Element
// names are not lower-cased here, so the reader itself meets the mixed case of the test texts. A
// failed parse marks the test as failed but does not stop it.
pugi::xml_document parseContainer(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    return document;
}

// Keeps the order of the list, so the comparisons also fix the order in which errors are reported.
std::vector<std::string> rendered(const utils::ErrorInfoList& errors)
{
    std::vector<std::string> texts;
    for (const auto& error : errors)
        texts.push_back(error.messages.render());
    return texts;
}

TEST(ReadRuleTargetsDocument, SplitsRulesFromTheirMetadata)
{
    const auto document = parseContainer("<Rules>"
                                         "<ruleMetadata><GUID>" +
                                         guidOne + "</GUID><isInternal> TRUE </isInternal><target>" + guidOne +
                                         "</target>"
                                         "<target-collection><target>" +
                                         guidTwo + "</target></target-collection><target>" + guidThree +
                                         "</target>"
                                         "<Rule><description><name>A</name></description></Rule></ruleMetadata>"
                                         "<rule><description><name>B</name></description></rule>"
                                         "<!-- note -->"
                                         "<ruleMetadata><guid>" +
                                         guidTwo +
                                         "</guid></ruleMetadata>"
                                         "</Rules>");
    // The comment and the metadata element without a rule give one error each, in document order,
    // while the two usable rules are still returned. A caller that looked only at the items would
    // miss that the read failed.
    const rulez::RuleTargetsDocument result = rulez::readRuleTargetsDocument(document);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorCount, 2);
    EXPECT_EQ(rendered(result.errors),
              (std::vector<std::string>{"Rule builder error: <rules> may only contain <rule> or <ruleMetadata> nodes",
                                        "Error: <rule> element not found"}));
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_STREQ(result.items[0].second.child("description").child_value("name"), "A");
    EXPECT_STREQ(result.items[1].second.child("description").child_value("name"), "B");
    // A bare rule still yields a pair, with empty metadata, so both kinds can be handled alike.
    EXPECT_TRUE(result.items[1].first.empty());

    bool isInternal = false;
    boost::uuids::uuid guid{};
    std::vector<boost::uuids::uuid> targets;
    utils::ErrorInfoList errors;
    // " TRUE " counts as true despite its spaces and capitals. Targets that stand alone and those
    // inside a target-collection end up in the same flat list.
    rulez::readRuleTargets(result.items[0].first, isInternal, guid, targets, errors);
    EXPECT_TRUE(isInternal);
    EXPECT_EQ(utils::toUuidString(guid), guidOne);
    // Comparing as sets leaves the order of the targets open.
    EXPECT_EQ(rulez::toGuidStringSet(targets),
              (std::set<std::u16string>{utils::toUuidWString(utils::parseUuid(guidOne)),
                                        utils::toUuidWString(utils::parseUuid(guidTwo)),
                                        utils::toUuidWString(utils::parseUuid(guidThree))}));
    EXPECT_TRUE(errors.empty());
}

TEST(ReadRuleTargetsDocument, RootsAndTargets)
{
    // A single rule or ruleMetadata element may be the root as well, and upper case is accepted.
    EXPECT_TRUE(rulez::readRuleTargetsDocument(parseContainer("<RULE/>")).success);
    EXPECT_EQ(rulez::readRuleTargetsDocument(parseContainer("<ruleMetadata><rule/></ruleMetadata>")).items.size(), 1u);
    // exportRules can write this root with the exclusion names, but this reader turns it down.
    const auto other = rulez::readRuleTargetsDocument(parseContainer("<exclusions/>"));
    EXPECT_FALSE(other.success);
    EXPECT_EQ(rendered(other.errors),
              std::vector<std::string>{
                  "Rule builder error: the file should contain the <rules>, <rule> or <ruleMetadata> element"});

    // "yes" does not count as true, the malformed target gives one error, and the empty target is
    // skipped without any.
    rulez::MetadataMap metadata{{u"isinternal", u"yes"}, {u"target", u"not-a-guid"}, {u"target", u""}};
    // Starts as true so that the false below must have been written by readRuleTargets.
    bool isInternal = true;
    boost::uuids::uuid guid{};
    std::vector<boost::uuids::uuid> targets;
    utils::ErrorInfoList errors;
    rulez::readRuleTargets(metadata, isInternal, guid, targets, errors);
    EXPECT_FALSE(isInternal);
    EXPECT_TRUE(targets.empty());
    EXPECT_EQ(rendered(errors),
              std::vector<std::string>{"Invalid target syntax. Correct format: xxxXxxxX-xxxX-xxxX-xxxXxxxXxxxX. "
                                       "Case-insensitive. White spaces are ignored. Hyphens are required"});
}

TEST(WrapRuleBodyForExport, WellFormedCdataOrBase64)
{
    EXPECT_EQ(rulez::wrapRuleBodyForExport("<rule><name>x</name></rule>"), "<rule><name>x</name></rule>");
    // A body that does not parse is kept as text under a notice, so the exported file stays
    // well-formed.
    EXPECT_EQ(rulez::wrapRuleBodyForExport("<rule><name>x</na"),
              "<rule>\n<![CDATA[\n*Rule has invalid syntax*\n<rule><name>x</na\n]]>\n</rule>");
    // Base64 computed with Python's base64.b64encode.
    EXPECT_EQ(rulez::wrapRuleBodyForExport("<rule><name>x]]></name>"),
              "<rule encoded=\"True\">\nPHJ1bGU+PG5hbWU+eF1dPjwvbmFtZT4=\n</rule>");
}

TEST(ExportRules, OneRuleIsItsMetadataElementAndSeveralAreACollection)
{
    const rulez::MetadataMap metadata{
        {u"isInternal", u"true"}, {u"target", u"t1"}, {u"target", u"t2"}, {u"target", u"t3"}, {u"comment", u""}};
    rulez::ExportState one;
    const std::string single =
        rulez::exportRules({{7, "<rule><name>A</name></rule>", metadata}}, rulez::ruleContainerNames(), one);
    EXPECT_TRUE(one.success);
    EXPECT_EQ(one.exportedCount, 1u);
    // The three target entries are gathered in one target-collection, and the empty comment leaves
    // no element behind.
    EXPECT_EQ(single, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<ruleMetadata>\n"
                      "    <isInternal>true</isInternal>\n"
                      "    <target-collection>\n"
                      "        <target>t1</target>\n"
                      "        <target>t2</target>\n"
                      "        <target>t3</target>\n"
                      "    </target-collection>\n"
                      "    <rule>\n"
                      "        <name>A</name>\n"
                      "    </rule>\n"
                      "</ruleMetadata>\n");

    rulez::ExportState two;
    const std::string both =
        rulez::exportRules({{1, "<rule/>", {}}, {2, "<rule><broken", {}}}, rulez::exclusionContainerNames(), two);
    EXPECT_TRUE(two.success);
    // The names passed in decide the tags. The second body is broken, yet it counts as exported
    // because its text is preserved in CDATA.
    EXPECT_EQ(both, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<exclusions>\n"
                    "    <exclusionMetadata>\n"
                    "        <rule />\n"
                    "    </exclusionMetadata>\n"
                    "    <exclusionMetadata>\n"
                    "        <rule><![CDATA[\n*Rule has invalid syntax*\n<rule><broken\n]]></rule>\n"
                    "    </exclusionMetadata>\n"
                    "</exclusions>\n");
}

TEST(ExportRules, ABodyWithoutRuleFailsTheExport)
{
    rulez::ExportState state;
    // Unlike a malformed body, one that parses but has another root is an error. The whole text is
    // withheld, even though the body with ID 1 was fine and is still counted as exported.
    EXPECT_EQ(rulez::exportRules({{1, "<rule/>", {}}, {42, "<other/>", {}}}, rulez::ruleContainerNames(), state), "");
    EXPECT_FALSE(state.success);
    EXPECT_EQ(state.errorCount, 1u);
    EXPECT_EQ(state.exportedCount, 1u);
    EXPECT_EQ(rendered(state.errors),
              std::vector<std::string>{"Error while parsing rule body for ID 42. <rule> not found"});
}

}  // namespace
