#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using bundle::StringTable;

TEST(StringTableTest, ResolvesIdsFromOneWithEmptyAndErrorTexts)
{
    pbEvents::EventLog bundle;
    bundle.add_strings("first");
    bundle.add_strings("second");
    const StringTable table = StringTable::fromBundle(bundle);

    struct Case
    {
        std::uint32_t id;
        std::u16string text;
    };
    const Case cases[] = {
        {0, u""}, {1, u"first"}, {2, u"second"}, {3, u""}, {0x7FFFFFFF, u""}, {0xFFFFFFFE, u""}, {0xFFFFFFFF, u"#ERR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.text(c.id), c.text) << c.id;
    EXPECT_TRUE(table.failedIds().empty());
}

TEST(StringTableTest, ConvertsUtf8ToUtf16WithSurrogatePairs)
{
    // Expected units from Python: "é€😀".encode("utf-16-be") == 00e9 20ac d83d de00.
    StringTable table;
    table.add("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(table.text(1), (std::u16string{0x00E9, 0x20AC, 0xD83D, 0xDE00}));
}

TEST(StringTableTest, InvalidOrEmptyEntriesBecomeEmptyAndKeepTheirPlace)
{
    const std::vector<std::string> entries = {
        "ok",
        std::string("\xC0\x80", 2),  // overlong NUL
        "\xED\xA0\x80",              // UTF-16 surrogate encoded in UTF-8
        "\xF4\x90\x80\x80",          // above U+10FFFF
        "\xE2\x82",                  // truncated sequence
        "\x80",                      // lone continuation byte
        "a\xFFz",                    // byte that never occurs in UTF-8
        "",                          // empty
        std::string("\0\0", 2),      // only NULs
        std::string("tail\0\0", 6),  // trailing NULs are dropped
        std::string("in\0side", 7),  // an inner NUL stays
        "last",
    };
    StringTable table;
    for (const std::string& entry : entries)
        table.add(entry);

    EXPECT_EQ(table.size(), entries.size());
    EXPECT_EQ(table.failedIds(), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    for (std::uint32_t id : table.failedIds())
        EXPECT_EQ(table.text(id), u"") << id;
    EXPECT_EQ(table.text(10), u"tail");
    EXPECT_EQ(table.text(11), std::u16string(u"in\0side", 7));
    EXPECT_EQ(table.text(12), u"last");
}

}  // namespace
