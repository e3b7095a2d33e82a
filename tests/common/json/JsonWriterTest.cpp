/*
 * Checks the text that JsonValue writes: compact layout, member order, escapes and number formats.
 * Exact expectations cover the cases where the form matters, and round trips through the parser
 * show that the written text keeps its meaning. Both write, which takes a plain pointer, and
 * writeShared, which takes a shared one, are used. The double tests build on each other: fixed
 * forms first, then negative zero, then random bit patterns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/json/JsonArray.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace
{

TEST(JsonWriterTest, CompactTextInNameOrder)
{
    // The input has spaces, a line break and "b" before "a". The output drops the spacing and
    // lists members in name order, so the order of the source text is lost.
    auto doc =
        utils::JsonValue::parseTextDefault("{ \"b\" : 1 ,\n \"a\" : [ true , false , null , \"x\" , -5 , {} , [] ] }");
    EXPECT_EQ(utils::JsonValue::writeShared(doc), R"({"a":[true,false,null,"x",-5,{},[]],"b":1})");
    // A null pointer writes nothing at all, unlike a JSON null value, which writes the word null.
    EXPECT_EQ(utils::JsonValue::write(nullptr), "");
    EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::makeUInt(18446744073709551615ull)),
              "18446744073709551615");
    EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::makeInt(INT64_MIN)), "-9223372036854775808");
}

TEST(JsonWriterTest, EscapesValuesAndMemberNames)
{
    utils::JsonObject object;
    // The length counts bytes, with the accented letter as two. Quotes, backslashes and bytes
    // below 0x20 are escaped. The slash, 0x7F and the UTF-8 bytes go out unchanged.
    object.insert("na\"me\\", utils::JsonValue::makeString(std::string("a\"b\x1F\x7F/\xC3\xA9\b\t\n\f\r\x01", 14)));
    // Expected text from Python: json.dumps with ensure_ascii=False, lower-case \u escapes.
    EXPECT_EQ(utils::JsonValue::write(&object),
              "{\"na\\\"me\\\\\":\"a\\\"b\\u001f\x7F/\xC3\xA9\\b\\t\\n\\f\\r\\u0001\"}");
    // And the text reads back to the same names and values.
    auto back = utils::JsonValue::parseTextDefault(utils::JsonValue::write(&object));
    EXPECT_EQ(back->asObject().members().begin()->first, "na\"me\\");
    EXPECT_EQ(utils::JsonValue::write(back.get()), utils::JsonValue::write(&object));
    // The length is needed because a view built from the bare literal would stop at the zero byte
    // and be empty.
    EXPECT_EQ(utils::jsonEscaped(std::string_view("\0", 1)), "\\u0000");
}

TEST(JsonWriterTest, DoublesUseTheShortestRoundTripText)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    // Shortest forms match Python's repr() apart from the exponent style and the ".0" of whole numbers.
    const Case cases[] = {
        {0.1, "0.1"},
        {100.0, "100"},
        {1234567.0, "1234567"},
        {0.00001, "1e-05"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789.123, "123456789.123"},
        {1e22, "1e+22"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1294536631580698607616.0, "1.2945366315806986e+21"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::makeDouble(c.value)), c.expected);
    // JSON has no notation for NaN or infinity, so both become null and cannot be read back as
    // numbers.
    EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::makeDouble(std::numeric_limits<double>::quiet_NaN())),
              "null");
    EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::makeDouble(std::numeric_limits<double>::infinity())),
              "null");
}

TEST(JsonWriterTest, NegativeZeroReadsBackAsANegativeDouble)
{
    const std::string text = utils::JsonValue::writeShared(utils::JsonValue::makeDouble(-0.0));
    // Whole doubles are normally written without a fraction, but "-0" could be read as an integer,
    // and integers have no negative zero. The ".0" keeps the value a double.
    EXPECT_EQ(text, "-0.0");
    auto back = utils::JsonValue::parseTextDefault("[" + text + "]")->asArray().elements().at(0);
    EXPECT_EQ(back->kind(), utils::JsonValue::Double);
    // The sign bit is tested because -0.0 == 0.0 holds, so an equality check would miss a lost
    // sign.
    EXPECT_TRUE(std::signbit(back->doubleValue()));
    EXPECT_EQ(utils::JsonValue::writeShared(utils::JsonValue::makeDouble(0.0)), "0");
}

TEST(JsonWriterTest, RandomDoublesSurviveARoundTrip)
{
    // The fixed seed gives the same doubles on each run, so a failure can be repeated.
    std::mt19937_64 random(20261216);
    auto array = std::make_shared<utils::JsonArray>();
    for (int i = 0; i < 2000; ++i)
    {
        // Random bits reach the whole exponent range, including very small numbers. NaN and
        // infinity patterns are skipped below because they would be written as null.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            array->elements().push_back(utils::JsonValue::makeDouble(value));
    }
    auto back = utils::JsonValue::parseTextDefault(utils::JsonValue::write(array.get()));
    const auto& original = array->elements();
    const auto& read = back->asArray().elements();
    ASSERT_EQ(read.size(), original.size());
    // A whole number is written without a point and may come back as an integer kind, so the read
    // side uses asDouble, which converts.
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i]->asDouble(), original[i]->doubleValue()) << utils::JsonValue::writeShared(original[i]);
}

TEST(JsonWriterTest, DocumentRoundTripIsStable)
{
    const std::string text =
        R"({"computers":[{"id":1,"name":"pc-\u00e9\ud83d\ude00","tags":["a","b"],"score":0.75,"big":18446744073709551615,"ok":true,"gone":null}],"total":1})";
    auto first = utils::JsonValue::parseTextDefault(text);
    std::string written = utils::JsonValue::write(first.get());
    auto second = utils::JsonValue::parseTextDefault(written);
    EXPECT_EQ(utils::JsonValue::write(second.get()), written);
    EXPECT_EQ(utils::JsonValue::getPath(second, "computers")->asArray().elements()[0]->asObject().find("name")->text(),
              "pc-\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
