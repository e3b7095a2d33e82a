#include "common/vocabulary/patterns/TextPatterns.h"

#include <gtest/gtest.h>

namespace
{

using Members = std::map<std::string, std::string>;

TEST(TextPatternsTest, FlatJsonMembers)
{
    struct Case
    {
        std::string text;
        Members members;
    };
    const Case cases[] = {
        {R"({"alg":"HS256","kid":"key-1"})", {{"alg", "\"HS256\""}, {"kid", "\"key-1\""}}},
        {R"({ "sub" : "a\"b" , "exp": 1700000000, "adm": true, "x.y:z": null })",
         {{"sub", R"("a\"b")"}, {"exp", "1700000000"}, {"adm", "true"}, {"x.y:z", "null"}}},
        {R"({"aud":["a","b"],"ctx":{"k":"v"}})", {{"aud", R"(["a","b"])"}, {"ctx", R"({"k":"v"})"}}},
        // Nested two levels deep: not flat, nothing is read.
        {R"({"ctx":{"inner":{"k":"v"}}})", {}},
        {R"({"alg":"HS256"} trailing)", {}},
        {R"({"bad key":"v"})", {}},
        {R"({"neg":-1})", {}},
        {"{}", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::readFlatJsonMembers(c.text), c.members) << c.text;
}

TEST(TextPatternsTest, OverlongOrPathologicalTokenTextIsRefusedWithoutThrowing)
{
    std::string longValue(utils::maxTokenJsonLength, 'a');
    EXPECT_TRUE(utils::readFlatJsonMembers("{\"k\":\"" + longValue + "\"}").empty());

    // Members followed by runs of blanks and no closing brace: the blanks can be split between two
    // quantifiers in exponentially many ways, and the regex library gives up with an exception.
    // That must come back as "no members", not escape.
    std::string pathological = "{";
    for (int i = 0; i < 40; ++i)
        pathological += "\"a" + std::to_string(i) + "\":1" + std::string(40, ' ');
    ASSERT_LT(pathological.size(), utils::maxTokenJsonLength);
    EXPECT_NO_THROW({ EXPECT_TRUE(utils::readFlatJsonMembers(pathological).empty()); });
}

TEST(TextPatternsTest, RuleNames)
{
    struct Case
    {
        std::string xml;
        std::string name;
    };
    const Case cases[] = {
        {"<rule><name>Suspicious PowerShell</name></rule>", "Suspicious PowerShell"},
        {"<rule><NAME> <![CDATA[Odd <b> name]]> </NAME></rule>", "Odd <b> name"},
        {"<rule><name>\n  padded\t </name></rule>", "padded"},
        {"<rule><name>first</name><name>second</name></rule>", "first"},
        {"<rule><description>no name</description></rule>", "<Invalid Rule Name>"},
        {"", "<Invalid Rule Name>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::ruleNameOf(c.xml), c.name) << c.xml;
}

TEST(TextPatternsTest, RulesFileStart)
{
    struct Case
    {
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><rules><rule/></rules>", true},
        {"<RuLeS>", true},
        {"<rules version=\"2\">", true},
        {"<rule><name>x</name></rule>", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::findRulesStart(c.text), std::optional<bool>(c.found)) << c.text;
    EXPECT_FALSE(utils::findRulesStart(std::string(utils::maxRuleTextLength + 1, ' ')).has_value());
}

TEST(TextPatternsTest, ElementNames)
{
    EXPECT_EQ(utils::ruleMetadataElementName, u"ruleMetadata");
    EXPECT_EQ(utils::ruleElementName, u"rule");
    EXPECT_EQ(utils::rulesElementName, u"rules");
}

}  // namespace
