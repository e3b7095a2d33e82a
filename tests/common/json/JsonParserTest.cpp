/*
 * Feeds JSON text to the parser and checks the values it builds or the error it throws. Malformed
 * input goes through a helper that returns the caught error, so a test can look at its message,
 * line, column and excerpt. Accepted input is read back through the document's accessors for
 * number kind, text and line. Further tests cover the limits: nesting depth, number ranges,
 * forbidden characters, duplicate names, and what happens to a stream or an output pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace
{

// Returns a copy of the error the parser throws. An exception of another type passes through and
// fails the calling test.
utils::JsonParserError parseError(std::string_view text, bool caseSensitive = true)
{
    try
    {
        utils::JsonValue::parseTextShared(text, caseSensitive);
    }
    catch (const utils::JsonParserError& error)
    {
        return error;
    }
    // FAIL and the ASSERT macros need a function returning void, so a non-fatal failure is
    // recorded and a blank error returned; the caller's comparison then runs on that.
    ADD_FAILURE() << "parsed without error: " << text;
    return utils::JsonParserError(0, "");
}

// nested(2, "1") gives "[[1]]".
std::string nested(int depth, std::string_view inner)
{
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonParserTest, RejectsMalformedInputWithItsMessage)
{
    struct Case
    {
        std::string input;
        std::string message;
    };
    // The number rows sit just past a limit: 18446744073709551616 is 2^64, one above the unsigned
    // range, and -9223372036854775809 is one below the signed one. An exponent too small for a
    // double is refused like one too large. The last two rows both reach level 256, because a
    // number inside 255 arrays counts as a level of its own.
    const Case cases[] = {
        {"[1,2,]", "an unexpected token ']'. A next array element expected"},
        {"{\"a\":1,}", "an unexpected '}'. A next field name expected"},
        {"{\"a\":1,\"a\":2}", "found key duplicate in object"},
        {"12", "A valid JSON document must be either an array or an object"},
        {"\"text\"", "A valid JSON document must be either an array or an object"},
        {"", "an unexpected token. a value expected"},
        {"   ", "an unexpected token. a value expected"},
        {"[1.2.3]", "a bad number"},
        {"[1-2]", "a bad number"},
        {"[-]", "a bad number"},
        {"[-.5]", "a bad number"},
        {"[1e400]", "a bad number"},
        {"[1e-400]", "a bad number"},
        {"[18446744073709551616]", "a bad number"},
        {"[-9223372036854775809]", "a bad number"},
        {"[.5]", "'.' - an unrecognized token"},
        {"[tru]", "an unrecognized token"},
        {"[True]", "'T' - an unrecognized token"},
        {"[nul", "an unrecognized token"},
        {"[1", "an unexpected token. ',' expected"},
        {"[1 2]", "an unexpected token. ',' expected"},
        {"[", "end of file before end of the array"},
        {"{", "end of file before end of the object"},
        {"{\"a\":1", "end of file before end of the object"},
        {"{\"a\":1 \"b\":2}", "an unexpected token. ',' expected"},
        {"{1:2}", "an unexpected token. A field name expected"},
        {"{\"a\" 1}", "an unexpected token. ':' expected"},
        {"{\"a\":}", "an unexpected token. a value expected"},
        {"[\"abc", "end of file before end of the string"},
        {"[\"\\u12", "end of file before end of escaped char"},
        {"[\"\\u12G4\"]", "invalid unicode escaped char"},
        {nested(256, ""), "maximum nesting depth exceeded"},
        {nested(255, "1"), "maximum nesting depth exceeded"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.input).what(), c.message) << c.input;
}

// Lines and columns count from 1: in "[1,2,]" the closing bracket that raises the error is the
// sixth character.
TEST(JsonParserTest, ErrorPositionAndExcerpt)
{
    auto error = parseError("[1,2,]");
    EXPECT_EQ(error.line(), 1u);
    EXPECT_EQ(error.column(), 6u);
    ASSERT_EQ(error.excerpt().size(), 1u);
    EXPECT_EQ(error.excerpt()[0].text, "[1,2,]");

    const std::string text = "{\r\n  \"a\": 1,  \r\n  \"b\" 2\n}";
    error = parseError(text);
    EXPECT_EQ(error.line(), 3u);
    EXPECT_EQ(error.column(), 6u);  // the space before 2: the last character read
    ASSERT_EQ(error.excerpt().size(), 2u);
    EXPECT_EQ(error.excerpt()[0].number, 2u);
    // The excerpt holds the line of the error and the one before it. Trailing blanks and the
    // carriage return are cut, while leading blanks stay so that columns still fit.
    EXPECT_EQ(error.excerpt()[0].text, "  \"a\": 1,");
    EXPECT_EQ(error.excerpt()[1].text, "  \"b\" 2");
    // The caret has to stand under column 6. The prefix "0003:" takes five characters, so ten
    // blanks come before it.
    EXPECT_EQ(error.describe("body", text), "body: an invalid JSON at (3,6). an unexpected token. ':' expected."
                                            "\r\n0002:  \"a\": 1,"
                                            "\r\n0003:  \"b\" 2"
                                            "\r\n          ^"
                                            " JSON:\"\r\n" +
                                                text + "\"\r\n");
}

// Column 0 and an empty excerpt mark this kind of error, which keeps the text around the character
// out of the report. The position counts from 1 over the whole body: the 0x01 byte follows 20
// other characters.
TEST(JsonParserTest, ForbiddenCharactersReportPositionButNotTheBody)
{
    auto error = parseError("{\"password\": \"secret\x01value\"}");
    EXPECT_STREQ(error.what(), "A forbidden character was found in a body: position 21, code 0x01");
    EXPECT_EQ(error.line(), 1u);
    EXPECT_EQ(error.column(), 0u);
    EXPECT_TRUE(error.excerpt().empty());

    EXPECT_STREQ(parseError("[1,\x7F]").what(), "A forbidden character was found in a body: position 4, code 0x7F");
    EXPECT_STREQ(parseError("\n\n[\x1F]").what(), "A forbidden character was found in a body: position 4, code 0x1F");
    EXPECT_EQ(parseError("\n\n[\x1F]").line(), 3u);
    // In a string, DEL and the whitespace controls are data.
    auto doc = utils::JsonValue::parseTextDefault("[\"a\x7F\tb\r\nc\"]");
    EXPECT_EQ(doc->asArray().elements()[0]->text(), "a\x7F\tb\r\nc");
    // A NUL byte is forbidden; an escaped one is data.
    EXPECT_STREQ(parseError(std::string_view("[\0]", 3)).what(),
                 "A forbidden character was found in a body: position 2, code 0x00");
    // The expected text is built with a length because a plain literal would end at the NUL and
    // compare as empty.
    EXPECT_EQ(utils::JsonValue::parseTextDefault("[\"\\u0000\"]")->asArray().elements()[0]->text(),
              std::string(1, '\0'));
}

// A fraction or an exponent makes a Double even when the value is whole, as in 1e5. Other numbers
// are Int while they fit the signed 64-bit range and UInt above it, so 9223372036854775808, which
// is 2^63, is the first UInt.
TEST(JsonParserTest, NumberKinds)
{
    auto doc = utils::JsonValue::parseTextDefault(
        "[1e5, 1.5e2, 9223372036854775808, -1, 0, -0.0, 2E-3, 18446744073709551615]");
    const auto& e = doc->asArray().elements();
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0]->kind(), utils::JsonValue::Double);
    EXPECT_EQ(e[0]->doubleValue(), 100000.0);
    EXPECT_EQ(e[1]->kind(), utils::JsonValue::Double);
    EXPECT_EQ(e[1]->doubleValue(), 150.0);
    EXPECT_EQ(e[2]->kind(), utils::JsonValue::UInt);
    EXPECT_EQ(e[2]->asUInt64(), 9223372036854775808ull);
    EXPECT_EQ(e[3]->kind(), utils::JsonValue::Int);
    EXPECT_EQ(e[3]->asInt(), -1);
    EXPECT_EQ(e[4]->kind(), utils::JsonValue::Int);
    EXPECT_EQ(e[5]->kind(), utils::JsonValue::Double);
    // -0.0 compares equal to 0.0, so the sign bit is the one way to see that the minus was kept.
    EXPECT_TRUE(std::signbit(e[5]->doubleValue()));
    EXPECT_EQ(e[6]->doubleValue(), 0.002);
    EXPECT_EQ(e[7]->asUInt64(), UINT64_MAX);
}

TEST(JsonParserTest, ANumberIsTakenOnlyWhenTheWholeTokenIsOne)
{
    // Refused rows leave kind and value at their defaults, which the loop does not read for them.
    struct Case
    {
        std::string number;
        bool accepted;
        utils::JsonValue::Kind kind = utils::JsonValue::Null;
        double value = 0.0;
    };
    // Accepted: the JSON number grammar, plus what this reader allows beyond the plain grammar:
    // integers past the signed 64-bit range read as unsigned, and the integer "-0" stays an integer.
    // Refused: a conversion would have read a prefix of these and dropped the rest.
    const Case cases[] = {
        {"0", true, utils::JsonValue::Int, 0.0},
        {"-0", true, utils::JsonValue::Int, 0.0},
        {"-0.0", true, utils::JsonValue::Double, -0.0},
        {"10", true, utils::JsonValue::Int, 10.0},
        {"0.5", true, utils::JsonValue::Double, 0.5},
        {"1E5", true, utils::JsonValue::Double, 1e5},
        {"1e+5", true, utils::JsonValue::Double, 1e5},
        {"1e05", true, utils::JsonValue::Double, 1e5},
        {"-1.25e-2", true, utils::JsonValue::Double, -0.0125},
        {"0e0", true, utils::JsonValue::Double, 0.0},
        {"9223372036854775807", true, utils::JsonValue::Int, 9223372036854775807.0},
        {"-9223372036854775808", true, utils::JsonValue::Int, -9223372036854775808.0},
        {"9223372036854775808", true, utils::JsonValue::UInt, 9223372036854775808.0},
        {"1e2e3", false},
        {"1.5e3e4", false},
        {"1e5.5", false},
        {"1.0e", false},
        {"1e", false},
        {"1e+", false},
        {"1E-", false},
        {"-2.", false},
        {"1.", false},
        {"1.e5", false},
        {"01", false},
        {"007", false},
        {"-01", false},
        {"00", false},
        {"-0.0.0", false},
        {"1+2", false},
        {"1e+-2", false},
        {"--1", false},
    };
    for (const auto& c : cases)
    {
        const std::string text = "[" + c.number + "]";
        if (!c.accepted)
        {
            EXPECT_STREQ(parseError(text).what(), "a bad number") << c.number;
            continue;
        }
        auto doc = utils::JsonValue::parseTextDefault(text);
        const auto& value = *doc->asArray().elements().at(0);
        EXPECT_EQ(value.kind(), c.kind) << c.number;
        // As a double, 9223372036854775807 rounds to 2^63, the same value as the UInt row after
        // it, so the kind check above is what tells the two apart.
        EXPECT_EQ(value.asDouble(), c.value) << c.number;
        // The sign is checked for doubles alone: the integer "-0" has no negative zero to keep.
        if (c.kind == utils::JsonValue::Double)
        {
            EXPECT_EQ(std::signbit(value.doubleValue()), std::signbit(c.value)) << c.number;
        }
    }
}

TEST(JsonParserTest, StringEscapes)
{
    struct Case
    {
        std::string input;  // a JSON string literal
        std::string expected;
    };
    // Expected bytes as Python's json.loads(...).encode('utf-8', 'replace') gives them, with lone
    // surrogates as U+FFFD.
    const Case cases[] = {
        {R"("a\u00e9")", "a\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\u0041")", "\xEF\xBF\xBD"
                              "A"},
        {R"("\ud83d\n")", "\xEF\xBF\xBD\n"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\q")", "q"},
        {"\"raw \xE2\x82\xAC bytes\"", "raw \xE2\x82\xAC bytes"},
    };
    // The literal is wrapped in an array because a bare string is refused as a document.
    for (const auto& c : cases)
    {
        auto doc = utils::JsonValue::parseTextDefault("[" + c.input + "]");
        EXPECT_EQ(doc->asArray().elements()[0]->text(), c.expected) << c.input;
    }
}

// The flag decides whether "a" and "A" are the same name, so the same text passes with true and is
// a duplicate with false.
TEST(JsonParserTest, DuplicateNamesFollowTheComparator)
{
    EXPECT_NO_THROW(utils::JsonValue::parseTextShared("{\"a\":1,\"A\":2}", true));
    EXPECT_STREQ(parseError("{\"a\":1,\"A\":2}", false).what(), "found key duplicate in object");
}

TEST(JsonParserTest, NestingLimitAndTrailingText)
{
    // The deepest accepted inputs, one level short of the refused ones: 255 arrays, or 254 arrays
    // with a number inside.
    EXPECT_NO_THROW(utils::JsonValue::parseTextDefault(nested(255, "")));
    EXPECT_NO_THROW(utils::JsonValue::parseTextDefault(nested(254, "1")));
    // Parsing ends with the root's closing bracket, so even an unfinished object after it raises
    // no error.
    auto doc = utils::JsonValue::parseTextDefault("[1] trailing {");
    EXPECT_EQ(doc->asArray().elements().size(), 1u);
}

TEST(JsonParserTest, ValuesRememberTheirLine)
{
    auto doc = utils::JsonValue::parseTextDefault("{\n\"a\":\n[1,\n2],\n\"b\": {}\n}");
    EXPECT_EQ(doc->line(), 1u);
    auto a = doc->asObject().find("a");
    EXPECT_EQ(a->line(), 3u);
    EXPECT_EQ(a->asArray().elements()[1]->line(), 4u);
    EXPECT_EQ(doc->asObject().find("b")->line(), 5u);
}

TEST(JsonParserTest, StreamIsLeftAfterTheRootAndFailureKeepsTheOutput)
{
    std::istringstream in("xx{\"a\": [1]}  rest");
    // Skips "xx", so parsing has to begin at the stream's current position and not at its start.
    in.seekg(2);
    utils::JsonValuePtr out;
    utils::JsonValue::parseStream(out, in, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->asObject().find("a")->asArray().elements().size(), 1u);
    std::string rest;
    // The two blanks after the root must still be there, so the parser may not read ahead past the
    // closing brace.
    std::getline(in, rest);
    EXPECT_EQ(rest, "  rest");

    // Starts from a non-empty pointer, so a parser that cleared or replaced the output before
    // failing would be noticed.
    utils::JsonValuePtr kept = utils::JsonValue::makeNull();
    EXPECT_THROW(utils::JsonValue::parseTextInto(kept, "[1,", true), utils::JsonParserError);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind(), utils::JsonValue::Null);
}

}  // namespace
