/*
 * Checks the string helpers on fixed inputs, chiefly at the edges: full buffers, split characters,
 * bad encodings and number overflow. Sizes passed in count the terminator, but results differ by
 * function: the UTF-8 and wide conversions count it, while formatting and unescaping do not.
 * Several checks build on the text an earlier line left in the same buffer, so their order
 * matters.
 */
#include "corelib/runtime/StringHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(RuntimeStrings, BoundedCopiesAppendsAndFormats)
{
    char narrow[8];
    // A size of 4 leaves room for three characters and the terminator.
    EXPECT_STREQ(corelib::strCopy(narrow, 4, "abcdef"), "abc");
    EXPECT_STREQ(corelib::copyString(narrow, 8, "abcdef", 2), "ab");
    // The size is that of the whole buffer, not of the free part: "ab" plus "cde" and the
    // terminator fill the 6.
    EXPECT_STREQ(corelib::strAppend(narrow, 6, "cdef"), "abcde");
    EXPECT_STREQ(corelib::strAppend(narrow, 6, "xyz"), "abcde");  // already full
    corelib::strCopy(narrow, 8, "ab");
    EXPECT_STREQ(corelib::strAppendN(narrow, 8, "cdef", 2), "abcd");
    char untouched[2] = {'q', 'q'};
    // With a size of 0 nothing is written, not even a terminator.
    corelib::strCopy(untouched, 0, "abc");
    EXPECT_EQ(untouched[0], 'q');

    char formatted[8];
    // Returns the characters stored, unlike snprintf, which returns the length needed: of eight
    // digits seven fit, so the result is 7.
    EXPECT_EQ(corelib::strFormat(formatted, 8, "%d", 12345678), 7);
    EXPECT_STREQ(formatted, "1234567");
    EXPECT_EQ(corelib::strFormat(formatted, 8, "%s-%d", "a", 5), 3);
    EXPECT_STREQ(formatted, "a-5");
    EXPECT_EQ(corelib::strFormat(formatted, 0, "%d", 1), 0);

    char16_t wide[6];
    EXPECT_EQ(std::u16string(corelib::wcsCopy(wide, 4, u"abcdef")), u"abc");
    EXPECT_EQ(std::u16string(corelib::wcsAppend(wide, 6, u"\u00e9\u00e9\u00e9")), u"abc\u00e9\u00e9");
    EXPECT_EQ(std::u16string(corelib::copyWideString(wide, 6, u"xyz", 1)), u"x");
    EXPECT_EQ(std::u16string(corelib::wcsAppendN(wide, 6, u"12345", 2)), u"x12");
}

