/*
 * Checks how the JSON text of a search task is parsed and then turned into the name of its results
 * query. Good texts run through parseSearchTaskQuery and straight into searchResultsQueryName. Bad
 * ones stop in the parser, with one exception for JSON of the wrong shape and another for fields
 * that do not fit together.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/json/JsonParserError.h"
#include "web/handlers/SearchTaskQuery.h"

namespace
{

TEST(SearchTaskQueryTest, ValidPairsNameTheirResultsQuery)
{
    struct Case
    {
        const char* text;
        const char* queryName;
    };
    // The name is "searchResults" plus the display, then the lookup where it differs from the
    // display. The IpAddress row adds its attribute, while Name and sha1 leave no trace. Without a
    // "simple" part the display stands alone.
    const Case cases[] = {
        {R"({"display": "Computers", "simple": {"lookup": "Computers", "attribute": "IpAddress", "value": "1"}})",
         "searchResultsComputersIpAddress"},
        {R"({"display": "Computers", "simple": {"lookup": "Computers", "attribute": "Name", "value": "1"}})",
         "searchResultsComputers"},
        // Case does not matter for validation; the raw texts still name the query.
        {R"({"display": "Computers", "simple": {"lookup": "executables", "attribute": "sha1", "value": "ab"}})",
         "searchResultsComputersexecutables"},
        {R"({"display": "Alarms", "simple": {"lookup": "Processes", "attribute": "Note", "value": "x"}})",
         "searchResultsAlarmsProcesses"},
        {R"({"display": "Events", "complex": {"any": 1}})", "searchResultsEvents"},
        {R"({"display": "Scripts"})", "searchResultsScripts"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(web::searchResultsQueryName(web::parseSearchTaskQuery(c.text)), c.queryName);
    }
}

TEST(SearchTaskQueryTest, MismatchedPairsAndMissingMembersAreRefused)
{
    // In the second text display and lookup agree, but the attribute Name does not go with Events,
    // and the same message is given.
    for (const char* text :
         {R"({"display": "Scripts", "simple": {"lookup": "Events", "attribute": "Argument", "value": "x"}})",
          R"({"display": "Events", "simple": {"lookup": "Events", "attribute": "Name", "value": "x"}})"})
    {
        try
        {
            web::parseSearchTaskQuery(text);
            ADD_FAILURE() << text;
        }
        catch (const utils::JsonParserError&)
        {
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid search task query: display & lookup fields don't match!");
        }
    }
    // In turn: no display, no value in "simple", a display that is not text, and an array cut
    // short.
    for (const char* text : {R"({"simple": {"lookup": "Events", "attribute": "Argument", "value": "x"}})",
                             R"({"display": "Events", "simple": {"lookup": "Events", "attribute": "Argument"}})",
                             R"({"display": 3})", "[1"})
        EXPECT_THROW(web::parseSearchTaskQuery(text), utils::JsonParserError) << text;
}

}  // namespace
