#include "corelib/runtime/BinaryJsonReader.h"
#include "corelib/runtime/BinaryJsonValue.h"
#include "corelib/runtime/CBuffer.h"
#include "corelib/runtime/JsonCharacters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::vector<std::uint8_t> imageOf(const std::string& text, int budget = 500)
{
    const corelib::BinaryJsonDocument document = corelib::parseBinaryJson(text.data(), text.size(), budget);
    if (document.buffer == nullptr)
        return {};
    return std::vector<std::uint8_t>(document.buffer->data(), document.buffer->data() + document.buffer->size());
}

std::uint32_t read32(const std::vector<std::uint8_t>& image, std::size_t at)
{
    return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | std::uint32_t(image[at + 3]) << 24;
}

corelib::BinaryJsonValue parse(const std::string& text, int budget = 500)
{
    return corelib::jsonParse(text.data(), text.size(), 0, budget);
}

std::string text(const corelib::BinaryJsonValue& value, const char* fallback = "<default>")
{
    corelib::SharedText shared = value.asString(fallback);
    return std::string(shared.narrowView());
}

TEST(BinaryJsonReader, ImageOfASmallArray)
{
    const auto image = imageOf("[1,2]");
    const std::vector<std::uint8_t> expected = {
        4,    0,  0, 0, 26, 0, 0, 0,                  // header: 4, root offset
        1,    1,  0, 0, 0,  0, 0, 0, 0,               // 1 at 8
        1,    2,  0, 0, 0,  0, 0, 0, 0,               // 2 at 17
        4,    2,  0, 0, 0,  8, 0, 0, 0, 17, 0, 0, 0,  // the array at 26
        0xFF, 39, 0, 0, 0,                            // closing checkpoint
    };
    EXPECT_EQ(image, expected);
}

