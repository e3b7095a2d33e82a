// The readers of the computers list's request members: the subgroups flag, the resolution date from the
// console's filter tree, and the literal the date becomes in the query text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "web/handlers/ComputerListRequest.h"
#include "web/handlers/EventFilterRequest.h"

namespace
{

utils::JsonValuePtr json(const char* text)
{
    return utils::JsonValue::parseTextDefault(text);
}

// The flag counts only as a JSON boolean held in localFilters. The string "true" and a subgroups
// member at the top level both read as false, and none of the cases raises an error.
TEST(ComputerListRequest, SubgroupsFlagIsTrueOnlyForTheBooleanTrue)
{
    struct Case
    {
        const char* body;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"localFilters": {"subgroups": true}})", true},
             {R"({"localFilters": {"subgroups": false}})", false},
             {R"({"localFilters": {"subgroups": "true"}})", false},
             {R"({"localFilters": {}})", false},
             {R"({"subgroups": true})", false},
         })
    {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(web::readSubgroupsFlag(json(c.body)), c.expected);
    }
    // A request without a document reads as false as well, so a caller need not test for null
    // first.
    EXPECT_FALSE(web::readSubgroupsFlag(nullptr));
}

// The column's condition is found alone in the filter tree, inside an AND, or inside an AND within
// an AND. Only its GE value is used: the range from 2026-02-03 to 2026-03-04 gives 2026-02-03.
// Without exactly one such condition the result is the default 0001-01-01.
TEST(ComputerListRequest, ResolutionDateComesFromTheOneConditionOfItsColumn)
{
    struct Case
    {
        const char* body;
        std::string expected;
    };
    for (
        const Case& c : std::vector<Case>{
            {R"({"localFilters": {"filterTree": {"resolved_bytime_timerange": {"GE": "2026-01-02"}}}})", "2026-01-02"},
            {R"({"localFilters": {"filterTree": {"AND": [{"name": {"EQ": "x"}},
                 {"resolved_bytime_timerange": {"GE": "2026-02-03", "LE": "2026-03-04"}}]}}})",
             "2026-02-03"},
            {R"({"localFilters": {"filterTree": {"AND": [{"AND": [{"resolved_bytime_timerange": {"GE": "2026-04-05"}}]}]}}})",
             "2026-04-05"},
            // Two conditions: neither is taken.
            {R"({"localFilters": {"filterTree": {"AND": [{"resolved_bytime_timerange": {"GE": "a"}},
                 {"resolved_bytime_timerange": {"GE": "b"}}]}}})",
             "0001-01-01"},
            {R"({"localFilters": {"filterTree": {"name": {"EQ": "x"}}}})", "0001-01-01"},
            {R"({})", "0001-01-01"},
        })
    {
        SCOPED_TRACE(c.body);
        // The second argument false selects the filter tree; with true the reader takes the date
        // from a member at the top level of the document instead.
        EXPECT_EQ(web::readResolutionDate(json(c.body), false), c.expected);
    }
    EXPECT_EQ(web::readResolutionDate(nullptr, false), "0001-01-01");
    // A condition that is present but has no GE is an error, unlike an absent condition, which
    // gives the default date.
    EXPECT_THROW(
        web::readResolutionDate(json(R"({"localFilters": {"filterTree": {"resolved_bytime_timerange": {}}}})"), false),
        utils::JsonParserError);
    EXPECT_THROW(web::readResolutionDate(
                     json(R"({"localFilters": {"filterTree": {"resolved_bytime_timerange": {"GE": 7}}}})"), false),
                 utils::JsonParserError);
}

// Quotes and backslashes inside the text are doubled, so the input x\' comes out as x\\'' between
// the outer quotes.
TEST(ComputerListRequest, LiteralKeepsQuotesAndBackslashesInside)
{
    EXPECT_EQ(web::sqlStringLiteral("2026-01-02"), "'2026-01-02'");
    EXPECT_EQ(web::sqlStringLiteral("it's"), "'it''s'");
    // A trailing backslash must not escape the closing quote.
    EXPECT_EQ(web::sqlStringLiteral("x\\' OR 1=1 -- "), "'x\\\\'' OR 1=1 -- '");
    // Empty text still gives a complete literal, so the query around it keeps its syntax.
    EXPECT_EQ(web::sqlStringLiteral(""), "''");
}

TEST(ComputerListRequest, TrueMemberMeansTheLiteralTrue)
{
    EXPECT_TRUE(web::hasTrueMember(json(R"({"onIncidentPage": true})"), "onIncidentPage"));
    EXPECT_FALSE(web::hasTrueMember(json(R"({"onIncidentPage": "true"})"), "onIncidentPage"));
    EXPECT_FALSE(web::hasTrueMember(json(R"({"onIncidentPage": 1})"), "onIncidentPage"));
    // An array has no named members, so the answer is false and not an exception.
    EXPECT_FALSE(web::hasTrueMember(json(R"([true])"), "onIncidentPage"));
    EXPECT_FALSE(web::hasTrueMember(nullptr, "onIncidentPage"));
}

}  // namespace
