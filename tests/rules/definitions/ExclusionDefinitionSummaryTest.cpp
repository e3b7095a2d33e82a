#include "rules/definitions/ExclusionDefinitionSummary.h"
#include "rules/definitions/ParsingError.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Summary
{
    rulez::ExclusionDefinitionSummary summary;
    std::vector<std::string> messages;
    bool ok = false;
};

Summary summarize(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    Summary result;
    utils::ErrorInfoList errors;
    result.ok = rulez::readExclusionDefinitionSummary(result.summary, document.first_child(), errors);
    for (const auto& error : errors)
    {
        EXPECT_EQ(error.offset, 0);
        result.messages.push_back(error.messages.render());
    }
    return result;
}

using Values = std::vector<std::string>;

TEST(ExclusionDefinitionSummary, GroupsValuesByScopeComponentAndProperty)
{
    const Summary result = summarize(
        "<!-- c --><rule><description><name> Updater </name><explanation>Known "
        "tool</explanation></description><definition>"
        "<process><Operator type='or'>"
        "<condition component='Process' property='Path' condition='is' value='C:\\a.exe'/>"
        "<condition component='Process' property='Path' condition='is' value='C:\\b.exe'/>"
        "<operator type='and'><condition component='Process' property='CommandLine' value='-x'/>"
        "<operator type='not'><condition component='Process' property='Deep' value='no'/></operator></operator>"
        "</Operator></process>"
        "<parentprocess><condition component='Process' property='SignatureType' condition='isnot' "
        "value='trusted'/></parentprocess>"
        "<ancestor><condition component='Process' property='SignatureType' value='42'/>"
        "<condition component='Process' property='signatureType' value='x'/></ancestor>"
        "</definition></rule>");
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.messages.empty());
    const auto& s = result.summary;
    EXPECT_EQ(s.name, u"Updater");
    EXPECT_EQ(s.explanation, u"Known tool");
    EXPECT_EQ(s.process.values.size(), 2u);
    EXPECT_EQ(s.process.values.at({u"Process", u"Path"}), (Values{"C:\\a.exe", "C:\\b.exe"}));
    EXPECT_EQ(s.process.values.at({u"Process", u"CommandLine"}), (Values{"-x"}));
    EXPECT_FALSE(s.process.hasSignatureType);
    EXPECT_TRUE(s.parentProcess.hasSignatureType);
    EXPECT_EQ(s.parentProcess.signatureType, 90);
    EXPECT_EQ(s.parentProcess.signatureComparison, "isnot");
    EXPECT_TRUE(s.parentProcess.values.empty());
    EXPECT_EQ(s.ancestor.signatureType, 42);
    // Only "SignatureType" as written is the signature condition.
    EXPECT_EQ(s.ancestor.values.at({u"Process", u"signatureType"}), (Values{"x"}));
}

TEST(ExclusionDefinitionSummary, DescriptionProblemsAreReportedAndReadingGoesOn)
{
    struct Case
    {
        std::string rule;
        bool ok;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"<rule><definition/></rule>", true, {"Missing tag: description"}},
        {"<rule><description/><definition/></rule>", true, {"Missing tag: name"}},
        {"<rule><description><name>" + std::string(300, 'n') +
             "</name><explanation> </explanation></description></rule>",
         false,
         {"Tag explanation can't be empty", "The maximum allowed length for the name tag is 256 characters",
          "Missing tag: definition"}},
    };
    for (const auto& c : cases)
    {
        const Summary result = summarize(c.rule);
        EXPECT_EQ(result.ok, c.ok) << c.rule;
        EXPECT_EQ(result.messages, c.messages) << c.rule;
    }
    EXPECT_EQ(
        summarize("<rule><description><name>" + std::string(300, 'n') + "</name></description><definition/></rule>")
            .summary.name.size(),
        300u);
}

TEST(ExclusionDefinitionSummary, SignatureStateThatIsNoNumberIsAParsingError)
{
    const std::string text = "<rule><definition><process><condition property='SignatureType' "
                             "value='sometimes'/></process></definition></rule>";
    pugi::xml_document document;
    document.load_string(text.c_str());
    rulez::ExclusionDefinitionSummary summary;
    utils::ErrorInfoList errors;
    try
    {
        rulez::readExclusionDefinitionSummary(summary, document.first_child(), errors);
        FAIL() << "no exception";
    }
    catch (const utils::xml::ParsingError& error)
    {
        EXPECT_EQ(error.localizedMessage().render(),
                  "\"sometimes\" is not a valid value for the property SignatureType");
        EXPECT_EQ(error.offset, static_cast<std::int64_t>(text.find("<condition") + 1));
    }
}

}  // namespace
