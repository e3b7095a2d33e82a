/*
 * Checks the clean-up of rule text: trimming a UTF-16 attribute in place, and splitting a
 * comma-separated list into sorted, trimmed entries. The list function is tested with plain text
 * and with an XML node, and both inputs have to follow the same rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/utils/RuleText.h"

TEST(RuleText, TrimAttributeTextRemovesSpaceAndTrailingNuls)
{
    struct Case
    {
        std::u16string text;
        std::u16string expected;
    };
    // Texts with NULs are built with an explicit length, because a bare literal would end at the
    // first NUL. In the fourth row spaces and NULs alternate at the end, so both have to be
    // stripped in one loop rather than one after the other.
    const Case cases[] = {
        {u"", u""},
        {u"  name \t\r\n", u"name"},
        {std::u16string(u"name \0\0", 7), u"name"},
        {std::u16string(u"name\0 \0", 7), u"name"},
        {std::u16string(u"\0name", 5), std::u16string(u"\0name", 5)},  // only the end loses NULs
        {u" a b ", u"a b"},
        {u"   ", u""},
    };
    for (const Case& c : cases)
    {
        std::u16string text = c.text;
        utils::trimAttributeText(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(RuleText, SplitSortedListTrimsDropsEmptiesAndSortsByBytes)
{
    using List = std::vector<std::string>;
    struct Case
    {
        const char* text;
        List expected;
    };
    const Case cases[] = {
        {"b, a ,c", {"a", "b", "c"}},
        {" , ,, ", {}},
        {"", {}},
        {"x,X,x", {"X", "x", "x"}},  // case kept, upper case first, duplicates kept
        {"cmd.exe,\tpowershell.exe\n, a b ", {"a b", "cmd.exe", "powershell.exe"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::splitSortedList(c.text), c.expected) << c.text;
}

TEST(RuleText, SplitSortedListReadsAnElementsText)
{
    pugi::xml_document doc;
    // In the last element a comment comes before the text, so the text is not the first child
    // node.
    ASSERT_TRUE(doc.load_string("<r><list> b,a </list><empty/><nested><!--c-->z,y</nested></r>"));
    EXPECT_EQ(utils::splitSortedList(doc.child("r").child("list")), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(utils::splitSortedList(doc.child("r").child("empty")).empty());
    // A child that does not exist is a null node in pugixml, and it gives an empty list.
    EXPECT_TRUE(utils::splitSortedList(doc.child("r").child("missing")).empty());
    EXPECT_EQ(utils::splitSortedList(doc.child("r").child("nested")), (std::vector<std::string>{"y", "z"}));
}
