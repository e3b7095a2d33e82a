/*
 * Splits full paths into a numeric kind and a relative path, joins them again, compares them and
 * cuts out file name and extension. fromFullPath() picks the kind from the leading prefix and the
 * platform number, the constructor normalizes the text, and toString() puts the prefix of that
 * kind back in front. Two comparisons exist and differ: equals() folds case, while operator== does
 * not and depends on the order of its operands. The last tests run under a fixture that swaps the
 * global locale, because case folding follows it.
 */
#include "events/model/PrefixedPath.h"
#include "common/utils/TextConversion.h"
#include "events/model/LocationPrefixTable.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <locale>
#include <string>

using events::LocationPrefixTable;
using events::PrefixedPath;

namespace
{

TEST(PrefixedPath, SplitsFullPaths)
{
    struct Case
    {
        std::u16string full;
        std::uint32_t platform;
        std::uint32_t kind;
        std::u16string relative;
    };
    // The platform decides which prefixes are known. "%TEMP%\A.tmp" becomes kind 9 with "a.tmp" on
    // platforms 0 and 3, but on platform 1 nothing matches, so the whole text stays, lower-cased,
    // under kind 64. Unmatched text falls to kind 0, 64 or 256 on platforms 0, 1 and 2. A prefix
    // needs no separator after it: "%SYSTEM%foo" leaves "foo".
    const Case cases[] = {
        {u"C:\\Windows\\System32\\CMD.EXE", 0, 0, u"c:\\windows\\system32\\cmd.exe"},
        {u"%system%\\Drivers", 0, 1, u"drivers"},
        {u"%TEMP%\\A.tmp", 0, 9, u"a.tmp"},
        {u"%TEMP%\\A.tmp", 3, 9, u"a.tmp"},
        {u"%TEMP%\\A.tmp", 1, 64, u"%temp%\\a.tmp"},
        {u"%TMP%\\B", 0, 9, u"b"},
        {u"%HOMELINUX%/Docs/X", 2, 260, u"Docs/X"},
        {u"/usr/bin/LS", 2, 256, u"/usr/bin/LS"},
        {u"%PUBLIC%\\x", 3, 30, u"x"},
        {u"%PUBLIC%/X", 1, 87, u"x"},
        {u"%SYSTEM%foo", 0, 1, u"foo"},
        {u"HKLM\\SOFTWARE\\Key", 0, 11, u"software\\key"},
        {u"%TMPLIBRARY/a", 1, 93, u"a"},
        {u"%SYSTEM%", 0, 1, u""},
        {u"%HOMELINUX%/x", 0, 0, u"%homelinux%/x"},
        {u"%CRONDAILY%/Job", 2, 265, u"Job"},
        {u"%TMPLIBRARY%/a", 1, 93, u"%/a"},  // the prefix lacks its closing percent sign
        {u"", 0, 0, u""},
    };
    for (const auto& c : cases)
    {
        // Prefix matching ignores case, as "%system%" shows, while the rest keeps its case under
        // kinds such as 256, 260 and 265.
        const auto path = PrefixedPath::fromFullPath(c.full, c.platform);
        EXPECT_EQ(path.kind, c.kind) << utils::toUtf8(c.full) << " on platform " << c.platform;
        EXPECT_EQ(utils::toUtf8(path.relativePath()), utils::toUtf8(c.relative))
            << utils::toUtf8(c.full) << " on platform " << c.platform;
    }
}

TEST(PrefixedPath, ConstructionDropsOneSeparatorOfPrefixedKindsAndLowerCases)
{
    struct Case
    {
        std::uint32_t kind;
        std::u16string path;
        std::u16string stored;
    };
    // Kind 0 keeps both leading backslashes, which a network path like "\\server\share" needs.
    // Kind 1 loses just one of two, so "\\Two" is stored as "\two". Kinds 256 and 260 keep their
    // case, and kind 500, which has no prefix text, still loses its separator and is lower-cased.
    const Case cases[] = {
        {11, u"\\SOFTWARE\\Key", u"software\\key"},
        {0, u"\\\\Server\\Share", u"\\\\server\\share"},
        {260, u"/Docs/X", u"Docs/X"},
        {256, u"/Usr/Bin", u"/Usr/Bin"},
        {71, u"/Library/X", u"library/x"},
        {1, u"\\\\Two", u"\\two"},
        {500, u"\\Odd", u"odd"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(utils::toUtf8(PrefixedPath(c.kind, c.path).relativePath()), utils::toUtf8(c.stored)) << c.kind;
    }
    // A default-constructed value is the same as an unprefixed empty path, so it can be used
    // without further setup.
    const PrefixedPath empty;
    EXPECT_EQ(empty.kind, 0u);
    EXPECT_TRUE(empty.relativePath().empty());
}

TEST(PrefixedPath, JoinsPrefixSeparatorAndPath)
{
    struct Case
    {
        std::uint32_t kind;
        std::u16string path;
        bool separatorWhenEmpty;
        std::u16string text;
    };
    // The separator belongs to the kind: a backslash after "%SYSTEM%", a slash after "%CRON%".
    // With an empty path it is written only on request, so kind 1 gives "%SYSTEM%" or "%SYSTEM%\".
    // Kind 0 has no prefix and gets no separator even when one is requested.
    const Case cases[] = {
        {1, u"cmd.exe", false, u"%SYSTEM%\\cmd.exe"},
        {11, u"software\\x", false, u"HKLM\\software\\x"},
        {256, u"/usr/bin/ls", false, u"/usr/bin/ls"},
        {87, u"x", false, u"%PUBLIC%/x"},
        {1, u"", false, u"%SYSTEM%"},
        {1, u"", true, u"%SYSTEM%\\"},
        {0, u"", true, u""},
        {500, u"x", false, u"x"},
        {263, u"Job", false, u"%CRON%/Job"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(utils::toUtf8(PrefixedPath(c.kind, c.path).toString(c.separatorWhenEmpty)), utils::toUtf8(c.text))
            << c.kind;
    }
}

TEST(PrefixedPath, ComparesIgnoringCaseAndUnprefixedKinds)
{
    struct Case
    {
        PrefixedPath a;
        PrefixedPath b;
        bool equal;
    };
    // Kinds 0, 64 and 256 count as the same here, since none of them carries a prefix, whereas 1
    // and 2 differ even with equal text. The comparison ends at an embedded null, so "a\0b" equals
    // "a\0c"; the explicit length 3 is what keeps that null inside the strings.
    const Case cases[] = {
        {PrefixedPath(0, u"c:\\a"), PrefixedPath(256, u"C:\\A"), true},
        {PrefixedPath(64, u"x"), PrefixedPath(0, u"X"), true},
        {PrefixedPath(1, u"x"), PrefixedPath(2, u"x"), false},
        {PrefixedPath(260, u"Docs"), PrefixedPath(260, u"docs"), true},
        {PrefixedPath(260, u"Docs"), PrefixedPath(260, u"Docs2"), false},
        {PrefixedPath(260, std::u16string(u"a\0b", 3)), PrefixedPath(260, std::u16string(u"a\0c", 3)), true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a.equals(c.b), c.equal)
            << utils::toUtf8(c.a.toString(false)) << " vs " << utils::toUtf8(c.b.toString(false));
        // Swapping the operands must not change the result, unlike with operator==.
        EXPECT_EQ(c.b.equals(c.a), c.equal);
    }
}

TEST(PrefixedPath, EqualityOfTheRuleComparators)
{
    struct Case
    {
        PrefixedPath a;
        PrefixedPath b;
        bool aEqualsB;
        bool bEqualsA;
    };
    // Kinds 0, 64 and 256 are interchangeable here too, but 320 matches none of them, only itself.
    // The ignored trailing separator must be the one of the kind: for 260 "dir/" matches "dir" but
    // "dir\" does not. An empty left side does not match a lone separator.
    const Case cases[] = {
        {PrefixedPath(0, u"c:\\dir"), PrefixedPath(64, u"c:\\dir"), true, true},
        {PrefixedPath(256, u"x"), PrefixedPath(64, u"x"), true, true},
        {PrefixedPath(320, u"x"), PrefixedPath(0, u"x"), false, false},
        {PrefixedPath(320, u"x"), PrefixedPath(320, u"x"), true, true},
        {PrefixedPath(5, u"x"), PrefixedPath(6, u"x"), false, false},
        // Case is not folded here: Linux kinds keep theirs.
        {PrefixedPath(260, u"Docs"), PrefixedPath(260, u"docs"), false, false},
        // A trailing separator is ignored on the right side only.
        {PrefixedPath(0, u"c:\\dir"), PrefixedPath(0, u"c:\\dir\\"), true, false},
        {PrefixedPath(260, u"dir"), PrefixedPath(260, u"dir/"), true, false},
        {PrefixedPath(260, u"dir"), PrefixedPath(260, u"dir\\"), false, false},
        {PrefixedPath(0, u""), PrefixedPath(0, u"\\"), false, false},
        {PrefixedPath(0, u"c:\\dir\\"), PrefixedPath(0, u"c:\\dir\\"), true, true},
    };
    for (const auto& c : cases)
    {
        const std::string text = utils::toUtf8(c.a.toString(false)) + " vs " + utils::toUtf8(c.b.toString(false));
        EXPECT_EQ(c.a == c.b, c.aEqualsB) << text;
        EXPECT_EQ(c.b == c.a, c.bEqualsA) << text;
    }
}

TEST(PrefixedPath, FileNameAndExtension)
{
    struct Case
    {
        std::uint32_t kind;
        std::u16string path;
        std::u16string fileName;
        std::u16string extension;
    };
    // The extension follows the last dot of the file name and stops before a colon, so
    // "file.tar.gz:stream" gives "gz" while the file name keeps ":stream". A dot in a directory
    // name does not count. Under kind 256 a backslash is an ordinary character, so "a\b.c" is one
    // file name.
    const Case cases[] = {
        {0, u"dir\\file.tar.gz:stream", u"file.tar.gz:stream", u"gz"},
        {0, u"dir\\makefile", u"makefile", u""},
        {0, u"readme", u"readme", u""},
        {0, u"", u"", u""},
        {0, u"dir.d\\name", u"name", u""},
        {256, u"/opt/App.Bin", u"App.Bin", u"Bin"},
        {256, u"a\\b.c", u"a\\b.c", u"c"},
        {0, u"dir\\", u"", u""},
    };
    for (const auto& c : cases)
    {
        const PrefixedPath path(c.kind, c.path);
        EXPECT_EQ(utils::toUtf8(path.fileName()), utils::toUtf8(c.fileName)) << utils::toUtf8(c.path);
        EXPECT_EQ(utils::toUtf8(path.extension()), utils::toUtf8(c.extension)) << utils::toUtf8(c.path);
    }
}

TEST(PrefixedPath, ViewsFollowTheirOwnTextThroughCopyMoveAndSwap)
{
    PrefixedPath a(0, u"one\\first.txt");
    PrefixedPath b(256, u"/two/Second.md");
    PrefixedPath copy = a;
    // Overwriting the source shows whether the copy still looks at the text of the original.
    a = PrefixedPath(0, u"x");
    EXPECT_EQ(utils::toUtf8(copy.fileName()), "first.txt");
    EXPECT_EQ(utils::toUtf8(copy.extension()), "txt");

    PrefixedPath moved = std::move(b);
    EXPECT_EQ(utils::toUtf8(moved.fileName()), "Second.md");

    // The swap has to exchange the kind along with the text and leave each value's views on the
    // text it now holds.
    copy.swap(moved);
    EXPECT_EQ(copy.kind, 256u);
    EXPECT_EQ(utils::toUtf8(copy.extension()), "md");
    EXPECT_EQ(utils::toUtf8(moved.fileName()), "first.txt");
    // The views point into the value's own text, not into the one it was copied from.
    EXPECT_EQ(copy.fileName().data(), copy.relativePath().data() + 5);
}

TEST(LocationPrefixTable, HoldsEveryPlatformsRows)
{
    // The 31 rows of platform 0 and the kind ranges 64 to 101 and 256 to 270, which span 38 and 15
    // kinds, add up to the 84 of the whole table.
    EXPECT_EQ(LocationPrefixTable::rows().size(), 84u);
    EXPECT_EQ(LocationPrefixTable::rowsOfPlatform(0).size(), 31u);
    EXPECT_EQ(LocationPrefixTable::rowsOfPlatform(1).front().kind, 64u);
    EXPECT_EQ(LocationPrefixTable::rowsOfPlatform(1).back().kind, 101u);
    EXPECT_EQ(LocationPrefixTable::rowsOfPlatform(2).front().kind, 256u);
    EXPECT_EQ(LocationPrefixTable::rowsOfPlatform(2).back().kind, 270u);
    // A platform number without rows of its own gets the whole table, not an empty range.
    EXPECT_EQ(LocationPrefixTable::rowsOfPlatform(7).size(), 84u);
    EXPECT_EQ(utils::toUtf8(LocationPrefixTable::prefixOf(29)), "%CANARYFILE%");
    EXPECT_EQ(utils::toUtf8(LocationPrefixTable::prefixOf(101)), "%USERSSHARED%");
    EXPECT_EQ(utils::toUtf8(LocationPrefixTable::prefixOf(270)), "%RUNSYSTEMD%");
}

}  // namespace

namespace
{

// The server runs under C.UTF-8; case folding then covers letters beyond ASCII.
class Utf8Locale : public ::testing::Test
{
protected:
    // The call returns the locale it replaces, which TearDown() puts back so that later tests are
    // unaffected. Constructing the locale throws if the system does not have it, so these tests
    // need it installed.
    void SetUp() override { previous_ = std::locale::global(std::locale("C.UTF-8")); }
    void TearDown() override { std::locale::global(previous_); }

private:
    std::locale previous_;
};

TEST_F(Utf8Locale, FoldsCaseBeyondAscii)
{
    const auto path = PrefixedPath::fromFullPath(u"%PROGRAMFILES%\\\u00c4RGER\\\u0416.exe", 0);
    EXPECT_EQ(path.kind, 4u);
    EXPECT_EQ(path.relativePath(), u"\u00e4rger\\\u0436.exe");
    // Kind 260 stores its capital letter unchanged, as the next check shows, so the match comes
    // from folding inside equals().
    EXPECT_TRUE(PrefixedPath(260, u"\u00c4").equals(PrefixedPath(260, u"\u00e4")));
    EXPECT_EQ(PrefixedPath(260, u"\u00c4").relativePath(), u"\u00c4");
    // A lone surrogate is passed through untouched.
    EXPECT_EQ(PrefixedPath(0, u"\xD800X").relativePath(), u"\xD800x");
}

TEST_F(Utf8Locale, LowersEveryUnitAsTheCLibraryDoes)
{
    std::u16string units;
    std::u16string lowered;
    // The counter is wider than 16 bits on purpose: a char16_t wraps from 0xFFFF to 0, so the loop
    // would never end.
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit)
    {
        units += static_cast<char16_t>(unit);
        // Surrogates are halves of a character and are expected unchanged. In this ascending order
        // only 0xDBFF followed by 0xDC00 forms a valid pair, and that character, U+10FC00, is for
        // private use and has no lower case.
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        lowered += surrogate ? static_cast<char16_t>(unit) : static_cast<char16_t>(std::towlower(unit));
    }
    EXPECT_EQ(PrefixedPath(0, units).relativePathString(), lowered);
    // The text starts with unit 1, so no prefix matches and the whole of it must come back as the
    // relative path.
    EXPECT_EQ(PrefixedPath::fromFullPath(units, 0).relativePathString(), lowered);
}

}  // namespace
