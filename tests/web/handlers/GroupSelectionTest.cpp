/*
 * Runs web::parseAccessRight over a table of request bodies and checks which give a right, which
 * give no value and which throw.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "web/handlers/GroupSelection.h"

namespace
{

TEST(GroupSelectionAccessRightTest, OnlyAUuidTextAndAnIntegerMakeARight)
{
    struct Case
    {
        const char* body;
        bool made;
    };
    // The first body is the accepted form. The others depart from it in turn: one element, three
    // elements, the integer as text, text that is no UUID, an object for the array, and no member.
    const Case cases[] = {
        {R"({"accessRight": ["00000000-0000-0000-7004-000000000000", 1]})", true},
        {R"({"accessRight": ["00000000-0000-0000-7004-000000000000"]})", false},
        {R"({"accessRight": ["00000000-0000-0000-7004-000000000000", 1, 2]})", false},
        {R"({"accessRight": ["00000000-0000-0000-7004-000000000000", "1"]})", false},
        {R"({"accessRight": ["not a uuid", 1]})", false},
        {R"({"accessRight": {"id": "00000000-0000-0000-7004-000000000000"}})", false},
        {R"({})", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        const std::optional<taliso::AccessRight> right =
            web::parseAccessRight(utils::JsonValue::parseTextDefault(c.body));
        ASSERT_EQ(right.has_value(), c.made);
        if (right)
        {
            EXPECT_EQ(right->id, utils::parseUuid("00000000-0000-0000-7004-000000000000"));
            EXPECT_EQ(right->accessType, 1);
        }
    }
    EXPECT_FALSE(web::parseAccessRight(nullptr));
    // A first element of the wrong JSON type is an error, unlike text that is no UUID: [7, 1]
    // throws where ["not a uuid", 1] gives no value.
    EXPECT_THROW(web::parseAccessRight(utils::JsonValue::parseTextDefault(R"({"accessRight": [7, 1]})")),
                 utils::JsonParserError);
}

}  // namespace
