#include "rules/definitions/ExclusionMetadata.h"
#include "rules/definitions/ParsingError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"

namespace
{

const std::string guidA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string guidB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

pugi::xml_document parseExclusion(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    return document;
}

std::vector<std::string> uuidTexts(const std::vector<boost::uuids::uuid>& uuids)
{
    std::vector<std::string> result;
    for (const auto& uuid : uuids)
        result.push_back(utils::toUuidString(uuid));
    return result;
}

TEST(ExclusionMetadata, ReadsWrappedAndRepeatedElements)
{
    const auto document = parseExclusion("<exclusionMetadata><!-- c --><GUID> {" + guidB +
                                         "} </GUID><advanced>false</advanced>"
                                         "<comment> keep  spaces </comment>"
                                         "<rule-refs><Rule-Ref>" +
                                         guidA + "</Rule-Ref><rule-ref>" + guidB +
                                         "</rule-ref><rule-ref>nope</rule-ref>"
                                         "<rule-ref></rule-ref></rule-refs>"
                                         "<target-collection><target>" +
                                         guidB + "</target><target>" + guidB +
                                         "</target></target-collection>"
                                         "<Rule><description><guid>" +
                                         guidA + "</guid></description></Rule><other>x</other></exclusionMetadata>");
    rulez::ExclusionMetadata metadata;
    metadata.loadFromXml(document.first_child());
    EXPECT_EQ(utils::toUuidString(metadata.guid), guidB);
    EXPECT_TRUE(metadata.advanced);
    EXPECT_EQ(metadata.comment, u" keep  spaces ");
    EXPECT_EQ(uuidTexts(metadata.ruleRefs), (std::vector<std::string>{guidA, guidB}));
    EXPECT_EQ(uuidTexts(metadata.targets), (std::vector<std::string>{guidB, guidB}));
}

TEST(ExclusionMetadata, EveryOrderOfTheElementsReadsTheSame)
{
    // Targets and rule references on their own or in their wrappers, in every order with the other elements
    // and the rule: a wrapper walked before the rule references are read must not count as the whole.
    const std::string rule = "<rule><description><guid>" + guidB + "</guid></description></rule>";
    for (const bool wrapped : {false, true})
    {
        std::vector<std::string> parts = {
            "<guid>" + guidA + "</guid>",
            "<comment>why</comment>",
            "<advanced>1</advanced>",
            wrapped
                ? "<target-collection><target>" + guidB + "</target><target>" + guidA + "</target></target-collection>"
                : "<target>" + guidB + "</target><target>" + guidA + "</target>",
            wrapped ? "<rule-refs><rule-ref>" + guidA + "</rule-ref><rule-ref>" + guidB + "</rule-ref></rule-refs>"
                    : "<rule-ref>" + guidA + "</rule-ref><rule-ref>" + guidB + "</rule-ref>",
            rule,
        };
        std::sort(parts.begin(), parts.end());
        do
        {
            std::string text = "<exclusionMetadata>";
            for (const std::string& part : parts)
                text += part;
            text += "</exclusionMetadata>";
            SCOPED_TRACE(text);
            const auto document = parseExclusion(text);
            rulez::ExclusionMetadata metadata;
            ASSERT_NO_THROW(metadata.loadFromXml(document.first_child()));
            EXPECT_EQ(utils::toUuidString(metadata.guid), guidA);
            EXPECT_EQ(metadata.comment, u"why");
            EXPECT_TRUE(metadata.advanced);
            EXPECT_EQ(uuidTexts(metadata.ruleRefs), (std::vector<std::string>{guidA, guidB}));
            EXPECT_EQ(uuidTexts(metadata.targets), (std::vector<std::string>{guidB, guidA}));
        } while (std::next_permutation(parts.begin(), parts.end()));
    }
}

TEST(ExclusionMetadata, WithoutUsableRuleReferencesFails)
{
    for (const std::string& text :
         {std::string("<exclusionMetadata><rule-ref></rule-ref></exclusionMetadata>"),
          "<exclusionMetadata><rule-ref>not a uuid</rule-ref><guid>" + guidA + "</guid></exclusionMetadata>",
          "<exclusionMetadata><target-collection><target>" + guidA +
              "</target></target-collection><rule-refs><rule-ref/></rule-refs></exclusionMetadata>"})
    {
        const auto document = parseExclusion(text);
        rulez::ExclusionMetadata metadata;
        try
        {
            metadata.loadFromXml(document.first_child());
            ADD_FAILURE() << text;
        }
        catch (const utils::xml::ParsingError& error)
        {
            EXPECT_EQ(error.localizedMessage().render(), "No rule refs are provided for exclusion");
            EXPECT_EQ(error.offset, 0);
        }
    }
}

TEST(ExclusionMetadata, FieldNamesAndValues)
{
    rulez::ExclusionMetadata metadata;
    EXPECT_TRUE(metadata.setField(u"Advanced", u"0"));
    EXPECT_FALSE(metadata.advanced);
    EXPECT_TRUE(metadata.setField(u"GUID", u"not a uuid"));
    EXPECT_TRUE(metadata.guid.is_nil());
    EXPECT_FALSE(metadata.setField(u"target", u""));
    EXPECT_FALSE(metadata.setField(u"note", u"x"));

    rulez::CommonMetadata common;
    EXPECT_FALSE(common.setField(u"comment", u"x"));

    EXPECT_EQ(utils::toUuidString(rulez::parseUuidText(u"\t0F8FAD5BD9CB469FA16570867728950E ")), guidA);
    EXPECT_TRUE(rulez::parseUuidText(u"0f8fad5b").is_nil());
}

TEST(FindDuplicateDescriptionTexts, NamesAreMatchedAsWritten)
{
    struct Case
    {
        std::string text;
        std::string expected;  // message, or "none"
        std::string offsetOf;
    };
    const Case cases[] = {
        {"<rule><description><benignCauses>a</benignCauses><x/><benignCauses>b</benignCauses></description></rule>",
         "Multiple occurrences of the <benignCauses> node within the description node", "<benignCauses"},
        {"<rule><description><benigncauses>a</benigncauses><benigncauses>b</benigncauses></description></rule>", "none",
         ""},
        {"<rules><rule><description><maliciousCauses/><explanation/><explanation/><maliciousCauses/></description></"
         "rule></rules>",
         "Multiple occurrences of the <explanation> node within the description node", "<explanation"},
        {"<rule><description><explanation/></description></rule>", "none", ""},
        {"<exclusion/>", "none", ""},
    };
    for (const auto& c : cases)
    {
        const auto document = parseExclusion(c.text);
        utils::ErrorInfo error;
        const bool found = rulez::findDuplicateDescriptionTexts(document, error);
        EXPECT_EQ(found ? error.messages.render() : std::string("none"), c.expected) << c.text;
        if (found)
        {
            EXPECT_EQ(error.offset, static_cast<std::int64_t>(c.text.find(c.offsetOf) + 1)) << c.text;
        }
    }
}

}  // namespace
