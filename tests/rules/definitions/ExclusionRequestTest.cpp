#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "rules/definitions/ExclusionRequest.h"
#include "rules/definitions/ExclusionSimpleDefinition.h"
#include "rules/definitions/RuleXmlWriter.h"

namespace
{

using Values = std::vector<std::string>;
constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

utils::JsonValuePtr json(const std::string& text)
{
    return utils::JsonValue::parseTextDefault(text);
}

struct Read
{
    bool ok = false;
    da::Exclusion exclusion;
    std::string complaint;
};

Read readRequest(const std::string& text)
{
    Read read;
    utils::LocalizedString errors;
    read.ok = rulez::readExclusionRequest(json(text), read.exclusion, errors);
    read.complaint = errors.render();
    return read;
}

TEST(ExclusionRequestTest, MissingOrEmptyPartsAreRefusedWithTheirComplaint)
{
    struct Case
    {
        const char* body;
        const char* complaint;
    };
    const Case cases[] = {
        {R"({"ruleFamilyIds": [3]})", "Definition parameter is missing."},
        {R"({"definition": {}, "ruleFamilyIds": [3]})", "Name parameter is missing."},
        {R"({"definition": {"name": "  \t "}, "ruleFamilyIds": [3]})", "Name parameter cannot be empty."},
        {R"({"definition": {"name": "A"}, "ruleFamilyIds": [3]})",
         "Simple definition is obligatory when not using advanced editor."},
        {R"({"definition": {"name": "A", "isAdvanced": true,
             "advancedDefinition": "<definition/><definition/>"}, "ruleFamilyIds": [3]})",
         "Advanced definition must be exactly one definition element."},
        {R"({"definition": {"name": "A", "isAdvanced": true,
             "advancedDefinition": "<definition/></rule><rule><definition/>"}, "ruleFamilyIds": [3]})",
         "Advanced definition must be exactly one definition element."},
        {R"({"definition": {"name": "A", "isAdvanced": true, "advancedDefinition": "<actions/>"},
             "ruleFamilyIds": [3]})",
         "Advanced definition must be exactly one definition element."},
        {R"({"definition": {"name": "A", "simpleDefinition": {"0": {"signType": 1,
             "signTypeOperator": "is\" value=\"0\"/><x y=\""}}}, "ruleFamilyIds": [3]})",
         "Signature type operator is not valid."},
        {R"({"definition": {"name": "A", "simpleDefinition": {}}})", ""},
    };
    for (const Case& c : cases)
    {
        const Read read = readRequest(c.body);
        EXPECT_FALSE(read.ok) << c.body;
        EXPECT_EQ(read.complaint, c.complaint) << c.body;
    }
    EXPECT_THROW(readRequest(R"({"definition": {"name": 5, "simpleDefinition": {}}, "ruleFamilyIds": [3]})"),
                 utils::JsonParserError);
}

TEST(ExclusionRequestTest, ASimpleRequestIsReadWithItsDefaults)
{
    const Read read = readRequest(R"({"definition": {"name": "  Backup agent ", "comment": "nightly",
        "simpleDefinition": {"0": {"filePaths": [" /opt/backup ", ""], "users": ["svc"], "fileNames": "x.exe",
                                   "signType": "90"},
                             "2": {"signType": 90, "signTypeOperator": "IsNot"},
                             "eventTypes": [0, 3, 9]}},
        "ruleFamilyIds": [4, 7]})");
    ASSERT_TRUE(read.ok) << read.complaint;
    const da::Exclusion& exclusion = read.exclusion;
    EXPECT_EQ(exclusion.id, -1);
    EXPECT_TRUE(exclusion.enabled);
    EXPECT_EQ(exclusion.ruleFamilyIds, (std::vector<std::int32_t>{4, 7}));
    EXPECT_EQ(exclusion.definition.name, "Backup agent");
    EXPECT_EQ(exclusion.definition.category, "Exclusion");
    const auto& simple = exclusion.definition.simpleDefinition;
    EXPECT_EQ(simple.process.filePaths, (Values{"/opt/backup", ""}));
    EXPECT_TRUE(simple.process.fileNames.empty()) << "a text where an array belongs gives nothing";
    EXPECT_FALSE(simple.process.signType.has_value()) << "a signature type given as text is passed over";
    EXPECT_EQ(simple.ancestor.signType, 90);
    EXPECT_EQ(simple.ancestor.signTypeOperator, "isnot");
    // WriteFile, DeleteFile, RenameFile, TruncateFile, ReadFile, CreateNamedPipe, then HttpRequest.
    EXPECT_EQ(simple.operations, (std::vector<std::uint8_t>{0, 1, 2, 3, 29, 30, 10}));

    std::set<int> targets;
    EXPECT_FALSE(rulez::readTargetIds(json(R"({"targets": 5})"), targets));
    EXPECT_TRUE(rulez::readTargetIds(json(R"({"targets": [5, 12, 5]})"), targets));
    EXPECT_EQ(targets, (std::set<int>{5, 12}));
}

