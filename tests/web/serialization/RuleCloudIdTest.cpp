/*
 * Checks the JSON object that identifies a rule by two UUIDs. The record holds the definition
 * first and the rule second, while the text has the rule's "uuid" first, so the cases use
 * different values to expose a swap. A nil UUID is written as null. The writer returns the
 * serializer it was given, which lets a caller chain the next member.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/uuid/string_generator.hpp>

#include "common/serialization/JsonSerializer.h"
#include "web/serialization/RuleCloudId.h"

namespace
{

// Accepts upper-case digits as well. The rule below is given in upper case and expected in lower
// case.
boost::uuids::uuid uuidOf(const char* text)
{
    return boost::uuids::string_generator()(std::string(text));
}

TEST(RuleCloudIdTest, RuleFirstAndNilAsNull)
{
    const auto nil = boost::uuids::uuid{};
    const auto definition = uuidOf("0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b");
    const auto rule = uuidOf("A0000000-0000-0000-0000-00000000000B");
    boost::uuids::uuid oneByte{};
    // Byte 15 is the last one, so the value ends in 01. A nil test that looked at just the first
    // bytes would take it for nil.
    oneByte.data[15] = 1;
    struct Case
    {
        web::RuleCloudId id;
        const char* expected;
    };
    const Case cases[] = {
        {{nil, nil}, R"({"uuid": null,"definitionUuid": null})"},
        {{definition, nil}, R"({"uuid": null,"definitionUuid": "0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"})"},
        {{nil, rule}, R"({"uuid": "a0000000-0000-0000-0000-00000000000b","definitionUuid": null})"},
        {{definition, rule},
         R"({"uuid": "a0000000-0000-0000-0000-00000000000b","definitionUuid": "0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"})"},
        // One non-zero byte is a UUID, written with its leading zeros.
        {{oneByte, nil}, R"({"uuid": null,"definitionUuid": "00000000-0000-0000-0000-000000000001"})"},
    };
    for (const auto& c : cases)
    {
        utils::JsonSerializer json(true);
        // Comparing addresses proves that the same serializer comes back, not a copy whose output
        // would be lost.
        EXPECT_EQ(&web::writeRuleCloudId(json, c.id), &json);
        EXPECT_EQ(json.takeText(), c.expected);
    }
}

TEST(RuleCloudIdTest, WritesAsAMemberBetweenOthers)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("ruleStatus");
    json.writeNumber(1);
    json.writeName("ruleCloudId");
    // The object stands as a member's value, and the comma before "moduleId" shows that the
    // serializer's state is right after the nested object. The empty braces give two nil UUIDs.
    web::writeRuleCloudId(json, {}).writeName("moduleId");
    json.writeNumber(7);
    json.endObject();
    EXPECT_EQ(json.takeText(),
              R"({"ruleStatus": 1,"ruleCloudId": {"uuid": null,"definitionUuid": null},"moduleId": 7})");
}

}  // namespace