TEST(RuntimeStrings, Conversions)
{
    char16_t wide[16];
    // A null buffer only measures: four characters and the terminator make 5.
    EXPECT_EQ(corelib::utf8ToWide("caf\xC3\xA9", nullptr, 0), 5u);
    EXPECT_EQ(corelib::utf8ToWide("caf\xC3\xA9", wide, 16), 5u);
    EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
    // The emoji takes two UTF-16 units, so the whole text needs 4. With room for 3 it is left out,
    // and "a" plus the terminator gives 2.
    EXPECT_EQ(corelib::ansiToWide("a\xF0\x9F\x98\x80", wide, 3), 2u);  // the pair is not split
    EXPECT_EQ(std::u16string(wide), u"a");
    // The literal is split because "b" would otherwise be read as part of the hex escape. The
    // invalid byte becomes one U+FFFD.
    EXPECT_EQ(corelib::utf8ToWide("a\xFF"
                                  "b",
                                  wide, 16),
              4u);
    EXPECT_EQ(std::u16string(wide), u"a\uFFFDb");

    char narrow[16];
    EXPECT_EQ(corelib::utf8LengthOfWide(u"a\u00e9\U0001F600"), 1u + 2u + 4u + 1u);
    EXPECT_EQ(corelib::wideToUtf8(u"a\u00e9\U0001F600", nullptr, 0), 8u);
    EXPECT_EQ(corelib::wideToUtf8(u"a\u00e9\U0001F600", narrow, 16), 8u);
    EXPECT_STREQ(narrow, "a\xC3\xA9\xF0\x9F\x98\x80");
    // The emoji's four bytes no longer fit, so the result is 0, yet the buffer keeps the
    // terminated part that did. utf8ToWide returns the shortened count instead.
    EXPECT_EQ(corelib::wideToUtf8(u"a\u00e9\U0001F600", narrow, 5), 0u);
    EXPECT_STREQ(narrow, "a\xC3\xA9");
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    // A surrogate without its partner becomes U+FFFD, three bytes in UTF-8: 1 + 3 + 1 and the
    // terminator make 6.
    EXPECT_EQ(corelib::wideToUtf8(lone, narrow, 16), 6u);
    EXPECT_STREQ(narrow, "x\xEF\xBF\xBDy");
    corelib::wideToAnsi(u"ab\u00e9", narrow, 4);
    EXPECT_STREQ(narrow, "ab");  // never half a character
    EXPECT_EQ(corelib::wideToAnsiLength(u"ab\u00e9"), 5u);

    struct Case
    {
        std::uint32_t codePoint;
        std::string bytes;
    };
    // The last two values lie beyond Unicode and use the old five and six byte forms, which is why
    // the buffer below has six bytes.
    const Case cases[] = {{0x41, "A"},
                          {0xE9, "\xC3\xA9"},
                          {0x20AC, "\xE2\x82\xAC"},
                          {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                          {0x200000, "\xF8\x88\x80\x80\x80"},
                          {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"}};
    for (const Case& c : cases)
    {
        char bytes[6];
        const int size = corelib::utf8EncodeCodePoint(c.codePoint, bytes, sizeof bytes);
        EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(size)), c.bytes) << c.codePoint;
    }
    char small[3];
    // Needs four bytes, so with three the encoder returns 0 instead of a partial sequence.
    EXPECT_EQ(corelib::utf8EncodeCodePoint(0x10FFFF, small, 3), 0);
}

TEST(RuntimeStrings, NumberParsing)
{
    struct Case
    {
        const char* text;
        int base;
        int result;
        std::uint32_t value;
        std::size_t consumed;
    };
    // Base 0 goes by the prefix: 0x is hexadecimal and a leading 0 octal, so "017" is 15. Skipped
    // blanks count as consumed, giving 5 for " 0x1F". One above the 32-bit maximum fails instead
    // of wrapping.
    const Case cases[] = {
        {"42", 10, 0, 42, 2},         {" 0x1F rest", 0, 0, 31, 5},
        {"017", 0, 0, 15, 3},         {"4294967295", 10, 0, 4294967295u, 10},
        {"4294967296", 10, -1, 7, 0}, {"abc", 10, -1, 7, 0},
        {"ff", 16, 0, 255, 2},        {"12x", 10, 0, 12, 2},
    };
    for (const Case& c : cases)
    {
        // The 7 is a marker: failing cases expect it back, which shows that a failed parse leaves
        // the value alone.
        std::uint32_t value = 7;
        const char* end = nullptr;
        EXPECT_EQ(corelib::parseLong(c.text, &value, &end, c.base), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.result == 0)
        {
            EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed) << c.text;
        }
    }
    std::int32_t signedValue = 5;
    EXPECT_EQ(corelib::parseSignedLong("-2147483648", &signedValue, nullptr, 10), 0);
    EXPECT_EQ(signedValue, INT32_MIN);
    EXPECT_EQ(corelib::parseSignedLong("2147483648", &signedValue, nullptr, 10), -1);
    EXPECT_EQ(corelib::parseSignedLong("-", &signedValue, nullptr, 10), -1);
    // Still the value of the first parse, since both failures left it untouched.
    EXPECT_EQ(signedValue, INT32_MIN);
    std::uint32_t wideValue = 0;
    const char16_t* wideEnd = nullptr;
    EXPECT_EQ(corelib::parseWideUnsigned(u"123z", &wideValue, &wideEnd, 10), 0);
    EXPECT_EQ(wideValue, 123u);
    EXPECT_EQ(*wideEnd, u'z');
    EXPECT_EQ(corelib::parseWideLong(u"-77", &signedValue, nullptr, 10), 0);
    EXPECT_EQ(signedValue, -77);
}

