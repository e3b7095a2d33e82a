/*
 * Checks how a member of a JSON request body is read as an optional boolean or string. The member
 * under test is wrapped in a small body, and three outcomes are kept apart: a value, nullopt when
 * the member or the whole body is absent, and an ApiError when the member is there but unreadable.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/json/JsonValue.h"
#include "web/api/ApiError.h"
#include "web/publicapi/BodyReaders.h"

namespace body_readers_test
{

utils::JsonValuePtr bodyWith(const std::string& member)
{
    return utils::JsonValue::parseTextDefault("{\"value\": " + member + "}");
}

TEST(BodyReaders, BooleansComeFromLiteralsNumbersAndDigitTexts)
{
    struct Case
    {
        const char* member;
        std::optional<bool> expected;
    };
    for (const Case& c :
         {Case{"true", true}, Case{"false", false}, Case{"0", false}, Case{"7", true}, Case{"0.0", false},
          Case{"0.5", true}, Case{R"("1")", true}, Case{R"("001")", true}, Case{R"("+1")", true}, Case{R"("0")", false},
          Case{R"("-0")", false}, Case{R"("+00")", false}})
        EXPECT_EQ(api_helper::readBodyBool(bodyWith(c.member), "value"), c.expected) << c.member;
    EXPECT_EQ(api_helper::readBodyBool(bodyWith("true"), "absent"), std::nullopt);
    EXPECT_EQ(api_helper::readBodyBool(nullptr, "value"), std::nullopt);
}

TEST(BodyReaders, AnUnreadableMemberIsTheCallersMistake)
{
    // Texts are judged more strictly than numbers: the number 7 reads as true, but the text "2" is
    // refused. A null member is refused too, unlike an absent one.
    for (const char* member : {R"("true")", R"("-1")", R"("")", R"("2")", "null", "[1]", "{}"})
    {
        try
        {
            api_helper::readBodyBool(bodyWith(member), "value");
            // Records the failure without throwing, so the remaining members are still tried.
            ADD_FAILURE() << member << " was read as a boolean";
        }
        catch (const api_helper::ApiError& e)
        {
            EXPECT_EQ(e.status(), 400) << member;
            EXPECT_EQ(e.messageIndex(), 9u) << member;
        }
    }
    EXPECT_EQ(api_helper::readBodyString(bodyWith(R"("text")"), "value"), std::optional<std::string>("text"));
    EXPECT_EQ(api_helper::readBodyString(bodyWith("1"), "absent"), std::nullopt);
    EXPECT_THROW(api_helper::readBodyString(bodyWith("1"), "value"), api_helper::ApiError);
}

}  // namespace body_readers_test
