/*
 * Checks how an exclusion's XML rule definition yields a name and a comment, and how an exclusion
 * message becomes the JSON body of a write. The first test hands definitions straight to
 * readExclusionDescription. The second fills protobuf messages, passes them through
 * buildExclusionBody and parses the text it returns, so values are compared and not their spelling
 * in JSON.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloud/connect/ExclusionConversions.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "quillet/incident_management/v2/types.pb.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;

TEST(ExclusionConversions, TheDescriptionIsReadAsText)
{
    const auto [name, comment] = connect::readExclusionDescription(
        "<rule><description><name>A &amp; B &lt;x&gt;</name><comment>c &quot;q&quot;</comment></description>"
        "<definition/></rule>");
    EXPECT_EQ(name, "A & B <x>");
    EXPECT_EQ(comment, "c \"q\"");
    // A definition without a description is accepted and gives two empty strings, while empty text
    // or text that breaks off inside an element throws.
    const auto [noName, noComment] = connect::readExclusionDescription("<rule><definition/></rule>");
    EXPECT_EQ(noName, "");
    EXPECT_EQ(noComment, "");
    EXPECT_ANY_THROW(connect::readExclusionDescription(""));
    EXPECT_ANY_THROW(connect::readExclusionDescription("<rule><description>"));
}

TEST(ExclusionConversions, TheWriteBodyCarriesTheDefinitionsNameAndTheScopesThatHoldAUuid)
{
    v2::EdrRuleExclusion exclusion;
    exclusion.set_xml_definition("<rule><description><name>A &amp; B</name></description></rule>");
    // Differs from the name inside the definition, so the check on "name" shows which of the two
    // is sent.
    exclusion.set_display_name("ignored");
    exclusion.set_note("kept note");
    exclusion.set_enabled(true);
    exclusion.add_rule_uuids("r1");
    exclusion.add_rule_uuids("");
    exclusion.add_scopes()->set_device_uuid("d1");
    exclusion.add_scopes()->set_device_group_uuid("g1");
    // A scope with no uuid set and one with an empty uuid are both left out, so four scopes give
    // two targets. The empty rule uuid above is kept.
    exclusion.add_scopes();
    exclusion.add_scopes()->set_device_uuid("");

    const utils::JsonValuePtr body = utils::JsonValue::parseTextShared(connect::buildExclusionBody(exclusion), true);
    const utils::JsonObject& object = body->asObject();
    EXPECT_EQ(object.find("name")->asString(), "A & B");
    // Without a comment in the definition the exclusion keeps the note it has.
    EXPECT_EQ(object.find("note")->asString(), "kept note");
    EXPECT_EQ(object.find("body")->asString(), exclusion.xml_definition());
    EXPECT_EQ(object.find("autoResolve")->kind(), utils::JsonValue::False);
    EXPECT_EQ(object.find("enabled")->kind(), utils::JsonValue::True);
    EXPECT_EQ(object.find("ruleUuids")->asStringVector(), (std::vector<std::string>{"r1", ""}));
    EXPECT_EQ(object.find("targetUuids")->asStringVector(), (std::vector<std::string>{"d1", "g1"}));

    v2::EdrRuleExclusion bare;
    bare.set_xml_definition("<rule/>");
    const utils::JsonValuePtr empty = utils::JsonValue::parseTextShared(connect::buildExclusionBody(bare), true);
    // Without scopes the key is still written, as an empty array.
    ASSERT_TRUE(empty->asObject().find("targetUuids")->isArray());
    EXPECT_TRUE(empty->asObject().find("targetUuids")->asArray().elements().empty());
}

}  // namespace
