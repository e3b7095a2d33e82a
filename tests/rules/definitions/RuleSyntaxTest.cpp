#include <gtest/gtest.h>

#include <string>

#include "rules/definitions/RuleSyntax.h"

namespace
{

TEST(RuleSyntaxTest, PropertyTypesMapToTheEditorsValueTypes)
{
    struct Case
    {
        unsigned type;
        const char16_t* name;
    };
    const Case cases[] = {
        {0, u"string"}, {1, u"string"}, {2, u"string"},  {3, u"int"},    {4, u"int"},     {5, u"bool"},
        {6, u"string"}, {7, u"value"},  {8, u"value"},   {9, u"value"},  {10, u"date"},   {11, u"string"},
        {12, u"value"}, {13, u"value"}, {14, u"object"}, {15, u"value"}, {16, u"object"}, {255, u"object"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::xmlEditorUtils::ruleSyntaxTypeName(c.type), std::u16string(c.name)) << c.type;
}

}  // namespace
