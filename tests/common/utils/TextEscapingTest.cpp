/*
 * Checks the escaping helpers, each for its own target: backslash tokens, XML, JSON, URL decoding,
 * SQL quote state and log lines. The functions are independent of each other, and each test
 * compares literal input with literal output. Inputs with an embedded NUL are built with an
 * explicit length so that the NUL belongs to the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utils/TextEscaping.h"

TEST(TextEscaping, EscapeWithBackslashMarksEveryTokenAndNul)
{
    struct Case
    {
        std::u16string text;
        const char16_t* token;
        std::u16string expected;
    };
    // One backslash goes in front of each place where the token starts, and the search moves on by
    // one character, not by the token's length. In "aaa" the token "aa" starts at 0 and at 1,
    // which gives \a\aa. A NUL is replaced whatever the token is.
    const Case cases[] = {
        {u"a\\\"b\\\"c", u"\\\"", u"a\\\\\"b\\\\\"c"},  // the pair backslash-quote, twice
        {u"it's 'x'", u"\\'", u"it's 'x'"},             // no occurrence
        {u"aaa", u"aa", u"\\a\\aa"},                    // overlapping occurrences each get one
        {std::u16string(u"a\0b", 3), u"\\\"", u"a<<NULL>>b"},
        {std::u16string(u"\0\0", 2), u"\\\"", u"<<NULL>><<NULL>>"},
        {u"abc", u"", u"abc"},  // an empty token escapes nothing
        {u"", u"\\\"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::escapeWithBackslash(c.text, c.token), c.expected);
}

TEST(TextEscaping, XmlEscapeReplacesTheFiveSpecialCharacters)
{
    EXPECT_EQ(utils::xmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
    // Non-ASCII bytes and line breaks pass through unchanged.
    EXPECT_EQ(utils::xmlEscape("\xc3\xa9\n"), "\xc3\xa9\n");
}

TEST(TextEscaping, JsonEscapeMatchesAJsonWriter)
{
    // Expected text from Python's json.dumps(..., ensure_ascii=False) without the quotes.
    EXPECT_EQ(utils::jsonEscape("a\"b\\c\b\f\n\r\t\x01\x1f\x7f \xc3\xa9/"),
              "a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9/");
    EXPECT_EQ(utils::jsonEscape(std::string("\0", 1)), "\\u0000");
    EXPECT_EQ(utils::jsonEscape(""), "");
}

TEST(TextEscaping, UrlDecode)
{
    struct Case
    {
        const char* text;
        std::optional<std::string> decoded;
    };
    // A plus sign becomes a space, and %00 is a valid NUL byte. After a percent sign two hex
    // digits are required; "%-1" and "% 4" are listed because number parsers such as strtol would
    // accept a sign or a space there.
    const Case cases[] = {
        {"a%41+b", "aA b"},
        {"%e2%82%ac", "\xe2\x82\xac"},
        {"plain", "plain"},
        {"", ""},
        {"%00", std::string(1, '\0')},
        {"a%", std::nullopt},
        {"a%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%4g", std::nullopt},
        {"%-1", std::nullopt},
        {"% 4", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::urlDecode(c.text), c.decoded) << c.text;
}

TEST(TextEscaping, HasOpenQuoteTracksLiterals)
{
    struct Case
    {
        const char* text;
        bool backslashEscapes;
        bool open;
    };
    // Each apostrophe that is not escaped flips the state, so "it's" ends open and the four
    // apostrophes of 'it''s' end closed. Whether a backslash escapes depends on the flag: the same
    // text it\'s is closed with it and open without it.
    const Case cases[] = {
        {"it's", true, true},    {"it\\'s", true, false},
        {"it\\'s", false, true}, {"'it''s'", false, false},          // a doubled apostrophe keeps the literal's state
        {"'it''s", false, true}, {"SELECT 'a\\\\' x", true, false},  // an escaped backslash does not escape the quote
        {"", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::hasOpenQuote(c.text, c.backslashEscapes), c.open) << c.text;
}

TEST(TextEscaping, EscapeForLogKeepsOneLineAndABound)
{
    struct Case
    {
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    };
    // The bound applies to the escaped output without the closing note, while the note counts
    // input bytes left out. For "ab\ncd" with 3, the two-byte escape would make 4, so the output
    // stops after "ab" and 3 input bytes remain.
    const Case cases[] = {
        {"GET /a?b=c", 64, "GET /a?b=c"},
        {"a\r\nb\tc\\d", 64, "a\\r\\nb\\tc\\\\d"},
        {std::string("x\0y\x1b[2J\x7f", 8), 64, "x\\x00y\\x1B[2J\\x7F"},
        {"\xc3\xa9t\xc3\xa9", 64, "\xc3\xa9t\xc3\xa9"},                                            // valid UTF-8 stays
        {"\xc2\x85|\xe2\x80\xa8|\xe2\x80\xa9", 64, "\\xC2\\x85|\\xE2\\x80\\xA8|\\xE2\\x80\\xA9"},  // NEL, LS, PS
        {"\xff\xc3(\xed\xa0\x80", 64, "\\xFF\\xC3(\\xED\\xA0\\x80"},  // not UTF-8, a surrogate
        {"abcdef", 4, "abcd...(2 more bytes)"},
        {"ab\ncd", 3, "ab...(3 more bytes)"},    // an escape is never cut
        {"a\xc3\xa9", 2, "a...(2 more bytes)"},  // nor a character
        {"", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::escapeForLog(c.text, c.maxBytes), c.expected) << c.text;
}