TEST(BinaryJsonReader, NumbersTakeTheirTags)
{
    struct Case
    {
        const char* text;
        std::uint8_t tag;
    };
    const Case cases[] = {
        {"18446744073709551615", 8},
        {"9223372036854775808", 8},
        {"9223372036854775807", 1},
        {"-9223372036854775808", 1},
        {"18446744073709551616", 2},
        {"-9223372036854775809", 2},
        {"1.5", 2},
        {"1e3", 2},
        {"007", 1},
        {"-0", 1},
    };
    for (const Case& c : cases)
    {
        const auto image = imageOf(c.text);
        ASSERT_FALSE(image.empty()) << c.text;
        EXPECT_EQ(image[read32(image, 4)], c.tag) << c.text;
    }
    EXPECT_EQ(parse("-9223372036854775808").asInt(0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse("18446744073709551616").asDouble(0), 18446744073709551616.0);
    EXPECT_EQ(parse("-9223372036854775809").asDouble(0), -9223372036854775809.0);
    EXPECT_EQ(parse("18446744073709551615").asDouble(0), 18446744073709551615.0);
    EXPECT_EQ(parse("0.1").asDouble(0), 0.1);
    EXPECT_EQ(parse("-2.5e-3").asDouble(0), -2.5e-3);
    EXPECT_TRUE(std::isinf(parse("1e999").asDouble(0)));
}

TEST(BinaryJsonReader, RefusedTexts)
{
    const char* refused[] = {"tru",    "[1,]",        "{\"a\" 1}", "{\"a\":1,}", "",      "-",    "[1",
                             "\"open", "\"bad \\q\"", "\"\\u\"",   "True",       "{1:2}", "[1 2]"};
    for (const char* text : refused)
        EXPECT_TRUE(parse(text).isMissing()) << text;
    // A zero byte ends a text given up to its terminator, but inside a string of a counted text it fails.
    const std::string zero("\"a\0b\"", 5);
    EXPECT_TRUE(parse(zero).isMissing());
    EXPECT_FALSE(parse("[1]", 1).isMissing());
    EXPECT_TRUE(parse("[[1]]", 1).isMissing());
    EXPECT_TRUE(parse("{}", 0).isMissing());
    EXPECT_FALSE(parse("1", 0).isMissing());
    // What follows the root value is not examined.
    EXPECT_EQ(parse("[7] trailing").isMissing(), false);
}

TEST(BinaryJsonReader, StringEscapes)
{
    struct Case
    {
        const char* json;
        std::string expected;
    };
    const Case cases[] = {
        {R"("a\"b\/c\\d")", "a\"b/c\\d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u 0 0 4 1")", "A"},                           // blanks between the digits
        {R"("\u41z")", "Az"},                               // fewer than four digits
        {R"("\ud83d\ude00")", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // each escape on its own
        {R"("x\u0000y")", std::string("x\0y", 3)},
        {"\"tab\there\"", "tab\there"},  // control characters as they stand
    };
    for (const Case& c : cases)
    {
        const corelib::BinaryJsonValue value = parse(c.json);
        ASSERT_FALSE(value.isMissing()) << c.json;
        EXPECT_EQ(text(value), c.expected) << c.json;
    }
}

TEST(BinaryJsonValue, ReplyMembersAndTypes)
{
    const corelib::BinaryJsonValue reply = parse(R"({"error": null, "result": {"a": 5, "s": "42", "f": 4.0}})");
    EXPECT_TRUE(reply.member("error").isNull());
    EXPECT_FALSE(reply.member("error").isMissing());
    const corelib::BinaryJsonValue result = reply.member("result");
    EXPECT_TRUE(reply.isObject());
    EXPECT_TRUE(result.isObject());
    EXPECT_FALSE(result.member("a").isObject());
    EXPECT_FALSE(parse("[]").isObject());
    EXPECT_FALSE(corelib::BinaryJsonValue::keyLiteral("k").isObject());
    EXPECT_EQ(result.member("a").asInt(-1), 5);
    EXPECT_TRUE(result.member("b").isMissing());
    EXPECT_EQ(result.member("s").asInt(-1), 42);
    EXPECT_EQ(result.member("f").asInt(-1), -1);
    EXPECT_TRUE(result.member("f").isDouble());
    EXPECT_TRUE(result.member("a").member("x").isMissing());  // not an object
    // A key given as a string record of another document.
    const std::string keyJson = "\"result\"";
    const corelib::BinaryJsonDocument keyDocument = corelib::parseBinaryJson(keyJson.data(), keyJson.size(), 1);
    const corelib::BinaryJsonValue key(keyDocument.buffer, keyDocument.rootOffset);
    EXPECT_EQ(reply.member(key).member("a").asInt(-1), 5);
    EXPECT_TRUE(reply.member(reply.member("error")).isMissing());  // a key that is no text
    EXPECT_TRUE(corelib::BinaryJsonValue::keyLiteral("k").member("k").isMissing());
    EXPECT_FALSE(corelib::BinaryJsonValue::keyLiteral("k").isMissing());
    EXPECT_FALSE(corelib::BinaryJsonValue::keyLiteral("k").isBool());
}

TEST(BinaryJsonValue, Conversions)
{
    struct Case
    {
        const char* json;
        std::string asText;
        std::int64_t asInt;
        double asDouble;
    };
    const Case cases[] = {
        {"-12", "-12", -12, -12.0},
        {"true", "1", 1, 1.0},
        {"false", "0", 0, 0.0},
        {"0.1", "0.1", -99, 0.1},
        {"1e300", "1e+300", -99, 1e300},
        {"123456789012", "123456789012", 123456789012, 123456789012.0},
        {"1e21", "1e+21", -99, 1e21},
        {"0.0001", "1e-04", -99, 0.0001},  // the exponent form is shorter
        {"0.001", "0.001", -99, 0.001},    // a tie goes to the fixed form
        {"1e-05", "1e-05", -99, 1e-05},
        {"\"42\"", "42", 42, 42.0},
        {"\" -7\"", " -7", -7, -7.0},
        {"\"+8\"", "+8", 8, 8.0},
        {"\"42x\"", "42x", -99, -99.0},
        {"\"\"", "", -99, -99.0},
        {"\"2.5\"", "2.5", -99, 2.5},
        {"[1]", "<default>", -99, -99.0},
        {"{}", "<default>", -99, -99.0},
        {"null", "<default>", -99, -99.0},
        {"18446744073709551615", "<default>", -99, 18446744073709551615.0},
        {"7", "7", 7, 7.0},
    };
    for (const Case& c : cases)
    {
        const corelib::BinaryJsonValue value = parse(c.json);
        EXPECT_EQ(text(value), c.asText) << c.json;
        EXPECT_EQ(value.asInt(-99), c.asInt) << c.json;
        EXPECT_EQ(value.asDouble(-99.0), c.asDouble) << c.json;
        corelib::SharedText wide = value.asWideString(u"<default>");
        EXPECT_EQ(std::u16string(wide.wideView()), std::u16string(c.asText.begin(), c.asText.end())) << c.json;
    }
    EXPECT_EQ(text(corelib::BinaryJsonValue()), "<default>");
    EXPECT_TRUE(corelib::BinaryJsonValue().isMissing());
}

TEST(BinaryJsonValue, DoubleTexts)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const double quietNan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {100.0, "100"},
        {1e22, "1e+22"},
        {1234567.0, "1234567"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {quietNan, "nan"},
        {-quietNan, "-nan(ind)"},
        {std::numeric_limits<double>::signaling_NaN(), "nan(snan)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corelib::jsonDoubleText(c.value), c.text);
}

TEST(BinaryJsonValue, LargeObjectsFindEveryKeyThroughTheirIndex)
{
    for (const int members : {32, 33, 40, 300})
    {
        std::string json = "{";
        for (int i = 0; i < members; ++i)
            json += (i ? ",\"k" : "\"k") + std::to_string((i * 37) % members) + "\":" + std::to_string(i);
        json += ",\"ab\":-1,\"abc\":-2}";
        const auto image = imageOf(json);
        ASSERT_FALSE(image.empty());
        const std::uint32_t root = read32(image, 4);
        const std::uint32_t count = read32(image, root + 1);
        ASSERT_EQ(count, static_cast<std::uint32_t>(members + 2));
        const std::size_t width = count <= 256 ? 1 : 2;
        const std::size_t indexBytes = count > 32 ? count * width : 0;
        // The index closes the object record, then the closing checkpoint follows.
        EXPECT_EQ(image.size(), root + 5 + count * 8 + indexBytes + 5) << members;

        const corelib::BinaryJsonValue value = parse(json);
        for (int i = 0; i < members; ++i)
            EXPECT_EQ(value.member("k" + std::to_string((i * 37) % members)).asInt(-99), i) << members;
        EXPECT_EQ(value.member("ab").asInt(0), -1);
        EXPECT_EQ(value.member("abc").asInt(0), -2);
        EXPECT_TRUE(value.member("a").isMissing());
        EXPECT_TRUE(value.member("abcd").isMissing());
        EXPECT_TRUE(value.member("k").isMissing());
    }
}

TEST(BinaryJsonReader, CheckpointsFollowEveryTenThousandBytes)
{
    std::string json = "[";
    for (int i = 0; i < 3000; ++i)
        json += (i ? ",\"" : "\"") + std::string(20, 'x') + "\"";
    json += "]";
    const auto image = imageOf(json);
    ASSERT_FALSE(image.empty());
    // Walk the element strings: every checkpoint holds its own offset and lies between two records.
    std::size_t at = 8;
    std::size_t checkpoints = 0;
    std::size_t sinceCheckpoint = 8;
    for (int i = 0; i < 3000; ++i)
    {
        while (image[at] == 0xFF)
        {
            EXPECT_EQ(read32(image, at + 1), at);
            EXPECT_GT(sinceCheckpoint, 10000u);
            at += 5;
            sinceCheckpoint = 0;
            ++checkpoints;
        }
        ASSERT_EQ(image[at], 3) << i;
        at += 1 + 4 + 20 + 1;
        sinceCheckpoint += 26;
        EXPECT_LE(sinceCheckpoint, 10026u);
    }
    EXPECT_EQ(checkpoints, 7u);
    EXPECT_EQ(image[image.size() - 5], 0xFF);
}

TEST(BinaryJsonValue, TextsKeepTheirDocumentAlive)
{
    corelib::SharedText kept;
    {
        const corelib::BinaryJsonValue value = parse(R"({"name": "caf\u00e9"})");
        kept = value.member("name").asWideString(u"");
    }
    EXPECT_EQ(kept.narrowView(), "caf\xC3\xA9");
    EXPECT_EQ(std::u16string(kept.wideView()), u"caf\u00e9");
    EXPECT_EQ(kept.length(), 5u);

    corelib::SharedText fromWide = corelib::SharedText::ownWide(u"\u00e9");
    EXPECT_EQ(fromWide.narrow("fallback"), "\xC3\xA9");
    EXPECT_EQ(fromWide.length(), 1u);
    corelib::SharedText nothing;
    EXPECT_EQ(nothing.narrow("fallback"), "fallback");
    // An empty text has an empty other form; a text that does not convert takes the fallback.
    corelib::SharedText empty = corelib::SharedText::ownNarrow("");
    EXPECT_EQ(std::u16string(empty.wide(u"fallback")), u"");
    corelib::SharedText invalid = corelib::SharedText::ownNarrow("\xFF");
    EXPECT_EQ(std::u16string(invalid.wide(u"fallback")), u"fallback");
}

// A cut or damaged image: every read stays inside the buffer and answers missing values and the defaults.
TEST(BinaryJsonValue, DamagedImagesReadAsMissingValuesAndDefaults)
{
    const std::vector<std::uint8_t> image = imageOf(R"({"error":null,"result":"abc"})");
    ASSERT_FALSE(image.empty());
    const std::uint32_t root = read32(image, 4);
    const std::size_t count = root + 1;
    const std::size_t firstKey = count + 4;
    const std::size_t secondValue = firstKey + 12;
    const std::uint32_t error = read32(image, firstKey + 4);
    const std::uint32_t result = read32(image, secondValue);
    const auto over = [](const std::vector<std::uint8_t>& bytes, std::uint32_t offset) {
        auto buffer = std::make_shared<corelib::CBuffer>();
        if (!bytes.empty())
            EXPECT_GE(buffer->append(bytes.data(), bytes.size()), 0);
        return corelib::BinaryJsonValue(buffer, offset);
    };

    // The object's record is the last before the closing checkpoint: any cut before its end leaves no members.
    for (std::size_t size = 0; size < image.size(); ++size)
    {
        const corelib::BinaryJsonValue reply = over({image.begin(), image.begin() + size}, root);
        const bool whole = size >= secondValue + 4;
        EXPECT_EQ(text(reply.member("result")), whole ? "abc" : "<default>") << size;
        EXPECT_EQ(reply.member("error").isNull(), whole) << size;
        EXPECT_EQ(reply.isMissing(), size <= root) << size;
    }

    struct Damage
    {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        const char* resultText;
        bool errorIsNull;
    };
    const Damage damages[] = {
        {"a tag no value has", root, {9}, "<default>", false},
        {"the tag of a missing value", root, {7}, "<default>", false},
        {"a string longer than the image", result + 1u, {0xFF, 0xFF, 0xFF, 0xFF}, "<default>", true},
        {"a member count beyond the image", count, {0xFF, 0xFF, 0xFF, 0x7F}, "<default>", false},
        {"33 members without their index", count, {33, 0, 0, 0}, "<default>", false},
        {"a value offset beyond the image", secondValue, {0xF0, 0xFF, 0xFF, 0x00}, "<default>", true},
        {"a key that is no string", firstKey, {static_cast<std::uint8_t>(error), 0, 0, 0}, "abc", false},
    };
    for (const Damage& d : damages)
    {
        std::vector<std::uint8_t> damaged = image;
        std::copy(d.bytes.begin(), d.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(d.at));
        const corelib::BinaryJsonValue reply = over(damaged, root);
        const corelib::BinaryJsonValue value = reply.member("result");
        EXPECT_EQ(text(value), d.resultText) << d.what;
        EXPECT_EQ(reply.member("error").isNull(), d.errorIsNull) << d.what;
        EXPECT_EQ(value.asInt(-1), -1) << d.what;
        EXPECT_EQ(value.asDouble(-1.0), -1.0) << d.what;
    }
    EXPECT_TRUE(over(image, static_cast<std::uint32_t>(image.size()) + 5).member("result").isMissing());
    EXPECT_TRUE(over(image, static_cast<std::uint32_t>(image.size()) - 1).member("result").isMissing());
}

TEST(BinaryJsonValue, CharacterHelpers)
{
    EXPECT_EQ(corelib::compareNarrowWide("abc", u"abc", 3), 0);
    EXPECT_EQ(corelib::compareNarrowWide("abd", u"abc", 3), 1);
    // The byte is read signed: 0xE9 is -23, minus the unit 0xE9.
    EXPECT_EQ(corelib::compareNarrowWide("\xE9", u"\u00e9", 1), -256);
    for (const char c : std::string("0123456789+-.Ee"))
        EXPECT_TRUE(corelib::isJsonNumberChar(c)) << c;
    for (const char c : std::string("xa ,"))
        EXPECT_FALSE(corelib::isJsonNumberChar(c)) << c;
    for (const char c : std::string(" \t\r\n"))
        EXPECT_TRUE(corelib::isJsonSpace(c));
    EXPECT_FALSE(corelib::isJsonSpace('\v'));
}

}  // namespace
