/*
 * Checks the exact text the JSON serializer builds from calls for objects, arrays, names and
 * values. Names and nextElement calls drive the separators, and the constructor arguments choose
 * between compact, line-broken and indented layout. The tests then go through the value kinds:
 * strings, raw text, embedded JSON, wrapped numbers, times, digests and identifiers. Results are
 * read from the serializer's buffer, which text() leaves in place and takeText() empties.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "common/json/JsonValue.h"
#include "common/localization/LocalizedErrorInfo.h"
#include "common/localization/LocalizedStringContent.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/Ticks.h"
#include "common/vocabulary/rights/AccessRight.h"

namespace
{

// One call sequence for each layout, so differences in the output come from the mode alone. Array
// elements need nextElement before each value, while object members are announced by writeName.
void writeSample(utils::ISerializer& s)
{
    s.beginObject();
    s.writeName("a");
    s.writeNumber(1);
    s.writeName("b");
    s.beginArray();
    s.nextElement();
    s.writeNumber(1);
    s.nextElement();
    s.writeNumber(2);
    s.endArray();
    s.endObject();
}

TEST(JsonSerializerTest, LayoutInBothModes)
{
    utils::JsonSerializer pretty(false);
    writeSample(pretty);
    // Lines end with CRLF even without an indent string. Compact mode drops the line breaks but
    // keeps the space after the colon.
    EXPECT_EQ(pretty.text(), "{\r\n\"a\": 1,\r\n\"b\": [\r\n1,\r\n2\r\n]\r\n}");

    utils::JsonSerializer compact(true);
    writeSample(compact);
    EXPECT_EQ(compact.text(), "{\"a\": 1,\"b\": [1,2]}");

    // The indent string is repeated once per nesting level: two spaces for members of the object,
    // four for elements of the array inside it.
    utils::JsonSerializer indented(false, "  ");
    writeSample(indented);
    EXPECT_EQ(indented.text(), "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    1,\r\n    2\r\n  ]\r\n}");

    // Empty containers stay on one line as {} and [], with no line break between their brackets.
    utils::JsonSerializer empty(false);
    empty.beginObject().writeName("o");
    empty.beginObject().endObject();
    empty.writeName("a");
    empty.beginArray().endArray();
    empty.endObject();
    EXPECT_EQ(empty.text(), "{\r\n\"o\": {},\r\n\"a\": []\r\n}");
    // Every text written this way is JSON that our reader accepts.
    EXPECT_NO_THROW(utils::JsonValue::parseTextDefault(pretty.text()));
    EXPECT_NO_THROW(utils::JsonValue::parseTextDefault(empty.text()));
}

TEST(JsonSerializerTest, StringsRawAndNames)
{
    utils::JsonSerializer s(true);
    s.beginObject();
    s.writeName("we\"ird\\");
    s.writeString("line\nbreak \"q\"");
    s.writeName(std::string("raw"));
    s.writeRaw("line\nbreak");
    s.endObject();
    // Names and strings are escaped, so the newline becomes backslash n. Raw text is copied as it
    // is, real line break included, which is why this result is not itself valid JSON.
    EXPECT_EQ(s.text(), "{\"we\\\"ird\\\\\": \"line\\nbreak \\\"q\\\"\",\"raw\": line\nbreak}");
}

TEST(JsonSerializerTest, WriteJsonTextNormalises)
{
    utils::JsonSerializer s(true);
    s.beginArray();
    s.nextElement();
    // The text is parsed and written again rather than copied: spaces vanish, keys come out sorted
    // with a before b, and the digits of 0.1234567891 survive. No space follows the colon here,
    // unlike in members written through writeName.
    s.writeJsonText("{ \"b\": 0.1234567891, \"a\": [ 1 , 2 ] }");
    s.endArray();
    EXPECT_EQ(s.text(), "[{\"a\":[1,2],\"b\":0.1234567891}]");

    utils::JsonSerializer failing(true);
    // The root must be an array or an object. A rejected text leaves the buffer untouched, so
    // nothing half-written stays behind.
    try
    {
        failing.writeJsonText("12");
        FAIL() << "a number root was accepted";
    }
    catch (const utils::JsonParserError& error)
    {
        EXPECT_STREQ(error.what(), "A valid JSON document must be either an array or an object");
    }
    EXPECT_EQ(failing.text(), "");
}

TEST(JsonSerializerTest, TakeTextEmptiesTheBuffer)
{
    utils::JsonSerializer s(true);
    s.beginArray().endArray();
    EXPECT_EQ(s.text(), "[]");
    EXPECT_EQ(s.text(), "[]");
    EXPECT_EQ(s.takeText(), "[]");
    EXPECT_EQ(s.takeText(), "");
    // The serializer can be used again after takeText, with no remains of the earlier array.
    s.beginObject().endObject();
    EXPECT_EQ(s.takeText(), "{}");

    utils::JsonSerializer moved(std::move(s));
    moved.beginArray().endArray();
    EXPECT_EQ(moved.text(), "[]");
}

// Each wrapped value has two forms: toString, and the text written through writeValue. They differ
// for doubles: 1/3 gives 0.333333 in the first and 0.3333333333333333 in the second. A bool gives
// 1 in both, not true.
TEST(JsonSerializerTest, WrappedValueForms)
{
    enum class Small : std::uint8_t
    {
        Seven = 7
    };
    struct Case
    {
        std::string text;
        std::string stream;
        // Refers to the wrappers below, which in turn are built from pointers to the local
        // variables, so those are declared first and outlive the table.
        const utils::ISerializer::ISerializableValue& value;
    };
    std::int16_t i16 = -3;
    std::uint64_t u64 = 18446744073709551615ull;
    // The eight-bit types and the enum over one must print as numbers, not as characters.
    std::int8_t i8 = -8;
    std::uint8_t u8 = 200;
    Small small = Small::Seven;
    bool flag = true;
    double third = 1.0 / 3.0;
    double big = 1234567.0;
    utils::ISerializer::WrappedValue<std::int16_t> w1(&i16);
    utils::ISerializer::WrappedValue<std::uint64_t> w2(&u64);
    utils::ISerializer::WrappedValue<std::int8_t> w3(&i8);
    utils::ISerializer::WrappedValue<std::uint8_t> w4(&u8);
    utils::ISerializer::WrappedValue<Small> w5(&small);
    utils::ISerializer::WrappedValue<bool> w6(&flag);
    utils::ISerializer::WrappedValue<double> w7(&third);
    utils::ISerializer::WrappedValue<double> w8(&big);
    // The %f forms come from Python: '%f' % (1/3) and '%f' % 1234567.0.
    const Case cases[] = {
        {"-3", "-3", w1},
        {"18446744073709551615", "18446744073709551615", w2},
        {"-8", "-8", w3},
        {"200", "200", w4},
        {"7", "7", w5},
        {"1", "1", w6},
        {"0.333333", "0.3333333333333333", w7},
        {"1234567.000000", "1234567", w8},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value.toString(), c.text);
        utils::JsonSerializer s(true);
        s.writeValue(c.value);
        EXPECT_EQ(s.text(), c.stream);
    }
}

// A tick is a ten-millionth of a second, so 17145525000000000 is 1714552500 seconds, or 08:35:00
// on that day. Fractions are cut toward zero, which puts -1 at the epoch itself. Just the year
// 1900 turns into null: one second earlier the year field is -1 and the date is written normally.
TEST(JsonSerializerTest, TimesAndDates)
{
    struct Case
    {
        std::int64_t ticks;
        const char* expected;
    };
    // Expected: Python's datetime.utcfromtimestamp(ticks // 10**7 truncated toward zero).
    const Case cases[] = {
        {0, "\"1970-01-01T00:00:00Z\""},
        {17145525000000000, "\"2024-05-01T08:35:00Z\""},
        {17145525009999999, "\"2024-05-01T08:35:00Z\""},
        {-1, "\"1970-01-01T00:00:00Z\""},
        {-22089888000000000, "null"},  // 1900-01-01: the year field is 0
        {2534023007990000000, "\"9999-12-31T23:59:59Z\""},
        {-22089888010000000, "\"1899-12-31T23:59:59Z\""},
    };
    for (const auto& c : cases)
    {
        utils::JsonSerializer s(true);
        s.writeTimePoint(utils::TimePoint(utils::Ticks(c.ticks)));
        EXPECT_EQ(s.text(), c.expected) << c.ticks;
    }

    std::tm time{};
    // Years count from 1900 and months from 0, so 124 and 4 mean May 2024.
    time.tm_year = 124;
    time.tm_mon = 4;
    time.tm_mday = 1;
    time.tm_hour = 8;
    time.tm_min = 30;
    utils::JsonSerializer s(true);
    s.writeDateTime(time);
    time.tm_year = 0;
    s.writeDateTime(time);
    // No container is open, so the two values follow each other without a separator.
    EXPECT_EQ(s.text(), "\"2024-05-01T08:30:00Z\"null");
}

TEST(JsonSerializerTest, DigestsHexUuidAndAccessRights)
{
    utils::JsonSerializer s(true);
    std::array<std::uint8_t, 20> sha1{};
    std::array<std::uint8_t, 32> sha256{};
    s.beginArray();
    s.nextElement();
    s.writeSha1(sha1);
    // Setting the first and last bytes shows the byte order and that zeros in between are kept:
    // AB, then 18 zero bytes as 36 digits, then 01.
    sha1[0] = 0xAB;
    sha1[19] = 0x01;
    s.nextElement();
    s.writeSha1(sha1);
    s.nextElement();
    s.writeSha256(sha256);
    sha256.fill(0x5c);
    s.nextElement();
    s.writeSha256(sha256);
    s.nextElement();
    // Hex values are quoted strings with a 0x prefix, upper-case digits and no padding: 500 gives
    // 0x1F4.
    s.writeHexValue(500);
    s.nextElement();
    s.writeHexValue(0);
    s.nextElement();
    // The emoji takes two UTF-16 units and must come out as a single four-byte UTF-8 sequence.
    s.writeWideString(u"caf\u00e9 \U0001F600");
    s.nextElement();
    s.writeAccessRight(
        taliso::AccessRight{boost::uuids::string_generator()("6F9619FF-8B86-D011-B42D-00C04FC964FF"), 5});
    s.endArray();
    std::string expected = "[null,\"AB" + std::string(36, '0') + "01\",null,\"";
    for (int i = 0; i < 32; ++i)
        expected += "5C";
    expected += "\",\"0x1F4\",\"0x0\",\"caf\xC3\xA9 \xF0\x9F\x98\x80\",[\"6f9619ff-8b86-d011-b42d-00c04fc964ff\",5]]";
    EXPECT_EQ(s.text(), expected);
}

}  // namespace

namespace
{

TEST(JsonSerializerTest, BooleansAreBareLiteralsAfterTheirNames)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    // The returned reference must be the serializer itself, so that calls can be chained. Booleans
    // written this way are literals, unlike the 1 of a wrapped bool.
    utils::ISerializer& returned = json.writeName("on").writeBool(true);
    EXPECT_EQ(&returned, &json);
    json.writeName("off").writeBool(false);
    json.writeName("n");
    json.writeNumber(1);
    json.endObject();
    EXPECT_EQ(json.text(), R"({"on": true,"off": false,"n": 1})");
}

}  // namespace
