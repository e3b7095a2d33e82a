/*
 * Follows a grid request's "selection" array on its way to an SQL condition. parseSelection turns
 * the JSON into items, buildSelectionClauses resolves their columns and marks them as used, and
 * selectionCondition joins the clauses into text. Members of a wrong type are logged and skipped,
 * while elements of a wrong kind, unknown columns and ids without a column end in an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GridFilterTestSupport.h"
#include "common/json/JsonParserError.h"
#include "support/RecordingReporter.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/SelectionClauses.h"

namespace
{

using gridfilter_test::gridfilterJson;

class GridFilterSelectionTest : public ::testing::Test
{
protected:
    // Runs all three steps for the bare array, wrapping it into a request object first. Besides
    // the returned text, a call leaves usage marks in columns and messages in log, and both stay
    // for later calls in the same test.
    std::string condition(const std::string& selectionJson)
    {
        const auto request = gridfilterJson("{\"selection\": " + selectionJson + "}");
        const auto items = json_generator::parseSelection(request, log);
        return json_generator::selectionCondition(
            json_generator::buildSelectionClauses(items, columns, json_generator::SessionPhase::SelectIntoSession));
    }

    // The fixture is built anew for each test, so each starts with no logged lines and unmarked
    // columns.
    vqtest::RecordingReporter log{Error};
    json_generator::ColumnsManager columns = gridfilter_test::gridfilterColumns();
};

TEST_F(GridFilterSelectionTest, IncludeAndExcludeModesCombineGroupsAndIds)
{
    struct Case
    {
        const char* what;
        const char* selection;
        const char* expected;
    };
    // An item without a group sets the mode: selectAll true joins the parts with AND, false with
    // OR. In the group 7 case, id 9 in that group passes by its id, id 8 there fails, and id 4
    // fails the first part. The IS NULL test is needed because NULL != 7 is not true in SQL. Group
    // value 0 covers both NULL and 0. "Nothing picked" and "everything" both give an empty text,
    // so the text alone can't tell them apart.
    const Case cases[] = {
        {"nothing picked", "[]", ""},
        {"everything", R"([{"selectAll": true, "column": "id", "uniqueIds": []}])", ""},
        {"ids picked", R"([{"selectAll": false, "column": "id", "uniqueIds": [1, 2]}])", "((t.id IN (1,2))) "},
        {"everything but some ids", R"([{"selectAll": true, "column": "id", "uniqueIds": [4, 5]}])",
         "((t.id NOT IN (4,5))) "},
        {"everything but a group, of which one id is picked again",
         R"([{"selectAll": true, "column": "id", "uniqueIds": [4, 5]},
             {"groupColumn": "grp", "groupValue": 7, "selectAll": false, "column": "id", "uniqueIds": [9]}])",
         "((t.id NOT IN (4,5)) AND ((t.grp IS NULL OR t.grp != 7) OR t.id IN (9))) "},
        {"the group without a value, less one id",
         R"([{"selectAll": false, "column": "id", "uniqueIds": []},
             {"groupColumn": "grp", "groupValue": 0, "selectAll": true, "column": "id", "uniqueIds": [3]}])",
         "(((t.grp IS NULL OR t.grp = 0) AND t.id NOT IN (3))) "},
        {"everything but the group without a value",
         R"([{"selectAll": true, "column": "id", "uniqueIds": []},
             {"groupColumn": "grp", "groupValue": 0, "selectAll": false, "column": "id", "uniqueIds": []}])",
         "(((t.grp IS NOT NULL AND t.grp != 0))) "},
        {"a whole group and loose ids",
         R"([{"selectAll": false, "column": "id", "uniqueIds": [1]},
             {"groupColumn": "grp", "groupValue": 8, "selectAll": true, "column": "id", "uniqueIds": []}])",
         "((t.id IN (1)) OR ((t.grp = 8))) "},
        {"string ids play no part", R"([{"selectAll": false, "column": "id", "uniqueIds": [1, "x", 2]}])",
         "((t.id IN (1,2))) "},
        // The last written part ends in " OR "; a later item that switches the mode writes nothing and
        // must not make the cut take a character of the condition.
        {"a later item switches the mode without writing",
         R"([{"selectAll": false, "column": "id", "uniqueIds": [1]},
             {"selectAll": true, "column": "id", "uniqueIds": []}])",
         "((t.id IN (1))) "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The comparison is exact, including the space that ends each condition that isn't empty.
        EXPECT_EQ(condition(c.selection), c.expected);
    }
}

TEST_F(GridFilterSelectionTest, SelectionColumnsAreMarkedAsUsedInWhere)
{
    // The text is not needed here, only the marks. "ID" and "Grp" must reach the columns "id" and
    // "grp", so the lookup ignores case. The group's column is marked although its item lists no
    // ids.
    condition(R"([{"selectAll": true, "column": "ID", "uniqueIds": [1]},
                  {"groupColumn": "Grp", "groupValue": 7, "selectAll": false, "column": "id", "uniqueIds": []}])");
    EXPECT_EQ(columns.find("id")->usage, json_generator::column_usage::kWhere);
    EXPECT_EQ(columns.find("grp")->usage, json_generator::column_usage::kWhere);
    EXPECT_EQ(columns.find("name")->usage, 0u);
}

TEST_F(GridFilterSelectionTest, WronglyTypedMembersAreLoggedAndReadAsAbsent)
{
    const auto request = gridfilterJson(R"({"selection": [
        {"groupColumn": 5, "column": [1], "uniqueIds": [1, 2.5, null, "s"], "selectAll": "yes"},
        {"groupColumn": "grp", "groupValue": "7", "uniqueIds": 3},
        {"groupColumn": "", "column": "id", "uniqueIds": [], "selectAll": true}
    ]})");
    const auto items = json_generator::parseSelection(request, log);
    // Must be an ASSERT: the checks below index the items and would read past the end if one were
    // missing.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].groupColumn, "");
    EXPECT_EQ(items[0].column, "");
    // Only 1 survives of four elements.
    EXPECT_EQ(items[0].uniqueIds, (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(items[0].selectAll);
    EXPECT_EQ(items[1].groupColumn, "grp");
    EXPECT_FALSE(items[1].hasGroupValue);
    EXPECT_TRUE(items[1].uniqueIds.empty());
    EXPECT_TRUE(items[2].selectAll);
    EXPECT_FALSE(items[2].hasGroupValue);

    // The order is part of the check. The first item gives five lines: three of its ids are
    // dropped but only two are logged. The second gives four, where an absent column is logged
    // with (-1) and an array in its place with (0); an absent selectAll is logged too. The third
    // gives none, since a missing groupValue does not matter when groupColumn is empty.
    const std::vector<std::pair<int, std::string>> expected = {
        {Error, "Wrong type of groupColumn field in the selection!"},
        {Error, "Wrong type (0) of column field in the selection!"},
        {Error, "Wrong type of uniqueId in the selection!"},
        {Error, "Wrong type of uniqueId in the selection!"},
        {Error, "Wrong type of selectAll field in the selection!"},
        {Error, "Wrong type of groupValue field in the selection!"},
        {Error, "Wrong type (-1) of column field in the selection!"},
        {Error, "Wrong type of uniqueIds array in the selection!"},
        {Error, "Wrong type of selectAll field in the selection!"},
    };
    EXPECT_EQ(log.lines(), expected);

    // Below the threshold nothing is written.
    vqtest::RecordingReporter quiet{Critical};
    json_generator::parseSelection(request, quiet);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(GridFilterSelectionTest, AbsentOrNonArraySelectionIsEmptyAndBadElementsFail)
{
    // These count as no selection at all and log nothing, unlike a wrong member inside an item.
    for (const char* request : {R"({})", R"({"selection": {"column": "id"}})", R"({"selection": null})"})
        EXPECT_TRUE(json_generator::parseSelection(gridfilterJson(request), log).empty()) << request;
    EXPECT_TRUE(log.lines().empty());
    // Here the array is there but holds a number instead of an object, which fails the whole
    // parse; so does a request whose root is an array.
    EXPECT_THROW(json_generator::parseSelection(gridfilterJson(R"({"selection": [1]})"), log), utils::JsonParserError);
    EXPECT_THROW(json_generator::parseSelection(gridfilterJson(R"([{"selection": []}])"), log), utils::JsonParserError);
}

TEST_F(GridFilterSelectionTest, UnknownColumnsAndIdsWithoutTheirColumnAreRefused)
{
    struct Case
    {
        const char* selection;
        const char* message;
    };
    // The group column is looked up even when the item has no ids. The last case passes the
    // parser, which only logs the absent column, and is refused when the clauses are built.
    const Case cases[] = {
        {R"([{"selectAll": false, "column": "nosuch", "uniqueIds": [1]}])",
         "The frontend id: 'nosuch' was not found in database column map!"},
        {R"([{"selectAll": false, "groupColumn": "nosuch", "groupValue": 1, "column": "id", "uniqueIds": []}])",
         "The frontend id: 'nosuch' was not found in database column map!"},
        {R"([{"selectAll": false, "uniqueIds": [1]}])", "The ids of a selection item need the column they belong to!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.selection);
        try
        {
            condition(c.selection);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << "accepted";
        }
        catch (const json_generator::JsonGeneratorError& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