TEST(ExclusionRequestTest, TheRuleTextOfASimpleDefinitionJoinsListsAndEscapesValues)
{
    const Read read = readRequest(R"({"definition": {"name": "A<&\"'>", "comment": "nightly",
        "simpleDefinition": {"0": {"fileNames": ["a.exe", "b.exe"], "cmdLines": ["--x=\"1\""]},
                             "1": {"users": [""]}, "2": {"signType": 90},
                             "eventTypes": [3]}},
        "ruleFamilyIds": [1]})");
    ASSERT_TRUE(read.ok);
    const std::string xml = rulez::toRuleXml(read.exclusion.definition);
    EXPECT_EQ(xml, std::string(kDeclaration) +
                       "<rule><description><name>A&lt;&amp;&quot;&apos;&gt;</name><explanation>nightly</explanation>"
                       "<category>Exclusion</category></description><definition>"
                       R"(<process><operator type="AND"><operator type="OR">)"
                       R"(<condition component="FileItem" property="FileName" condition="is" value="a.exe"/>)"
                       R"(<condition component="FileItem" property="FileName" condition="is" value="b.exe"/>)"
                       R"(</operator><condition component="ProcessInfo" property="CommandLine" condition="contains" )"
                       R"(value="--x=&quot;1&quot;"/></operator></process>)"
                       R"(<parentprocess><condition component="ProcessInfo" property="ProcessOwner" )"
                       R"(condition="isempty" value=""/></parentprocess>)"
                       R"(<ancestor><condition component="Module" property="SignatureType" condition="is" )"
                       R"(value="90"/></ancestor>)"
                       R"(<operations><operation type="HttpRequest"><operator type="AND"/></operation></operations>)"
                       "</definition></rule>");

    // What was written reads back as the same simple form.
    da::Exclusion back;
    ASSERT_TRUE(rulez::parseExclusionDefinitions(xml, back));
    const auto& simple = back.definition.simpleDefinition;
    EXPECT_EQ(simple.process.fileNames, (Values{"a.exe", "b.exe"}));
    EXPECT_EQ(simple.process.cmdLines, (Values{R"(--x="1")"}));
    EXPECT_EQ(simple.parentProcess.users, (Values{""}));
    EXPECT_EQ(simple.ancestor.signType, 90);
    EXPECT_TRUE(simple.ancestor.sha256Hashes.empty());
    EXPECT_EQ(simple.operations, (std::vector<std::uint8_t>{10}));
}

TEST(ExclusionRequestTest, AnAdvancedDefinitionIsStoredAsOneReprintedElement)
{
    const Read read = readRequest(R"({"definition": {"name": "Adv", "isAdvanced": true,
        "advancedDefinition": " <!-- why --> <Definition><process><condition component=\"FileItem\"
            property=\"FileName\" condition=\"is\" value=\"a&amp;b\"/></process></Definition> ",
        "simpleDefinition": {"0": {"fileNames": ["ignored"]}}}, "ruleFamilyIds": [1]})");
    ASSERT_TRUE(read.ok) << read.complaint;
    const std::string xml = rulez::toRuleXml(read.exclusion.definition);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str()));
    const pugi::xml_node rule = document.child("rule");
    EXPECT_EQ(std::distance(rule.children().begin(), rule.children().end()), 2);
    EXPECT_STREQ(rule.child("Definition").child("process").child("condition").attribute("value").value(), "a&b");
    EXPECT_EQ(xml.find("ignored"), std::string::npos);

    const Read empty = readRequest(R"({"definition": {"name": "Adv", "isAdvanced": true}, "ruleFamilyIds": [1]})");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(rulez::toRuleXml(empty.exclusion.definition),
              std::string(kDeclaration) + "<rule><description><name>Adv</name><category>Exclusion</category>"
                                          "</description></rule>");
}

TEST(ExclusionRequestTest, AStoredTextWithoutASimpleFormIsNotExtracted)
{
    da::Exclusion exclusion;
    exclusion.definition.simpleDefinition.process.fileNames = {"kept"};
    EXPECT_FALSE(rulez::parseExclusionDefinitions("not xml <", exclusion));
    EXPECT_FALSE(rulez::parseExclusionDefinitions("<rule><description><name>N</name></description></rule>", exclusion));
    EXPECT_EQ(exclusion.definition.simpleDefinition.process.fileNames, (Values{"kept"}));
}

}  // namespace
