/*
 * Runs the ini parser and the profile functions through small texts and files: how lines split
 * into sections, keys and values, how strings and integers are read, and what a write leaves on
 * disk. IniFile is fed text directly, while the getPrivateProfile and writePrivateProfile
 * functions take a path and answer from a cache of loaded files that outlives the call. That cache
 * is shared state, so the tests on files call releaseAll before their first access and again at
 * their end.
 */
#include <string>

#include <gtest/gtest.h>

#include "modules/updater/IniFile.h"
#include "modules/updater/ProfileCache.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using updatertest::readText;
using updatertest::writeText;

// The buffer starts out full of '#', so a missing terminator or an untouched buffer shows in the
// result, which is read up to the first NUL. The return value goes to count, to be checked apart
// from the text.
std::u16string get(const std::filesystem::path& path, const char16_t* section, const char16_t* key,
                   std::uint32_t size = 64, const char16_t* defaultValue = nullptr, std::uint32_t* count = nullptr)
{
    std::u16string buffer(size, u'#');
    const std::uint32_t copied = ini::getPrivateProfileString(section, key, defaultValue, buffer.data(), size, path);
    if (count != nullptr)
        *count = copied;
    return std::u16string(buffer.c_str());
}

TEST(ProfileCacheTest, ParsesLinesAsTheyStand)
{
    ini::IniFile file;
    // An entry before the first header belongs to no section. A header needs no line of its own:
    // in "[two]last=z[Three]" the value ends at the next bracket. A header that is never closed
    // starts nothing, which leaves One, two and Three.
    ASSERT_TRUE(file.parse("ignored=1\r\n[One]\r\nkey = value\r\n  indented=\"a \"b\" c\"\r\nnoequals\nlf=x\n"
                           "crlf=y\r\n[two]last=z[Three]\r\nopen=1\r\n[Unclosed\r\nlost=1\r\n"));
    ASSERT_EQ(file.sectionCount(), 3u);
    EXPECT_EQ(std::u16string(file.sectionNameAt(0)), u"One");
    // The key keeps its blank before "=", the value its blank after it.
    EXPECT_EQ(file.getString(u"One", u"key", nullptr), nullptr);
    EXPECT_EQ(std::u16string(file.getString(u"One", u"key ", nullptr)), u" value");
    // Blanks before a key are dropped and names match in either case, while getString hands out
    // the value with its quotes still in place.
    EXPECT_EQ(std::u16string(file.getString(u"ONE", u"INDENTED", nullptr)), u"\"a \"b\" c\"");
    EXPECT_EQ(std::u16string(file.getString(u"one", u"lf", nullptr)), u"x");
    EXPECT_EQ(std::u16string(file.getString(u"one", u"crlf", nullptr)), u"y");
    EXPECT_EQ(file.getString(u"one", u"noequals", nullptr), nullptr);
    EXPECT_EQ(std::u16string(file.getString(u"TWO", u"last", nullptr)), u"z");
    EXPECT_EQ(file.getInt(u"three", u"open", -5), 1);
    EXPECT_EQ(file.findSection(u"Unclosed"), nullptr);
    // A leading double quote is skipped and a double quote ends a name.
    EXPECT_NE(file.findSection(u"\"one\""), nullptr);

    char16_t buffer[8];
    // copyString drops the double quotes, inner ones too. A default is treated alike: "dflt" loses
    // its quotes and is cut to three characters plus the terminator in a buffer of 4.
    ASSERT_TRUE(file.copyString(u"One", u"indented", nullptr, buffer, 8));
    EXPECT_EQ(std::u16string(buffer), u"a b c");
    ASSERT_TRUE(file.copyString(u"One", u"missing", u"\"dflt\"", buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"dfl");
    EXPECT_FALSE(file.copyString(u"One", u"missing", nullptr, buffer, 8));
}

TEST(ProfileCacheTest, IntegersAndHashes)
{
    struct Case
    {
        const char* text;
        std::int32_t value;
    };
    // The default of -1 stands in only for a missing key or section, so an entry without digits,
    // even an empty one, gives 0. Reading stops at the first character that is no digit, and
    // 99999999999 is held at the largest 32-bit value.
    for (const Case& c : {Case{"n=  42abc", 42}, Case{"n=-7", -7}, Case{"n=+3", 3}, Case{"n=abc", 0},
                          Case{"n=99999999999", 2147483647}, Case{"n=", 0}})
    {
        ini::IniFile file;
        file.parse(std::string("[s]\r\n") + c.text + "\r\n");
        EXPECT_EQ(file.getInt(u"s", u"n", -1), c.value) << c.text;
    }
    ini::IniFile file;
    file.parse("[s]\r\n");
    EXPECT_EQ(file.getInt(u"s", u"n", -1), -1);
    EXPECT_EQ(file.getInt(u"t", u"n", -2), -2);
    // CRC-32 of "ABC" (the upper-cased name, quotes skipped).
    EXPECT_EQ(ini::nameHash(u"abc"), 0xA3830348u);
    EXPECT_EQ(ini::nameHash(u"\"a\"Bc"), 0xA3830348u);
}

TEST(ProfileCacheTest, ProfileStringsAndSections)
{
    vqtest::TempDir temp("vq-upd-ini");
    const auto path = temp / "upd.ver";
    writeText(path, "[S]\r\nquoted=\"abc\"\r\nplain=abcdef\r\ninner=a\"b\r\nk2=v2\r\n");
    ini::releaseAll();
    std::uint32_t count = 0;
    // Only quotes around the whole value are taken off; the single one inside a"b stays. The count
    // leaves out the terminator.
    EXPECT_EQ(get(path, u"s", u"QUOTED", 64, nullptr, &count), u"abc");
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(get(path, u"S", u"inner"), u"a\"b");
    EXPECT_EQ(get(path, u"S", u"missing", 64, u"dflt", &count), u"dflt");
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(get(path, u"S", u"missing", 64, nullptr, &count), u"");
    EXPECT_EQ(count, 0u);
    // A value of the buffer's size or longer reports size - 2.
    EXPECT_EQ(get(path, u"S", u"plain", 6, nullptr, &count), u"abcd");
    EXPECT_EQ(count, 4u);
    // Six characters and their terminator just fit into 7, so nothing is cut; with a size of 6
    // only 6 - 2 = 4 came back.
    EXPECT_EQ(get(path, u"S", u"plain", 7, nullptr, &count), u"abcdef");
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(ini::getPrivateProfileString(nullptr, u"plain", u"x", nullptr, 0, path), 0u);
    EXPECT_EQ(ini::getPrivateProfileInt(u"S", nullptr, 9, path), 9);

    char16_t section[64];
    const std::uint32_t written = ini::getPrivateProfileSection(u"s", section, 64, path);
    // The count covers each entry with its own NUL but not the closing one: 13 + 13 + 10 + 6 = 42.
    // One more character is taken so that the closing NUL is compared too.
    const std::u16string all(section, written + 1);
    EXPECT_EQ(all, std::u16string(u"quoted=\"abc\"\0plain=abcdef\0inner=a\"b\0k2=v2\0\0", 43));
    EXPECT_EQ(ini::getPrivateProfileSection(u"s", section, 20, path), 18u);
    EXPECT_EQ(ini::getPrivateProfileSection(u"none", section, 64, path), 0u);
    ini::releaseAll();
}

TEST(ProfileCacheTest, WritesBackWholeAndForgets)
{
    vqtest::TempDir temp("vq-upd-ini");
    const auto path = temp / "new" / "folder" / "update.cfg";
    ini::releaseAll();
    // Neither "new" nor "folder" exists yet; the write has to make them along with the file.
    ASSERT_TRUE(ini::writePrivateProfileString(u"Settings", u"LastUpdate", u"3", path));
    EXPECT_EQ(readText(path), "[Settings]\r\nLastUpdate=3\r\n");
    // The names match in either case, and the spelling already in the file stays when its value is
    // replaced.
    ASSERT_TRUE(ini::writePrivateProfileString(u"settings", u"LASTUPDATE", u"4", path));
    ASSERT_TRUE(ini::writePrivateProfileString(u"Other", u"a", u"\"b\"", path));
    EXPECT_EQ(readText(path), "[Settings]\r\nLastUpdate=4\r\n[Other]\r\na=\"b\"\r\n");
    EXPECT_FALSE(ini::writePrivateProfileString(u"Settings", nullptr, u"x", path));
    EXPECT_FALSE(ini::writePrivateProfileString(nullptr, u"a", nullptr, path));

    // The cached copy answers until it is dropped; then the file is read again.
    writeText(path, "[Settings]\r\nLastUpdate=9\r\n");
    EXPECT_EQ(ini::getPrivateProfileInt(u"Settings", u"LastUpdate", 0, path), 4);
    // With section, key and value all null, the call drops the cached copy instead of setting an
    // entry, so the next read sees the 9 on disk.
    ASSERT_TRUE(ini::writePrivateProfileString(nullptr, nullptr, nullptr, path));
    EXPECT_EQ(ini::getPrivateProfileInt(u"Settings", u"LastUpdate", 0, path), 9);
    writeText(path, "[Settings]\r\nLastUpdate=10\r\n");
    ini::forget(path);
    EXPECT_EQ(ini::getPrivateProfileInt(u"Settings", u"LastUpdate", 0, path), 10);

    // A file that did not load is loaded again on its next use.
    const auto later = temp / "later.ver";
    EXPECT_EQ(ini::getPrivateProfileInt(u"S", u"k", -1, later), -1);
    writeText(later, "[S]\r\nk=5\r\n");
    EXPECT_EQ(ini::getPrivateProfileInt(u"S", u"k", -1, later), 5);
    ini::releaseAll();
}

}  // namespace
