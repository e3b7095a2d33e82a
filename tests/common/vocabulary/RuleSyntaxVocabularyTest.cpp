#include "common/vocabulary/rules/RuleSyntaxVocabulary.h"
#include "common/vocabulary/rules/RdpKind.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace rules::xmlEditorUtils;

TEST(RuleSyntaxVocabularyTest, OperatorsPerValueType)
{
    const auto& ops = ruleSyntaxOperators();
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops.at(u"string"),
              (std::vector<std::u16string>{u"is", u"isnot", u"starts", u"notstarts", u"contains", u"notcontains",
                                           u"ends", u"notends", u"isempty", u"isnotempty", u"in", u"notin"}));
    EXPECT_EQ(ops.at(u"int"),
              (std::vector<std::u16string>{u"is", u"isnot", u"less", u"greaterOrEqual", u"greater", u"lessOrEqual",
                                           u"isempty", u"isnotempty", u"contains", u"in", u"notin"}));
    EXPECT_EQ(ops.at(u"bool"), (std::vector<std::u16string>{u"isempty", u"isnotempty", u"is", u"isnot"}));
    EXPECT_EQ(ops.at(u"value"),
              (std::vector<std::u16string>{u"is", u"isnot", u"isempty", u"isnotempty", u"in", u"notin"}));
    EXPECT_EQ(ops.at(u"date"),
              (std::vector<std::u16string>{u"isempty", u"isnotempty", u"is", u"isnot", u"less", u"greaterOrEqual",
                                           u"greater", u"lessOrEqual", u"in", u"notin"}));
    for (const auto& [type, list] : ops)
    {
        EXPECT_NE(std::find(list.begin(), list.end(), u"isempty"), list.end());
        EXPECT_NE(std::find(list.begin(), list.end(), u"isnotempty"), list.end());
    }
}

TEST(RuleSyntaxVocabularyTest, IndentTags)
{
    EXPECT_EQ(ruleSyntaxIndentTags(),
              (std::vector<std::u16string>{u"rule", u"definition", u"process", u"parentprocess", u"operations",
                                           u"operation", u"operator", u"description", u"ancestor"}));
}

TEST(RuleSyntaxVocabularyTest, RdpKind)
{
    struct Case
    {
        std::u16string text;
        std::optional<int> kind;
    };
    const Case cases[] = {{u"RDP", 0},
                          {u"rdp", 0},
                          {u"rDp", 0},
                          {u"RDP2", std::nullopt},
                          {u" RDP", std::nullopt},
                          {u"", std::nullopt},
                          {u"R\u00D0P", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseRdpKind(c.text), c.kind);
}

}  // namespace
