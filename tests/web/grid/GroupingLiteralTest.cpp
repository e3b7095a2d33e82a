/*
 * Checks which values groupingLiteral accepts and what it writes for them. Accepted values are put
 * into a SELECT and run on a real database, so the server's own reading decides; refused ones must
 * raise a JsonParserError with one fixed text. A second kind of connection shows that the quoting
 * of the output belongs to the connection and not to the input. The tests share one database,
 * created before the first and released after the last.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GridFilterTestSupport.h"
#include "common/json/JsonParserError.h"
#include "support/SqlServerQuotingConnection.h"
#include "web/grid/GroupingLiteral.h"
#include "web/grid/JsonGeneratorError.h"

namespace
{

class GridFilterGroupingLiteralTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { database = std::make_unique<gridfilter_test::GridFilterDatabase>(); }
    static void TearDownTestSuite() { database.reset(); }

    static std::unique_ptr<gridfilter_test::GridFilterDatabase> database;
};

std::unique_ptr<gridfilter_test::GridFilterDatabase> GridFilterGroupingLiteralTest::database;

TEST_F(GridFilterGroupingLiteralTest, NumbersAndQuotedTextsAreOneLiteralOnTheServer)
{
    struct Case
    {
        const char* value;
        const char* serverReads;  // what MariaDB makes of the literal we write, as its client prints it
    };
    const Case cases[] = {
        {"0", "0"},
        {"7", "7"},
        {"-12", "-12"},
        {"3.25", "3.25"},
        {"''", ""},
        {"'abc'", "abc"},
        {"'o''brien'", "o'brien"},
        {"''''", "'"},
        // A backslash is the client's character, not an escape that could open the literal.
        {"'a\\'", "a\\\\"},
        // Standard SQL reads this as one text; on MariaDB the backslash would have escaped the quote.
        {"'x\\'' OR 1=1 -- '", "x\\\\' OR 1=1 -- "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string literal = json_generator::groupingLiteral(c.value, database->connection());
        // The printed row ends in a line break, hence the added newline.
        EXPECT_EQ(database->query("SELECT " + literal + " AS v"), std::string(c.serverReads) + "\n");
    }
}

TEST_F(GridFilterGroupingLiteralTest, AnythingButOneLiteralIsRefused)
{
    // Near misses of the two valid forms: a point needs digits on both sides, so 1. and .5 fail,
    // and in 'a'b' the undoubled inner quote already ends the text.
    for (const char* value : {"abc", "1 OR 1=1", "1;", "-", "1.", ".5", "1e3", "0x10", "'abc", "abc'", "'a'b'",
                              "'a' 'b'", "'a'||'b'", "'''", "(1)", " 1", "1 ", "+1", "'a'--"})
    {
        try
        {
            json_generator::groupingLiteral(value, database->connection());
            ADD_FAILURE() << "accepted: " << value;
        }
        catch (const utils::JsonParserError& error)
        {
            EXPECT_STREQ(error.what(), "The groupValue of the grouping must be one SQL literal: a decimal number "
                                       "or a text in single quotes with its inner quotes doubled!");
        }
    }
}

TEST_F(GridFilterGroupingLiteralTest, QuotedTextsAreQuotedAgainByTheConnection)
{
    vqtest::SqlServerQuotingConnection sqlServer;
    // The input 'o''brien' stands for o'brien, which this connection writes with an N prefix; the
    // number 42 comes out unchanged.
    EXPECT_EQ(json_generator::groupingLiteral("'o''brien'", sqlServer), "N'o''brien'");
    EXPECT_EQ(json_generator::groupingLiteral("42", sqlServer), "42");
}

}  // namespace
