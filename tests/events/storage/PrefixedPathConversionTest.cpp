/*
 * Checks that a path given as two UTF-8 parts yields the same PrefixedPath as the joined UTF-16
 * text. The cases cover ordinary paths, lengths around the edge of the conversion buffer, and
 * parts that are not valid UTF-8.
 */
#include "events/storage/PrefixedPathConversion.h"

#include <gtest/gtest.h>

#include <string>

using events::PrefixedPath;
using events::prefixedPathFromUtf8Parts;

namespace
{

// Both sides go through PrefixedPath, so whatever it does to the letter case of a kind applies to
// each alike.
void expectSamePath(const PrefixedPath& actual, const PrefixedPath& expected)
{
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.relativePathString(), expected.relativePathString());
}

TEST(PrefixedPathConversionTest, PartsGiveTheSamePathAsTheWholeText)
{
    struct Case
    {
        std::uint32_t kind;
        std::string first;
        std::string second;
        std::u16string whole;
    };
    // Mixed case, different kinds, an empty first or second part, and characters of two and four
    // UTF-8 bytes, the last of which becomes a surrogate pair.
    const Case cases[] = {
        {0, "C:\\Windows\\", "notepad.exe", u"C:\\Windows\\notepad.exe"},
        {1, "\\Windows\\", "NOTEPAD.EXE", u"\\Windows\\NOTEPAD.EXE"},
        {64, "/usr/", "Bin/Ls", u"/usr/Bin/Ls"},
        {257, "/home/", "User/File", u"/home/User/File"},
        {3, "", "\\Only\\Second", u"\\Only\\Second"},
        {3, "\\Only\\First", "", u"\\Only\\First"},
        {5, "\\Dokumente\\\xC3\x9C", "bersicht \xF0\x9F\x98\x80.txt", u"\\Dokumente\\\u00DCbersicht \U0001F600.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first + c.second);
        expectSamePath(prefixedPathFromUtf8Parts(c.kind, c.first, c.second), PrefixedPath(c.kind, c.whole));
    }
}

TEST(PrefixedPathConversionTest, LongPathsTakeTheGeneralWay)
{
    // 600 letters plus the 6 of "\b.txt" are 606 units, well past the buffer.
    const std::string first(600, 'a');
    const auto path = prefixedPathFromUtf8Parts(0, first, "\\b.txt");
    EXPECT_EQ(path.relativePathString(), std::u16string(600, u'a') + u"\\b.txt");

    // Exactly at the edge of the buffer: 589 units fit, 590 do not; both give the full text.
    for (std::size_t total : {588u, 589u, 590u, 591u})
    {
        const std::string a(total - 10, 'x');
        const std::string b(10, 'y');
        EXPECT_EQ(prefixedPathFromUtf8Parts(0, a, b).relativePathString().size(), total);
    }
    // A surrogate pair that would straddle the last unit of the buffer.
    const std::string head(588, 'x');
    // 588 units leave room for one more, but the emoji needs two, so the total of 590 has to take
    // the general way without losing half a pair.
    EXPECT_EQ(prefixedPathFromUtf8Parts(0, head, "\xF0\x9F\x98\x80").relativePathString(),
              std::u16string(588, u'x') + u"\U0001F600");
}

TEST(PrefixedPathConversionTest, InvalidPartBecomesEmpty)
{
    struct Case
    {
        std::string first;
        std::string second;
        std::u16string expected;
    };
    // A single bad sequence empties its whole part: "bad" disappears along with the byte after it,
    // while the other part is kept unchanged.
    const Case cases[] = {
        {"c:\\dir\\", "bad\xFF", u"c:\\dir\\"},
        {"bad\xC0\xAF", "file.txt", u"file.txt"},
        {"\xED\xA0\x80", "x", u"x"},      // an encoded surrogate
        {"a", "\xF4\x90\x80\x80", u"a"},  // past U+10FFFF
        {"a", "\xE2\x82", u"a"},          // truncated
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefixedPathFromUtf8Parts(0, c.first, c.second).relativePathString(), c.expected);
}

}  // namespace
