/*
 * Tests the helpers that turn request parameters and JSON bodies into typed values: body parsing,
 * session fields, paging, composite UUIDs, tag differences and alarm grouping. They are called
 * directly, with no server. Small functions at the top build a parsed body from text and turn a
 * thrown exception into a message or an HTTP status, so that a test can compare failures as plain
 * values. Many cases separate an absent value, an empty one and one of the wrong type, because the
 * helpers treat these differently.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/utils/UuidText.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/CompositeUuid.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TagsDiff.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"

namespace
{

web::HttpRequestBodyView viewOf(const std::string& text)
{
    return web::HttpRequestBodyView{text.c_str(), text.size()};
}

// Goes through the real body parser, so the unwrapping of an inner "body" object applies to the
// bodies used throughout these tests.
utils::JsonValuePtr bodyOf(const std::string& text)
{
    return web::parseJsonBody(viewOf(text));
}

// Gives the parser error's message, or "no error" when the call returns normally. An exception of
// another type is not caught here and fails the test.
std::string jsonErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const utils::JsonParserError& e)
    {
        return e.what();
    }
    return "no error";
}

// Gives the status an HttpError carries, or the one that a DomainError's code maps to. The result
// is 0 when nothing is thrown, which no expected status can match by accident.
int httpErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const web::HttpError& e)
    {
        return e.status();
    }
    catch (const utils::DomainError& e)
    {
        return web::httpStatusFor(e.code());
    }
    return 0;
}

// An empty or blank body gives a null pointer, not an empty object, so the helpers that accept a
// missing body must handle null.
TEST(HandlerRequestBodyTest, BodiesAndTheirInnerObject)
{
    EXPECT_EQ(web::parseJsonBody(web::HttpRequestBodyView{}), nullptr);
    EXPECT_EQ(bodyOf(" \r\n\t\v\f "), nullptr);

    // When "body" holds an object, that object replaces the whole document, and its sibling "b" is
    // dropped.
    auto inner = bodyOf(R"( {"body": {"a": 1}, "b": 2} )");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(utils::JsonValue::writeShared(inner), R"({"a":1})");
    // "body" that is not an object leaves the whole document.
    EXPECT_EQ(utils::JsonValue::writeShared(bodyOf(R"({"body": 5})")), R"({"body":5})");

    EXPECT_THROW(bodyOf("{\"a\": "), utils::JsonParserError);
    // An array is valid JSON but still refused, because the top level must be an object.
    EXPECT_EQ(jsonErrorOf([] { bodyOf("[1, 2]"); }), "The value can not be converted to object type");
}

TEST(HandlerRequestBodyTest, SessionContextAndSessionId)
{
    // A missing body counts as an empty context, while a context that is present but not a string
    // is an error. The comparison with "totalCount" is case-sensitive.
    EXPECT_EQ(web::getSessionContextVariant(nullptr), "");
    EXPECT_EQ(web::getSessionContextVariant(bodyOf(R"({"sessionContextVariant": "grid"})")), "grid");
    EXPECT_TRUE(web::isTotalCountRequest(bodyOf(R"({"sessionContextVariant": "totalCount"})")));
    EXPECT_FALSE(web::isTotalCountRequest(bodyOf(R"({"sessionContextVariant": "TOTALCOUNT"})")));
    EXPECT_FALSE(web::isTotalCountRequest(nullptr));
    EXPECT_EQ(jsonErrorOf([] { web::getSessionContextVariant(bodyOf(R"({"sessionContextVariant": 1})")); }),
              "The value can not be converted to string type");

    const auto fallback = utils::parseUuid("11111111-2222-3333-4444-555555555555");
    const auto named = utils::parseUuid("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    // The fallback is used only when the body or its sessionId is absent. A sessionId that is
    // present but malformed throws instead of quietly falling back to the other session.
    EXPECT_EQ(web::getSessionId(nullptr, fallback), fallback);
    EXPECT_EQ(web::getSessionId(bodyOf("{}"), fallback), fallback);
    EXPECT_EQ(web::getSessionId(bodyOf(R"({"sessionId": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})"), fallback), named);
    EXPECT_THROW(web::getSessionId(bodyOf(R"({"sessionId": "not-a-uuid"})"), fallback), std::runtime_error);
    EXPECT_THROW(web::getSessionId(bodyOf(R"({"sessionId": 7})"), fallback), utils::JsonParserError);
}

// Covers the accepted combinations of page, page size, skip and top, with the resulting offset and
// count in that order.
TEST(HandlerPagingTest, PagesAndSkipTop)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> page;
        std::string body;  // empty: no body
        web::Paging expected;
    };
    const auto max = web::maxPageSize;
    // The offset is the page times the page size, so page 3 of size 25 gives 75. A total count
    // request forces the size to 1, which is why page 4 gives {4, 1} despite the pageSize of 50.
    // An oversized pageSize is cut before the multiplication: page 1 starts at max, not at
    // 99999999999. When skip and top are given, both the page and pageSize are ignored.
    const std::vector<Case> cases = {
        {"no body, no page", std::nullopt, "", {0, 100}},
        {"no body", "2", "", {200, 100}},
        {"page size", "3", R"({"pageSize": 25})", {75, 25}},
        {"explicit plus sign", "+3", R"({"pageSize": 25})", {75, 25}},
        {"empty page", "", R"({"pageSize": 25})", {0, 25}},
        {"total count", "4", R"({"sessionContextVariant": "totalCount", "pageSize": 50})", {4, 1}},
        {"skip and top win over PAGE", "9", R"({"skip": 20, "top": 10, "pageSize": 5})", {20, 10}},
        {"zero page size", "7", R"({"pageSize": 0})", {0, 0}},
        {"huge page size is cut", "1", R"({"pageSize": 99999999999})", {max, max}},
        {"huge top is cut", std::nullopt, R"({"skip": 5, "top": 99999999999})", {5, max}},
        {"a body of another kind", "1", R"({"body": {"pageSize": 10}})", {10, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        web::HttpRequest request;
        // No argument and an empty argument are different inputs, though both end up as page 0.
        if (c.page)
            request.arguments.emplace_back("PAGE", *c.page);
        EXPECT_EQ(web::getPaging(request, c.body.empty() ? nullptr : bodyOf(c.body)), c.expected);
    }
}

// The header is written in lower case and still found as the page: 5 * 100 = 500.
TEST(HandlerPagingTest, PageFromHeaderWhenNoRouteArgument)
{
    web::HttpRequest request;
    request.headers.emplace_back("page", "5");
    // The inner parentheses keep the preprocessor from splitting the braced value at its comma.
    EXPECT_EQ(web::getPaging(request, nullptr), (web::Paging{500, 100}));
}

// These values must be refused with status 400 rather than clamped or wrapped round.
TEST(HandlerPagingTest, BadValuesAreRefused)
{
    struct Case
    {
        const char* what;
        std::string page;
        std::string body;
    };
    // The page 99999999999999999999 does not fit in 64 bits by itself. In the offset case the page
    // does fit, but 999999999999999999 * 1000 is about 10^21 and does not, so the product needs
    // its own check.
    const std::vector<Case> cases = {
        {"negative page", "-1", ""},
        {"page with letters", "3x", ""},
        {"page beyond 64 bits", "99999999999999999999", ""},
        {"only a sign", "+", ""},
        {"offset beyond 64 bits", "999999999999999999", R"({"pageSize": 1000})"},
        {"negative page size", "1", R"({"pageSize": -5})"},
        {"negative skip", "", R"({"skip": -1, "top": 10})"},
        {"negative top", "", R"({"skip": 0, "top": -10})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        web::HttpRequest request;
        request.arguments.emplace_back("PAGE", c.page);
        // Parsed outside the checked call, so that only a failure of getPaging can supply the
        // expected status.
        const auto body = c.body.empty() ? nullptr : bodyOf(c.body);
        EXPECT_EQ(httpErrorOf([&] { web::getPaging(request, body); }), 400);
    }

    web::HttpRequest request;
    // A skip needs a top beside it. This failure and the wrongly typed pageSize below are JSON
    // errors, so they are checked by message and not by status.
    EXPECT_EQ(jsonErrorOf([&] { web::getPaging(request, bodyOf(R"({"skip": 20})")); }),
              "The requested field can not be found: top");
    EXPECT_EQ(jsonErrorOf([&] { web::getPaging(request, bodyOf(R"({"pageSize": "10"})")); }),
              "The value can not be converted to int type");
}

// The text form is second--main: the object itself comes after the double hyphen, and what
// qualifies it comes before. A single UUID is the main one.
TEST(HandlerCompositeUuidTest, ParseAndFormat)
{
    const std::string a = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    const std::string b = "ffeeddcc-bbaa-9988-7766-554433221100";

    const auto both = web::parseCompositeUuid(a + "--" + b);
    EXPECT_EQ(both.main, utils::parseUuid(b));
    ASSERT_TRUE(both.second);
    EXPECT_EQ(*both.second, utils::parseUuid(a));
    EXPECT_EQ(web::formatCompositeUuid(both), a + "--" + b);

    // Braces, upper case and missing hyphens are accepted on input, but formatting gives the
    // lower-case hyphenated form, so the text does not always survive a round trip.
    const auto single = web::parseCompositeUuid("{" + std::string("FFEEDDCCBBAA99887766554433221100") + "}");
    EXPECT_EQ(single.main, utils::parseUuid(b));
    EXPECT_FALSE(single.second);
    EXPECT_EQ(web::formatCompositeUuid(single), b);

    // The UTF-16 overload must give the same value as the narrow one.
    const auto wide = web::parseCompositeUuid(std::u16string(u"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9--"
                                                             u"ffeeddcc-bbaa-9988-7766-554433221100"));
    EXPECT_EQ(wide, both);
    EXPECT_EQ(web::tryParseCompositeUuid(u"ffeeddcc-bbaa-9988-7766-554433221100"), single);

    // Covers a missing half on either side, a single hyphen as separator, a stray trailing
    // character, text that is no UUID, and three parts.
    for (const std::string& bad :
         {a + "--", "--" + b, a + "-" + b, a + "x", std::string("zz"), a + "--" + b + "--" + a})
    {
        SCOPED_TRACE(bad);
        EXPECT_THROW(web::parseCompositeUuid(bad), std::runtime_error);
    }
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    // A nil UUID is well formed but names no object, so as the main part it is refused with status
    // 400, alone or after a qualifier.
    EXPECT_EQ(httpErrorOf([&] { web::parseCompositeUuid(nil); }), 400);
    EXPECT_EQ(httpErrorOf([&] { web::parseCompositeUuid(a + "--" + nil); }), 400);
    // A nil qualifier is allowed: only the object itself must be named.
    EXPECT_NO_THROW(web::parseCompositeUuid(nil + "--" + a));

    // The try variant reports nil and malformed input alike as an empty result instead of
    // throwing.
    EXPECT_FALSE(web::tryParseCompositeUuid(u"00000000-0000-0000-0000-000000000000"));
    EXPECT_FALSE(web::tryParseCompositeUuid(u"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9--"));
}

// Both lists must be present, even if one is empty, and their items must be strings. The order
// inside each list is kept, so "b", "a" is not sorted.
TEST(HandlerTagsDiffTest, AddedAndRemoved)
{
    const auto diff = web::getTagsDiff(bodyOf(R"({"removed": ["c"], "added": ["b", "a"]})"));
    EXPECT_EQ(diff.added, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(diff.removed, (std::vector<std::string>{"c"}));

    EXPECT_EQ(jsonErrorOf([] { web::getTagsDiff(bodyOf(R"({"added": ["x"]})")); }),
              "The requested field can not be found: removed");
    EXPECT_EQ(jsonErrorOf([] { web::getTagsDiff(bodyOf(R"({"removed": []})")); }),
              "The requested field can not be found: added");
    EXPECT_EQ(jsonErrorOf([] { web::getTagsDiff(bodyOf(R"({"added": [1], "removed": []})")); }),
              "The value can not be converted to string type");

    EXPECT_TRUE(web::anyContainsComma({"a", "b,c"}));
    EXPECT_FALSE(web::anyContainsComma({"a", "b;c"}));
    EXPECT_FALSE(web::anyContainsComma({}));
}

// Maps an object type number, and for alarms the body's grouping fields, to the grid's SQL
// statement. Types 9 and -1 have no statement and give an empty optional.
TEST(HandlerAlarmsGroupingTest, GridQueryPerObjectType)
{
    struct Case
    {
        std::int32_t type;
        std::string body;
        std::optional<ESqlStatement> expected;
    };
    // For type 1 the presence of alarmsByGroup decides, not its value: 0 still selects the group
    // query, and it wins over alarmsGroupedByOccurrences. That second field is a real flag, so
    // false gives the same statement as leaving it out.
    const std::vector<Case> cases = {
        {0, "{}", dbc::sqlStatement<"executables">()},
        {1, "{}", dbc::sqlStatement<"alarms">()},
        {1, R"({"alarmsGroupedByOccurrences": false})", dbc::sqlStatement<"alarms">()},
        {1, R"({"alarmsGroupedByOccurrences": true})", dbc::sqlStatement<"alarmsGroupedByOccurrences">()},
        {1, R"({"alarmsByGroup": 0, "alarmsGroupedByOccurrences": true})", dbc::sqlStatement<"alarmsByGroup">()},
        {2, "{}", dbc::sqlStatement<"scripts">()},
        {3, "{}", dbc::sqlStatement<"machines">()},
        {4, "{}", dbc::sqlStatement<"processes">()},
        {5, "{}", dbc::sqlStatement<"rules">()},
        {6, "{}", dbc::sqlStatement<"exclusions">()},
        {7, "{}", dbc::sqlStatement<"backgroundTasks">()},
        {8, "{}", dbc::sqlStatement<"bannedHashes">()},
        {9, "{}", std::nullopt},
        {12, "{}", dbc::sqlStatement<"processLoadedModules">()},
        {13, "{}", dbc::sqlStatement<"incidents">()},
        {-1, "{}", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(web::getAlarmsGrouping(c.type, bodyOf(c.body)), c.expected);
    }
    EXPECT_THROW(web::getAlarmsGrouping(1, bodyOf(R"({"alarmsGroupedByOccurrences": 1})")), utils::JsonParserError);
    // The body must be an object even where the type alone would settle the answer: type 3 fails
    // without one, and type 9 throws on a number instead of giving its usual empty result.
    EXPECT_THROW(web::getAlarmsGrouping(3, nullptr), utils::JsonParserError);
    EXPECT_THROW(web::getAlarmsGrouping(9, utils::JsonValue::makeInt(5)), utils::JsonParserError);
}

// Matching filters are appended to the caller's list, and entries already in it stay in front.
TEST(HandlerAlarmsGroupingTest, GroupFilterOnlyForAlarmGroups)
{
    std::vector<web::ExtraGridFilter> filters{{"X", "1", 1}};
    // Of the three calls only this one adds a filter. The next has no alarmsByGroup field, and the
    // third has one but asks for type 3, which is not alarms.
    web::collectAlarmsByGroupIds(1, bodyOf(R"({"alarmsByGroup": 42})"), filters);
    web::collectAlarmsByGroupIds(1, bodyOf(R"({"alarmsGroupedByOccurrences": true})"), filters);
    web::collectAlarmsByGroupIds(3, bodyOf(R"({"alarmsByGroup": 43})"), filters);
    // The numeric group id 42 is stored as the text "42".
    EXPECT_EQ(filters, (std::vector<web::ExtraGridFilter>{{"X", "1", 1}, {"ALARM.ID", "42", 7}}));
    // The id must be a JSON number; the same digits in quotes are refused.
    EXPECT_THROW(web::collectAlarmsByGroupIds(1, bodyOf(R"({"alarmsByGroup": "7"})"), filters), utils::JsonParserError);
}

}  // namespace
