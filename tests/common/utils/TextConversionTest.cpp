#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "common/utils/TextConversion.h"

TEST(TextConversion, RoundTripsEveryPlane)
{
    // UTF-8 and UTF-16LE forms from Python's str.encode.
    const std::u16string wide = u"a\u00e9\u20ac\U0001F600z";
    const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    EXPECT_EQ(utils::toUtf8(wide), utf8);
    EXPECT_EQ(utils::toWide(utf8), wide);
    EXPECT_EQ(utils::toWideReplacing(utf8), wide);
    EXPECT_EQ(utils::toUtf8(u""), "");
    EXPECT_EQ(utils::toWide(""), u"");
    // An embedded NUL is data, not an end.
    EXPECT_EQ(utils::toWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(TextConversion, ToUtf8CombinesPairsAndReplacesLoneSurrogates)
{
    struct Case
    {
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {u"\xD83D\xDE00", "\xf0\x9f\x98\x80"},          // a valid pair is one code point
        {u"\xD83D", "\xef\xbf\xbd"},                    // high surrogate at the end
        {u"\xDE00x", "\xef\xbf\xbdx"},                  // low surrogate alone
        {u"\xD83Dx", "\xef\xbf\xbdx"},                  // high surrogate followed by no low one
        {u"\xDE00\xD83D", "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair
        {u"\xD83D\xD83D\xDE00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::toUtf8(c.wide), c.utf8);
}

TEST(TextConversion, InvalidUtf8EmptiesStrictResultAndIsReplacedInLenientOne)
{
    struct Case
    {
        std::string utf8;
        std::u16string replaced;
    };
    const Case cases[] = {
        {"a\xff"
         "b",
         u"a\uFFFDb"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"ab\xe2\x82", u"ab\uFFFD"},                        // truncated at the end
        {"\xe2\x82x", u"\uFFFDx"},
        {"\x80", u"\uFFFD"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utils::toWide(c.utf8), u"");
        EXPECT_FALSE(utils::isValidUtf8(c.utf8));
        EXPECT_EQ(utils::toWideReplacing(c.utf8), c.replaced);
    }
    EXPECT_TRUE(utils::isValidUtf8("\xf4\x8f\xbf\xbf"));
}

TEST(TextConversion, ToLowerInPlaceFollowsTheProcessLocale)
{
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::u16string text = u"ABC\u00C9\u0130xyz\xD83D";
    utils::toLowerInPlace(text);
    EXPECT_EQ(text, u"abc\u00E9ixyz\xD83D");
    std::setlocale(LC_CTYPE, previous.c_str());
}
