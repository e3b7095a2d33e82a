#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resmod/texts/TextEncoding.h"
#include "resmod/texts/WideFormatter.h"

namespace
{
using resmod::FormatArgument;

struct FormatCase
{
    const char16_t* format;
    std::vector<FormatArgument> arguments;
    std::optional<std::u16string> expected;
};

TEST(WideFormatter, ConversionsWidthsPositionsAndCheckedArguments)
{
    const std::u16string wide = u"Zażółć \U0001F600";
    const FormatCase cases[] = {
        {u"%s and %s", {FormatArgument::of(u"one"), FormatArgument::of(wide)}, u"one and " + wide},
        {u"%2$s before %1$s", {FormatArgument::of(u"a"), FormatArgument::of(u"b")}, u"b before a"},
        {u"[%5s]", {FormatArgument::of(u"ab")}, u"[   ab]"},
        {u"%u|%5u|%05u",
         {FormatArgument::of(42u), FormatArgument::of(42u), FormatArgument::of(42u)},
         u"42|   42|00042"},
        {u"%d %05d %d", {FormatArgument::of(-7), FormatArgument::of(-7), FormatArgument::of(7u)}, u"-7 -0007 7"},
        {u"%x %X %08X",
         {FormatArgument::of(0xbeefu), FormatArgument::of(0xbeefu), FormatArgument::of(42u)},
         u"beef BEEF 0000002A"},
        {u"100%% %q %", {}, u"100% %q %"},
        {u"%0$s", {}, u"%0$s"},
        {u"%s %s", {FormatArgument::of(u"only one")}, std::nullopt},
        {u"%3$s", {FormatArgument::of(u"a"), FormatArgument::of(u"b")}, std::nullopt},
        {u"%s", {FormatArgument::of(5u)}, std::nullopt},
        {u"%u", {FormatArgument::of(u"text")}, std::nullopt},
        {u"%x", {FormatArgument::of(-1)}, std::nullopt},
        {u"%99999u", {FormatArgument::of(1u)}, std::nullopt},
    };
    for (const FormatCase& test : cases)
        EXPECT_EQ(resmod::formatWide(test.format, test.arguments), test.expected) << resmod::wideToUtf8(test.format);
}

TEST(WideFormatter, IntoABufferTruncatesAndEndsWithANul)
{
    const std::array arguments{FormatArgument::of(u"0123456789")};
    std::array<char16_t, 4> small{u'x', u'x', u'x', u'x'};
    EXPECT_EQ(resmod::formatWideInto(small.data(), small.size(), u"%s", arguments), 3u);
    EXPECT_EQ(std::u16string(small.data()), u"012");
    std::array<char16_t, 16> large{};
    EXPECT_EQ(resmod::formatWideInto(large.data(), large.size(), u"<%s>", arguments), 12u);
    EXPECT_EQ(std::u16string(large.data()), u"<0123456789>");
    EXPECT_EQ(resmod::formatWideInto(large.data(), 0, u"%s", arguments), 0u);
    EXPECT_EQ(resmod::formatWideInto(large.data(), large.size(), u"%u", arguments), 15u);
    EXPECT_EQ(large[0], u'\0');
}

TEST(TextEncoding, Utf8ToWideCountsEveryUnitItNeeds)
{
    struct Case
    {
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xA9", u"\u00A9"},
        {"\xE9x", u"\uFFFDx"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"\U0001F600\U0001F600"},
        {"", u""},
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(resmod::utf8ToWide(test.utf8), test.wide);
        EXPECT_EQ(resmod::utf8WideLength(test.utf8), test.wide.size());
    }
    EXPECT_EQ(resmod::wideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(resmod::wideToUtf8(std::u16string(1, u'\xD83D')), "\xED\xA0\xBD");
}
}  // namespace
