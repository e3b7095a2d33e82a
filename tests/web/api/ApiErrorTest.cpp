/*
 * Checks how ApiError picks its message and that the message table keeps its texts and order. An
 * error is built from a status, a table index and an optional text; the text wins when given,
 * otherwise the index selects the entry. Handlers and clients refer to messages by index, so the
 * second test pins every position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/api/ApiError.h"

namespace api_error_test
{

// Covers both sources of the message, then a copy, then a catch through the base class.
TEST(ApiErrorTest, MessageComesFromTheTableUnlessTheThrowerGivesOne)
{
    const api_helper::ApiError fromTable(400, 6);
    EXPECT_STREQ(fromTable.what(), "'$orderBy' requires two args: non-empty field name and order type (asc, desc) "
                                   "separated with space, e.g. '$orderBy=id asc'");
    EXPECT_EQ(fromTable.status(), 400);
    EXPECT_EQ(fromTable.messageIndex(), 6u);

    // A std::string rather than a literal, so that its buffer can be overwritten after the error
    // is built.
    std::string text = "Creating new exclusion failed";
    const api_helper::ApiError withText(500, 0, text.c_str());
    text.assign(text.size(), 'x');  // the message is a copy, not a view of the thrower's buffer
    EXPECT_STREQ(withText.what(), "Creating new exclusion failed");
    EXPECT_EQ(withText.status(), 500);
    EXPECT_EQ(withText.messageIndex(), 0u);

    // The copy has to carry text, status and index together, since exceptions may be copied while
    // they are thrown or caught by value.
    const api_helper::ApiError copy(withText);
    EXPECT_STREQ(copy.what(), "Creating new exclusion failed");
    EXPECT_EQ(copy.status(), 500);
    EXPECT_EQ(copy.messageIndex(), 0u);

    try
    {
        // Caught as std::exception, so the text must come through the virtual what(); index 13 is
        // "Element not found".
        throw api_helper::ApiError(404, 13);
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(), "Element not found");
    }
}

TEST(ApiErrorTest, TableHoldsTheTwentyFiveMessagesInOrder)
{
    // An entry's position is its code, counted from 0: the '$orderBy' text is 6 and "Filter is
    // invalid" is 18. Inserting or removing an entry shifts all later codes, so the empty entries
    // at 21 and 24 must keep their places.
    const std::vector<std::string> expected{
        "Server was about to respond with 204 (no content), while the content is not empty",
        "URI should start with '/' or '?' if contains a query",
        "Query contains unrecognized parameters",
        "Missing whole body or its elements",
        "Given ID may be out of range",
        "Invalid or missing ID type",
        "'$orderBy' requires two args: non-empty field name and order type (asc, desc) separated with space, e.g. "
        "'$orderBy=id asc'",
        "'$clean' has to be of bool type",
        "Incorrect query type",
        "Incorrect body parameter",
        "Incorrect UUID. Correct format: 8-4-4-4-12 (36 characters including dashes)",
        "Incorrect access group. Requires a valid UUID value",
        "Incorrect device UUID. Requires a valid UUID value",
        "Element not found",
        "Body has to be of JSON type",
        "Filter is incorrect due to mismatch of brackets",
        "Filter is incorrect, can't construct a valid filter",
        "Filter is incorrect, can't construct a syntax tree",
        "Filter is invalid",
        "At least one given parameter has incorrect length",
        "Body has to have at least one of the following arrays: 'ruleIds', 'ruleUuids'",
        "",
        "Invalid ruleId or it does not exist in the database",
        "Element already exists",
        "",
    };
    const auto table = api_helper::apiMessageTable();
    // Equal sizes are required before the loop, which indexes both lists up to expected.size().
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(table[i], expected[i]) << "entry " << i;

    // An empty entry without a text is an error with an empty message, and an index past the table the same
    // rather than a read past its end.
    EXPECT_STREQ(api_helper::ApiError(400, 21).what(), "");
    EXPECT_STREQ(api_helper::ApiError(400, 99).what(), "");
    // The index is kept as given, though 99 lies past the last entry, 24.
    EXPECT_EQ(api_helper::ApiError(400, 99).messageIndex(), 99u);
}

}  // namespace api_error_test
