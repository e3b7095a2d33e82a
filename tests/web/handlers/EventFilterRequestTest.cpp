/*
 * Checks how the console's JSON filter tree becomes event filters: timestamps, paths, process
 * names, operation types and a few flags. Small helpers build a request around a list of
 * conditions and turn the result into text, so most cases are a line of input and a line of
 * expected output. The tests keep apart three outcomes that callers must tell from one another: a
 * value, no filter, and a JsonParserError. The last test puts several filters into one set and
 * checks the order in which the set yields them.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "events/stored/DateEventFilter.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/OpcodeEventFilter.h"
#include "events/stored/ProcessEventFilter.h"
#include "web/handlers/EventFilterRequest.h"

namespace
{

using utils::JsonValuePtr;

JsonValuePtr parse(const std::string& text)
{
    return utils::JsonValue::parseTextDefault(text);
}

// A request whose filter tree's "AND" holds the elements.
JsonValuePtr withAnd(const std::string& elements)
{
    // The text goes between the brackets unchanged, so a caller passes several conditions as
    // objects separated by commas.
    return parse(R"({"localFilters": {"filterTree": {"AND": [)" + elements + "]}}}");
}

// The tm fields are printed as they stand, with 1900 added to the year and 1 to the month. Nothing
// is normalised or padded, so 30 February shows as 2024-2-30 and does not turn into a day in
// March.
std::string dateText(const std::optional<std::tm>& date)
{
    if (!date)
        return "-";
    return std::to_string(date->tm_year + 1900) + "-" + std::to_string(date->tm_mon + 1) + "-" +
           std::to_string(date->tm_mday) + " " + std::to_string(date->tm_hour) + ":" + std::to_string(date->tm_min) +
           ":" + std::to_string(date->tm_sec);
}

// The date filter the request adds, as "lower / upper", or "none".
std::string timestampOf(const JsonValuePtr& document)
{
    da::EventFilterSet filters;
    web::addTimestampFilter(filters, document);
    // This check must come before front(), which is undefined on an empty container.
    if (filters.empty())
        return "none";
    // The cast gives null for a filter of another type, which then shows up as "other" in the
    // comparison instead of crashing the test.
    const auto* date = dynamic_cast<const da::DateEventFilter*>(filters.filters().front().get());
    return date ? dateText(date->from()) + " / " + dateText(date->to()) : "other";
}

// Returns the parser error's message, or empty text when nothing was thrown. Other exception types
// are not caught here and fail the test by themselves.
std::string failureOf(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const utils::JsonParserError& e)
    {
        return e.what();
    }
    return "";
}

TEST(EventFilterRequestTest, TimestampConditionsGiveAtMostOneDateFilter)
{
    struct Case
    {
        const char* what;
        std::string elements;
        std::string expected;
    };
    // A bad bound drops the whole filter, not just that bound: a valid GE followed by the LE "x"
    // gives "none". The same holds for three conditions, even when each of them is valid alone.
    const std::vector<Case> cases = {
        {"a lower bound, the day only checked to lie in 1 to 31", R"({"timestamp": {"GE": "2024-02-30 10:00:00"}})",
         "2024-2-30 10:0:0 / -"},
        {"an upper bound, trailing text ignored", R"({"timestamp": {"LE": "2024-05-01 23:59:59.999"}})",
         "- / 2024-5-1 23:59:59"},
        {"both bounds", R"({"timestamp": {"GE": "2024-01-01 00:00:00"}}, {"timestamp": {"LE": "2024-01-02 00:00:00"}})",
         "2024-1-1 0:0:0 / 2024-1-2 0:0:0"},
        {"month 13", R"({"timestamp": {"GE": "2024-13-01 00:00:00"}})", "none"},
        {"an invalid second bound", R"({"timestamp": {"GE": "2024-01-01 00:00:00"}}, {"timestamp": {"LE": "x"}})",
         "none"},
        {"three conditions",
         R"({"timestamp": {"GE": "2024-01-01 00:00:00"}}, {"timestamp": {"LE": "2024-01-02 00:00:00"}},)"
         R"( {"timestamp": {"LE": "2024-01-03 00:00:00"}})",
         "none"},
        {"neither operator", R"({"timestamp": {"EQ": "2024-01-01 00:00:00"}})", "none"},
        {"in a nested group", R"({"AND": [{"timestamp": {"GE": "2024-03-04 05:06:07"}}]})", "2024-3-4 5:6:7 / -"},
        {"another column", R"({"path": {"LIKE": "x"}})", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timestampOf(withAnd(c.elements)), c.expected) << c.what;
    // A missing document and a missing filter tree both mean that no date filter is added; neither
    // is an error.
    EXPECT_EQ(timestampOf(nullptr), "none");
    EXPECT_EQ(timestampOf(parse(R"({"localFilters": {}})")), "none");
    // Without an "AND", the filter tree's first member is the one condition.
    EXPECT_EQ(timestampOf(parse(R"({"localFilters": {"filterTree": {"timestamp": {"GE": "2024-01-01 00:00:00"}}}})")),
              "2024-1-1 0:0:0 / -");
}

TEST(EventFilterRequestTest, MalformedConditionsAreParserErrors)
{
    struct Case
    {
        const char* what;
        // The read is stored as a function so that it runs, and throws, inside failureOf and not
        // while the table is being built.
        std::function<void()> read;
        std::string message;
    };
    // With two timestamp conditions the second is read as the upper bound, so a GE there fails for
    // want of LE. A single condition with an unknown operator, by contrast, just gives no filter.
    const std::vector<Case> cases = {
        {"second timestamp without LE",
         [] {
             timestampOf(withAnd(
                 R"({"timestamp": {"GE": "2024-01-01 00:00:00"}}, {"timestamp": {"GE": "2024-01-02 00:00:00"}})"));
         },
         "The requested field can not be found: LE"},
        {"a timestamp that is no string", [] { timestampOf(withAnd(R"({"timestamp": {"GE": 5}})")); },
         "The value can not be converted to string type"},
        {"includeSubprocesses without EQ",
         [] { web::readIncludeSubprocesses(withAnd(R"({"includeSubprocesses": {"NE": 1}})")); },
         "The requested field can not be found: EQ"},
        {"operation types that are no array",
         [] { web::readOperationTypes(withAnd(R"({"operationType": {"EQ": 4}})")); },
         "The value can not be converted to array type"},
        {"an operation type without value",
         [] { web::readOperationTypes(withAnd(R"({"operationType": {"EQ": [{"v": 4}]}})")); },
         "The requested field can not be found: value"},
        {"a path that is no string", [] { web::readPathFilter(withAnd(R"({"path": {"LIKE": 1}})")); },
         "The value can not be converted to string type"},
        {"an AND that is no array",
         [] { web::readPathFilter(parse(R"({"localFilters": {"filterTree": {"AND": {}}}})")); },
         "The value can not be converted to array type"},
        {"a resolution date without GE",
         [] { web::readResolutionDate(withAnd(R"({"resolved_bytime_timerange": {"LE": "2024-01-01"}})"), false); },
         "The requested field can not be found: GE"},
        {"a top-level resolution date that is no string",
         [] { web::readResolutionDate(parse(R"({"resolved_bytime_timerange": 3})"), true); },
         "The value can not be converted to string type"},
    };
    // Only a part of the message has to match. If nothing is thrown, failureOf returns empty text,
    // find gives npos and the case fails. The read must be repeatable, as the failure output runs
    // it again.
    for (const Case& c : cases)
        EXPECT_NE(failureOf(c.read).find(c.message), std::string::npos) << c.what << ": " << failureOf(c.read);
}

TEST(EventFilterRequestTest, PathAndProcessNameNeedExactlyOneCondition)
{
    using web::LikeFilter;
    // The boolean tells LIKE (true) from NOTLIKE (false). The pattern is passed on as written, so
    // the % and _ of "a_b%" are still there.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"AND": [{"path": {"NOTLIKE": "temp"}}]})")), (LikeFilter{"temp", false}));
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"path": {"LIKE": "a_b%"}})")), (LikeFilter{"a_b%", true}));
    // Two conditions, in two elements or in an element and a nested group: no filter.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"path": {"LIKE": "a"}}, {"path": {"LIKE": "b"}})")), std::nullopt);
    // The conditions of a nested group are counted together with those beside it, so one in each
    // place makes two.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"path": {"LIKE": "a"}}, {"AND": [{"path": {"LIKE": "b"}}]})")),
              std::nullopt);
    // An operator other than LIKE and NOTLIKE gives no filter and no error.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"path": {"EQ": "a"}})")), std::nullopt);
    // Nesting is followed one level only.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"AND": [{"AND": [{"path": {"LIKE": "deep"}}]}]})")), std::nullopt);
    // Of an element with two members only the first by name counts.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"zzz": 1, "path": {"LIKE": "first"}})")), (LikeFilter{"first", true}));
    // "aaa" sorts before "path", so the path condition is not seen, although "zzz" in the case
    // above did not hide it.
    EXPECT_EQ(web::readPathFilter(withAnd(R"({"aaa": 1, "path": {"LIKE": "second"}})")), std::nullopt);
    EXPECT_EQ(web::readProcessNameFilter(withAnd(R"({"processName": {"LIKE": "cmd.exe"}})")),
              (LikeFilter{"cmd.exe", true}));
    EXPECT_EQ(web::readProcessNameFilter(withAnd(R"({"path": {"LIKE": "cmd.exe"}})")), std::nullopt);
}

TEST(EventFilterRequestTest, OperationTypesAndTheFlags)
{
    using web::OperationTypes;
    // Values are cut to one byte, so 260 becomes 260 - 256 = 4. The reader keeps duplicates, and
    // NE sets the flag to false.
    EXPECT_EQ(
        web::readOperationTypes(withAnd(R"({"operationType": {"NE": [{"value": 4}, {"value": 4}, {"value": 260}]}})")),
        (OperationTypes{{4, 4, 4}, false}));
    const auto excluded =
        web::readOperationTypes(withAnd(R"({"operationType": {"NE": [{"value": 4}, {"value": 4}, {"value": 260}]}})"));
    // This has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(excluded);
    const da::OpcodeEventFilter filter(excluded->types, excluded->equal);
    // The filter, unlike the reader, drops duplicates: the three 4s become one code.
    EXPECT_EQ(filter.codes(), (std::vector<std::uint8_t>{4}));
    EXPECT_FALSE(filter.include());
    EXPECT_EQ(web::readOperationTypes(withAnd(R"({"operationType": {"EQ": [{"value": 30}, {"value": 1}]}})")),
              (OperationTypes{{30, 1}, true}));
    // An empty list or an unknown operator gives no value at all. That differs from a request
    // without the condition, which gives an empty list with the flag true.
    EXPECT_EQ(web::readOperationTypes(withAnd(R"({"operationType": {"EQ": []}})")), std::nullopt);
    EXPECT_EQ(web::readOperationTypes(withAnd(R"({"operationType": {"GE": [{"value": 1}]}})")), std::nullopt);
    EXPECT_EQ(web::readOperationTypes(withAnd(R"({"path": {"LIKE": "x"}})")), (OperationTypes{{}, true}));
    EXPECT_EQ(web::readOperationTypes(nullptr), (OperationTypes{{}, true}));

    EXPECT_FALSE(web::readIncludeSubprocesses(withAnd(R"({"includeSubprocesses": {"EQ": 0}})")));
    // Every number but zero should count as true here, which is why the case uses 2 and not 1.
    EXPECT_TRUE(web::readIncludeSubprocesses(withAnd(R"({"includeSubprocesses": {"EQ": 2}})")));
    EXPECT_FALSE(web::readIncludeSubprocesses(nullptr));

    EXPECT_TRUE(web::readSubgroupsFlag(parse(R"({"localFilters": {"subgroups": true}})")));
    EXPECT_FALSE(web::readSubgroupsFlag(parse(R"({"localFilters": {"subgroups": "yes"}})")));
    EXPECT_FALSE(web::readSubgroupsFlag(parse(R"({"other": 1})")));
    EXPECT_FALSE(web::readSubgroupsFlag(nullptr));

    // With true the date is read from the top level of the document, with false from the GE of the
    // filter tree. Both ways fall back to 0001-01-01 when there is nothing to read.
    EXPECT_EQ(web::readResolutionDate(nullptr, true), "0001-01-01");
    EXPECT_EQ(web::readResolutionDate(parse(R"({"resolved_bytime_timerange": "2024-06-01"})"), true), "2024-06-01");
    EXPECT_EQ(web::readResolutionDate(withAnd(R"({"resolved_bytime_timerange": {"GE": "2024-06-02"}})"), false),
              "2024-06-02");
    EXPECT_EQ(web::readResolutionDate(withAnd(R"({"path": {"LIKE": "x"}})"), false), "0001-01-01");
}

TEST(EventFilterRequestTest, FiltersAreAppliedInKeyOrderWhateverOrderTheyWereAddedIn)
{
    da::EventFilterSet filters;
    // The filters go in as process, opcode and date, and iteration must still give the kinds in
    // ascending order.
    filters.add(std::make_shared<da::ProcessEventFilter>(5, false));
    filters.add(std::make_shared<da::OpcodeEventFilter>(std::vector<std::uint8_t>{1}, true));
    web::addTimestampFilter(filters, withAnd(R"({"timestamp": {"GE": "2024-01-01 00:00:00"}})"));
    std::vector<std::int32_t> kinds;
    for (const auto& filter : filters)
        kinds.push_back(filter->kind());
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{1, 3, 6}));
}

}  // namespace
