#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resmod/texts/ParameterString.h"

namespace
{
using Entries = std::vector<std::u16string>;

TEST(ParameterString, EntriesAreEscapedOnJoiningAndComeBackUnchangedOnSplitting)
{
    resmod::ParameterList list;
    EXPECT_EQ(list.joinedText(), std::nullopt);
    list.addTextEntry(u"LogName", u"a|b");
    list.addTextEntry(u"Path", u"C:\\dir\\");
    list.addTextIdEntry(u"NewState", 0x1E000001);
    const auto joined = list.joinedText();
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(*joined, u"${LogName}=a\\|b|${Path}=C:\\\\dir\\\\|#{NewState}=503316481");
    EXPECT_EQ(resmod::splitParameterString(*joined), list.entries());
}

TEST(ParameterString, SplittingCountsTheBackslashesBeforeABar)
{
    struct Case
    {
        std::u16string text;
        Entries entries;
    };
    const Case cases[] = {
        {u"", {u""}},       {u"a\\|b", {u"a|b"}}, {u"a\\\\|b", {u"a\\", u"b"}}, {u"a\\\\\\|b|c", {u"a\\|b", u"c"}},
        {u"|", {u"", u""}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(resmod::splitParameterString(test.text), test.entries);
}

TEST(ParameterString, PlaceholdersTakeTheValuesOfTextEntriesOnly)
{
    const Entries entries{u"${FeatureId}=0x0000002A", u"#{OldState}=5", u"${Empty}="};
    struct Case
    {
        std::u16string templateText;
        std::u16string expanded;
    };
    const Case cases[] = {
        {u"before ${FeatureId} after", u"before 0x0000002A after"},
        {u"[${Missing}]", u"[]"},
        {u"[${OldState}]", u"[]"},
        {u"[${Empty}]", u"[]"},
        {u"open ${FeatureId", u"open ${FeatureId"},
        {u"${FeatureId}${FeatureId}", u"0x0000002A0x0000002A"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(resmod::expandPlaceholders(test.templateText, entries), test.expanded);
    EXPECT_EQ(resmod::expandTemplate(u"x ${A} y", u"${A}=1|${B}=${A}"), std::u16string(u"x 1 y"));
    EXPECT_EQ(resmod::expandTemplate(nullptr, u""), std::nullopt);
}
}  // namespace
