/*
 * Checks JSON values through their public calls: conversion between kinds, lookup by name or path,
 * member order, and the errors raised when a request does not fit. Most tests build a value with a
 * make function or parse a short text, then read it back through an accessor. Failures go through
 * captureError, which turns the thrown JsonParserError into an object whose message and line can
 * be compared. The tests share no state, so they can run in any order. Two lookup styles are
 * contrasted: getPath throws when a step fails, while findPath returns an empty pointer.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "common/json/JsonArray.h"
#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace
{

template <typename Call>
utils::JsonParserError captureError(Call&& call)
{
    try
    {
        call();
    }
    catch (const utils::JsonParserError& error)
    {
        return error;
    }
    ADD_FAILURE() << "no JsonParserError thrown";
    return utils::JsonParserError(0, "");
}

TEST(JsonValueTest, NumericAccessorsConvertBetweenKinds)
{
    // Fractions are cut off towards zero, not rounded down: -3.9 gives -3, where a floor would
    // give -4.
    EXPECT_EQ(utils::JsonValue::makeDouble(3.9)->asInt(), 3);
    EXPECT_EQ(utils::JsonValue::makeDouble(-3.9)->asInt(), -3);
    EXPECT_EQ(utils::JsonValue::makeDouble(1e300)->asInt(), INT64_MAX);  // saturates instead of undefined behaviour
    // The unsigned maximum keeps its 64 bits and is read as signed, so all bits set becomes -1.
    // The asUInt64 check on -1 below is the same step in reverse.
    EXPECT_EQ(utils::JsonValue::makeUInt(UINT64_MAX)->asInt(), -1);
    // 2^64 - 1 has no exact double, so the result is the nearest one, 2^64.
    EXPECT_EQ(utils::JsonValue::makeUInt(UINT64_MAX)->asDouble(), 1.8446744073709552e19);
    EXPECT_EQ(utils::JsonValue::makeInt(-1)->asUInt64(), UINT64_MAX);
    // 1.5e19 lies above INT64_MAX (about 9.22e18) but below UINT64_MAX, so a conversion that went
    // through a signed integer would lose it.
    EXPECT_EQ(utils::JsonValue::makeDouble(1.5e19)->asUInt64(), 15000000000000000000ull);
    // A negative double is first cut to -2 and then wraps modulo 2^64, giving
    // 18446744073709551614.
    EXPECT_EQ(utils::JsonValue::makeDouble(-2.5)->asUInt64(), static_cast<std::uint64_t>(-2));
    EXPECT_EQ(utils::JsonValue::makeInt(-7)->asDouble(), -7.0);
    EXPECT_TRUE(utils::JsonValue::makeBool(true)->asBool());
    EXPECT_FALSE(utils::JsonValue::makeBool(false)->asBool());
}

TEST(JsonValueTest, WrongKindThrowsWithTheValuesLine)
{
    struct Case
    {
        utils::JsonValuePtr value;
        std::function<void(const utils::JsonValue&)> call;
        std::string message;
    };
    // The kinds are chosen to show that accessors do not parse or coerce: the string "1" is
    // refused as a number, true is refused as a double, and 1 is refused as a string. A digest is
    // read from a string, so asOptionalSha1 on a number reports the string message.
    const Case cases[] = {
        {utils::JsonValue::makeNull(7), [](const utils::JsonValue& v) { v.asBool(); },
         "The value can not be converted to boolean type"},
        {utils::JsonValue::makeInt(1, 7), [](const utils::JsonValue& v) { v.asString(); },
         "The value can not be converted to string type"},
        {utils::JsonValue::makeString("1", 7), [](const utils::JsonValue& v) { v.asInt(); },
         "The value can not be converted to int type"},
        {utils::JsonValue::makeString("1", 7), [](const utils::JsonValue& v) { v.asUInt64(); },
         "The value can not be converted to unsigned int type"},
        {utils::JsonValue::makeBool(true, 7), [](const utils::JsonValue& v) { v.asDouble(); },
         "The value can not be converted to double type"},
        {utils::JsonValue::makeInt(1, 7), [](const utils::JsonValue& v) { v.asArray(); },
         "The value can not be converted to array type"},
        {utils::JsonValue::makeInt(1, 7), [](const utils::JsonValue& v) { v.asObject(); },
         "The value can not be converted to object type"},
        {utils::JsonValue::makeInt(1, 7), [](const utils::JsonValue& v) { v.asOptionalSha1(); },
         "The value can not be converted to string type"},
    };
    for (const auto& c : cases)
    {
        auto error = captureError([&] { c.call(*c.value); });
        // The expected message is a std::string, so this compares the characters. The later tests
        // compare with a literal and need EXPECT_STREQ to avoid comparing pointers.
        EXPECT_EQ(error.what(), c.message);
        EXPECT_EQ(error.line(), 7u) << c.message;
        // A value remembers its line but no column or source text, so a conversion error carries
        // column 0 and an empty excerpt.
        EXPECT_EQ(error.column(), 0u) << c.message;
        EXPECT_TRUE(error.excerpt().empty()) << c.message;
    }
}

TEST(JsonValueTest, OptionalDigests)
{
    // Null and the empty string both count as "no digest" and give an empty optional. Other text
    // has to be a complete digest or the call throws.
    EXPECT_FALSE(utils::JsonValue::makeNull()->asOptionalSha1());
    EXPECT_FALSE(utils::JsonValue::makeString("")->asOptionalSha256());
    // 40 hex digits in mixed case make 20 bytes, two digits per byte. Byte 9 comes from digits 18
    // and 19 ("99"), byte 15 from the lower-case "ff", and byte 19 from the closing "DD".
    auto sha1 = utils::JsonValue::makeString("00112233445566778899aabbccddeeffAABBCCDD")->asOptionalSha1();
    ASSERT_TRUE(sha1);
    EXPECT_EQ((*sha1)[0], 0x00);
    EXPECT_EQ((*sha1)[9], 0x99);
    EXPECT_EQ((*sha1)[15], 0xFF);
    EXPECT_EQ((*sha1)[19], 0xDD);
    auto sha256 = utils::JsonValue::makeString(std::string(64, 'f'))->asOptionalSha256();
    ASSERT_TRUE(sha256);
    EXPECT_EQ((*sha256)[31], 0xFF);
    // A digest of the wrong length or with non-hex digits is refused, not silently truncated.
    EXPECT_THROW(utils::JsonValue::makeString(std::string(39, 'a'))->asOptionalSha1(), utils::JsonParserError);
    // The length is right here, so the refusal comes from the digit check alone. The next line has
    // valid digits but 40 of them, where SHA-256 needs 64.
    EXPECT_THROW(utils::JsonValue::makeString(std::string(40, 'g'))->asOptionalSha1(), utils::JsonParserError);
    EXPECT_THROW(utils::JsonValue::makeString(std::string(40, 'a'))->asOptionalSha256(), utils::JsonParserError);
}

TEST(JsonValueTest, ArrayConversionsStopAtTheFirstBadElement)
{
    // Elements convert by the same rules as single values, so 2.7 becomes 2 in both integer
    // vectors.
    auto doc = utils::JsonValue::parseTextDefault("[1, 2.7, -3]");
    EXPECT_EQ(doc->asIntVector(), (std::vector<int>{1, 2, -3}));
    EXPECT_EQ(doc->asInt64Vector(), (std::vector<std::int64_t>{1, 2, -3}));
    auto strings = utils::JsonValue::parseTextDefault("[\"a\", \"b\"]");
    EXPECT_EQ(strings->asStringVector(), (std::vector<std::string>{"a", "b"}));

    auto mixed = utils::JsonValue::parseTextDefault("[\"a\",\n 5]");
    auto error = captureError([&] { mixed->asStringVector(); });
    EXPECT_STREQ(error.what(), "The value can not be converted to string type");
    EXPECT_EQ(error.line(), 2u);
    EXPECT_THROW(utils::JsonValue::makeInt(1)->asIntVector(), utils::JsonParserError);
}

TEST(JsonValueTest, ObjectGetAndTypedGetters)
{
    auto doc = utils::JsonValue::parseTextDefault("{\n\"flag\": true, \"n\": 5000000000, \"s\": \"x\"}");
    // A null name asks for the value itself, so it works on a scalar too. A real name on a scalar
    // throws, as checked at the end of this test.
    EXPECT_EQ(utils::JsonObject::get(doc, nullptr), doc);
    auto scalar = utils::JsonValue::makeInt(3);
    EXPECT_EQ(utils::JsonObject::get(scalar, nullptr), scalar);

    bool flag = false;
    std::int64_t big = 0;
    int narrow = 0;
    std::string text;
    utils::JsonObject::getBool(doc, "flag", flag);
    utils::JsonObject::getInt64(doc, "n", big);
    utils::JsonObject::getInt(doc, "n", narrow);
    utils::JsonObject::getString(doc, "s", text);
    EXPECT_TRUE(flag);
    EXPECT_EQ(big, 5000000000);
    // The narrow getter drops the high bits without an error: 5000000000 - 2^32 leaves 705032704.
    // Callers that expect large numbers need getInt64.
    EXPECT_EQ(narrow, static_cast<int>(5000000000ll));
    EXPECT_EQ(text, "x");

    auto error = captureError([&] { utils::JsonObject::getString(doc, "missing", text); });
    EXPECT_STREQ(error.what(), "The requested field can not be found: missing");
    // A missing member has no line of its own, so the error carries the line of the object that
    // was searched.
    EXPECT_EQ(error.line(), 1u);
    error = captureError([&] { utils::JsonObject::getString(doc, "n", text); });
    EXPECT_STREQ(error.what(), "The value can not be converted to string type");
    // The output still holds the text read earlier: both failed getters threw before writing to
    // it.
    EXPECT_EQ(text, "x");
    EXPECT_THROW(utils::JsonObject::get(scalar, "a"), utils::JsonParserError);
    EXPECT_THROW(utils::JsonObject::get(nullptr, "a"), utils::JsonParserError);  // an absent value is no object
    EXPECT_THROW(utils::JsonValue::getPath(nullptr, "a"), utils::JsonParserError);
}

TEST(JsonValueTest, CaseInsensitiveMembersKeepTheirSpelling)
{
    // The second argument turns case-sensitive names off for the parsed document. It changes how
    // names compare, while members() still lists the spelling found in the text.
    auto doc = utils::JsonValue::parseTextShared("{\"id\": 1, \"Name\": \"n\"}", false);
    auto& object = doc->asObject();
    ASSERT_TRUE(object.find("ID"));
    EXPECT_EQ(object.find("ID")->asInt(), 1);
    EXPECT_TRUE(object.find("NAME"));
    EXPECT_EQ(object.members().begin()->first, "id");

    auto sensitive = utils::JsonValue::parseTextDefault("{\"id\": 1}");
    EXPECT_FALSE(sensitive->asObject().find("ID"));
}

TEST(JsonValueTest, MemberOrderFollowsTheComparator)
{
    // Case-sensitive: bytes compare unsigned, so "_" (0x5F) sorts after "B" and before "a".
    utils::JsonObject sensitive;
    // The last name is a two-byte UTF-8 letter starting with 0xC3. Unsigned comparison puts it
    // after "a" (0x61), and "a" comes before "ab" because it is a prefix of it.
    for (const char* name : {"a", "_", "B", "ab", "\xC3\xA9"})
        sensitive.insert(name, utils::JsonValue::makeNull());
    std::vector<std::string> order;
    for (const auto& member : sensitive.members())
        order.push_back(member.first);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "_", "a", "ab", "\xC3\xA9"}));

    // Case-insensitive: letters fold to upper case and bytes compare signed, so a byte from 0x80
    // up sorts first and "_" sorts after "A".
    utils::JsonObject insensitive(0, false);
    // The same names under the other rule: 0xC3 read as signed is -61 and sorts first, "a" and "B"
    // compare as 0x41 and 0x42, and "_" stays 0x5F, now behind both.
    for (const char* name : {"a", "_", "B", "ab", "\xC3\xA9"})
        insensitive.insert(name, utils::JsonValue::makeNull());
    order.clear();
    for (const auto& member : insensitive.members())
        order.push_back(member.first);
    EXPECT_EQ(order, (std::vector<std::string>{"\xC3\xA9", "a", "ab", "B", "_"}));
}

// insert keeps an existing member and returns false, while set replaces its value. Both return
// true when the name was new, so false from set does not mean that nothing changed.
TEST(JsonValueTest, InsertSetAndRename)
{
    utils::JsonObject object;
    EXPECT_TRUE(object.insert("a", utils::JsonValue::makeInt(1)));
    EXPECT_FALSE(object.insert("a", utils::JsonValue::makeInt(2)));
    EXPECT_EQ(object.find("a")->asInt(), 1);
    EXPECT_FALSE(object.set("a", utils::JsonValue::makeInt(3)));
    EXPECT_EQ(object.find("a")->asInt(), 3);
    EXPECT_TRUE(object.set("b", utils::JsonValue::makeInt(4)));

    object.rename("a", "b");  // b exists: a is dropped, the old b stays
    EXPECT_FALSE(object.find("a"));
    EXPECT_EQ(object.find("b")->asInt(), 4);
    object.rename("b", "c");
    EXPECT_FALSE(object.find("b"));
    EXPECT_EQ(object.find("c")->asInt(), 4);
    // Renaming a name that does not exist changes nothing: "c" remains the single member and no
    // "d" appears.
    object.rename("zzz", "d");
    EXPECT_EQ(object.members().size(), 1u);
}

TEST(JsonValueTest, FromUuidIsLowerCaseText)
{
    auto uuid = boost::uuids::string_generator()("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    auto value = utils::JsonValue::fromUuid(uuid);
    EXPECT_EQ(value->kind(), utils::JsonValue::String);
    EXPECT_EQ(value->line(), 0u);
    EXPECT_EQ(value->text(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
}

TEST(JsonValueTest, GetPathWalksObjectsOnly)
{
    auto doc = utils::JsonValue::parseTextDefault("{\"a\": {\"\": {\"b\": 1}, \"c\": {\"d\": 2}, \"arr\": [1]}}");
    EXPECT_EQ(utils::JsonValue::getPath(doc, nullptr), doc);
    // Both "." and "/" separate components and may be mixed in one path, as the next line does.
    EXPECT_EQ(utils::JsonValue::getPath(doc, "a..b")->asInt(), 1);  // empty component: the member ""
    EXPECT_EQ(utils::JsonValue::getPath(doc, "a/c.d")->asInt(), 2);

    // The message names the component that failed, "x", and not the whole path.
    auto error = captureError([&] { utils::JsonValue::getPath(doc, "a.x"); });
    EXPECT_STREQ(error.what(), "The requested field can not be found: x");
    // getPath does not index arrays: the step "0" asks the array for a member and fails as a
    // conversion to object. findPath is the call that accepts element numbers.
    error = captureError([&] { utils::JsonValue::getPath(doc, "a.arr.0"); });
    EXPECT_STREQ(error.what(), "The value can not be converted to object type");
}

TEST(JsonValueTest, FindPathReachesArrayElementsAndNeverThrows)
{
    auto doc =
        utils::JsonValue::parseTextDefault(R"({"items": [{"name": "a"}, {"name": "b"}, {"name": "c"}], "n": 1})");
    auto shortDoc = utils::JsonValue::parseTextDefault(R"({"items": [{"name": "a"}, {"name": "b"}]})");
    struct Case
    {
        // Points at one of the two documents above, which have to stay alive while the table is
        // used.
        const utils::JsonValuePtr* root;
        const char* path;
        const char* expected;  // nullptr: empty pointer
    };
    // The empty results cover an index past the end (2 in a two-element array), a component with
    // no leading digit, an index too large for 64 bits, a step into a number, a missing member and
    // a null path. Unlike getPath, a null path does not return the root here.
    const Case cases[] = {
        {&doc, "items/2/name", "c"},
        {&doc, "items.0.name", "a"},
        {&doc, "items/1x/name", "b"},  // digits then anything: the digits count
        {&shortDoc, "items/2/name", nullptr},
        {&doc, "items/x/name", nullptr},
        {&doc, "items/99999999999999999999999/name", nullptr},
        {&doc, "n/0", nullptr},
        {&doc, "missing", nullptr},
        {&doc, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        auto found = utils::JsonValue::findPath(*c.root, c.path);
        // The path is replaced in the failure message when it is null, because a null char pointer
        // must not be streamed.
        if (c.expected == nullptr)
            EXPECT_FALSE(found) << (c.path ? c.path : "(null)");
        else
        {
            // ASSERT ends the test here on an empty pointer, which the next line would otherwise
            // dereference.
            ASSERT_TRUE(found) << c.path;
            EXPECT_EQ(found->asString(), c.expected) << c.path;
        }
    }
    EXPECT_FALSE(utils::JsonValue::findPath(nullptr, "a"));
}

TEST(JsonValueTest, DescribeWithoutPosition)
{
    utils::JsonError error("missing field");
    EXPECT_EQ(error.line(), 0u);
    // The largest 64-bit number is the column of an error that has no position. describe prints it
    // as it is, and adds the JSON part only when its second argument is not empty.
    EXPECT_EQ(error.column(), 18446744073709551615ull);
    EXPECT_EQ(error.describe("rules.json", ""),
              "rules.json: an invalid JSON at (0,18446744073709551615). missing field.");
    EXPECT_EQ(error.describe("x", "{}"),
              "x: an invalid JSON at (0,18446744073709551615). missing field. JSON:\"\r\n{}\"\r\n");
}

}  // namespace
