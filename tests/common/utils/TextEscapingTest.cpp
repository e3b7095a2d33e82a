#include <gtest/gtest.h>

#include <string>

#include "common/utils/TextEscaping.h"

TEST(TextEscaping, EscapeWithBackslashMarksEveryTokenAndNul)
{
    struct Case { std::u16string text; const char16_t* token; std::u16string expected; };
    const Case cases[] = {
        {u"a\\\"b\\\"c", u"\\\"", u"a\\\\\"b\\\\\"c"},          // the pair backslash-quote, twice
        {u"it's 'x'", u"\\'", u"it's 'x'"},                      // no occurrence
        {u"aaa", u"aa", u"\\a\\aa"},                             // overlapping occurrences each get one
        {std::u16string(u"a\0b", 3), u"\\\"", u"a<<NULL>>b"},
        {std::u16string(u"\0\0", 2), u"\\\"", u"<<NULL>><<NULL>>"},
        {u"abc", u"", u"abc"},                                   // an empty token escapes nothing
        {u"", u"\\\"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::escapeWithBackslash(c.text, c.token), c.expected);
}

TEST(TextEscaping, XmlEscapeReplacesTheFiveSpecialCharacters)
{
    EXPECT_EQ(utils::xmlEscape("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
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
    struct Case { const char* text; std::optional<std::string> decoded; };
    const Case cases[] = {
        {"a%41+b", "aA b"},       {"%e2%82%ac", "\xe2\x82\xac"}, {"plain", "plain"}, {"", ""},
        {"%00", std::string(1, '\0')},
        {"a%", std::nullopt},     {"a%4", std::nullopt},          {"%zz", std::nullopt},
        {"%4g", std::nullopt},    {"%-1", std::nullopt},          {"% 4", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::urlDecode(c.text), c.decoded) << c.text;
}

TEST(TextEscaping, HasOpenQuoteTracksLiterals)
{
    struct Case { const char* text; bool backslashEscapes; bool open; };
    const Case cases[] = {
        {"it's", true, true},
        {"it\\'s", true, false},
        {"it\\'s", false, true},
        {"'it''s'", false, false},             // a doubled apostrophe keeps the literal's state
        {"'it''s", false, true},
        {"SELECT 'a\\\\' x", true, false},     // an escaped backslash does not escape the quote
        {"", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::hasOpenQuote(c.text, c.backslashEscapes), c.open) << c.text;
}