TEST(RuntimeStrings, ComparingSearchingAndEditing)
{
    EXPECT_EQ(corelib::strICmpAscii("Content-Type", "content-type"), 0);
    // By raw code "a" comes after "B", so a negative result shows that case is folded before
    // ordering.
    EXPECT_LT(corelib::strICmpAscii("a", "B"), 0);
    EXPECT_EQ(corelib::wcsICmpAscii(u"ABC", u"abc"), 0);
    EXPECT_NE(corelib::wcsICmpAscii(u"\u00c9", u"\u00e9"), 0);  // ASCII only
    const char16_t* hay = u"Program Files\\Korvan";
    // "Program Files\" is 14 characters long, so the match starts at offset 14.
    EXPECT_EQ(corelib::wcsIStr(hay, u"korVAN"), hay + 14);
    EXPECT_EQ(corelib::wcsIStr(hay, u""), hay);
    EXPECT_EQ(corelib::wcsIStr(hay, u"missing"), nullptr);

    char16_t text[16] = u"xx";
    EXPECT_EQ(corelib::wcsReplaceAll(text, 16, u"x", u"yy"), 2);
    EXPECT_EQ(std::u16string(text), u"yyyy");
    char16_t tight[6] = u"xxx";
    // Two replacements give "yyyyx", which fills all 6 units with the terminator. The third would
    // need 7, so the call returns 0.
    EXPECT_EQ(corelib::wcsReplaceAll(tight, 6, u"x", u"yy"), 0);
    EXPECT_EQ(std::u16string(tight), u"yyyyx");  // the replacements that fitted stay

    char16_t lower[8] = u"AbC\u00c9D";
    // The count of 3 stops the change before the final D.
    corelib::wcsLowerAscii(lower, 3);
    EXPECT_EQ(std::u16string(lower), u"abc\u00c9D");
    char path[] = "a/b/c";
    corelib::strReplaceChar(path, '/', '\\');
    EXPECT_STREQ(path, "a\\b\\c");

    char16_t assigned[32] = u"%DIR%\\%NAME%.log";
    EXPECT_TRUE(corelib::expandAssignments(assigned, 32, u"%DIR%=C:\\Logs|%NAME%=run"));
    EXPECT_EQ(std::u16string(assigned), u"C:\\Logs\\run.log");
    char16_t cut[8] = u"<v>";
    // Ten digits are cut to the seven that fit beside the terminator, and false reports the cut.
    EXPECT_FALSE(corelib::expandAssignments(cut, 8, u"<v>=0123456789"));
    EXPECT_EQ(std::u16string(cut), u"0123456");
    char16_t looping[16] = u"a";
    // The inserted text is not searched again, otherwise a value containing its own name would
    // never finish. The trailing separator adds no assignment.
    EXPECT_TRUE(corelib::expandAssignments(looping, 16, u"a=a|"));
    EXPECT_EQ(std::u16string(looping), u"a");

    char tokens[] = ",,one, two,,three";
    char* context = nullptr;
    std::string seen;
    // The first call passes the text and later ones null, with context holding the position. Runs
    // of separators count as one, so no empty tokens appear.
    for (char* token = corelib::strToken(tokens, ", ", &context); token != nullptr;
         token = corelib::strToken(nullptr, ", ", &context))
        seen += std::string(token) + "|";
    EXPECT_EQ(seen, "one|two|three|");

    char16_t unescaped[16];
    // A length of -1 reads up to the terminator. %41 and %u0042 become A and B, while %zz is no
    // valid escape and stays, so six characters result.
    EXPECT_EQ(corelib::urlUnescapeWide(u"a%41%u0042%zz", static_cast<std::size_t>(-1), unescaped, 16), 6u);
    EXPECT_EQ(std::u16string(unescaped), u"aAB%zz");
    EXPECT_EQ(corelib::urlUnescapeWide(u"%4", static_cast<std::size_t>(-1), unescaped, 16), 2u);
    EXPECT_EQ(std::u16string(unescaped), u"%4");
    EXPECT_EQ(corelib::urlUnescapeWide(u"abcdef", 6, unescaped, 4), 3u);
    EXPECT_EQ(std::u16string(unescaped), u"abc");
    EXPECT_EQ(corelib::urlUnescapeWide(u"abc", 3, unescaped, 0), 0u);
}

}  // namespace
