/*
 * Checks the reading of the "targets" id list from a request body: the result says whether there
 * was a list, the ids go to the caller's vector, and malformed input throws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/json/JsonParserError.h"
#include "web/handlers/TargetsReply.h"

namespace
{

// Hands over a pointer into text, which must outlive the view. For a literal, the temporary string
// lasts until the end of the calling expression, parse included.
web::HttpRequestBodyView targetsBodyView(const std::string& text)
{
    return web::HttpRequestBodyView{text.data(), text.size()};
}

TEST(TargetsReplyParseTargetIds, ReadsTheListOrSaysThereIsNone)
{
    struct Case
    {
        const char* body;
        bool found;
        std::vector<std::int32_t> ids;
    };
    // An empty list counts as found, unlike a blank body or a missing member.
    for (const Case& c : std::vector<Case>{
             {"", false, {}},
             {" \r\n\t ", false, {}},
             {R"({"other": [1]})", false, {}},
             {R"({"targets": []})", true, {}},
             {"  {\"targets\": [3, 1, 2]}\n", true, {3, 1, 2}},
         })
    {
        SCOPED_TRACE(c.body);
        // Starts non-empty to show appending: 3, 1, 2 gives 9, 3, 1, 2.
        std::vector<std::int32_t> ids = {9};
        EXPECT_EQ(web::parseTargetIds(targetsBodyView(c.body), ids), c.found);
        std::vector<std::int32_t> expected = {9};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(ids, expected) << "appended to what was there";
    }
}

TEST(TargetsReplyParseTargetIds, MalformedListsThrowTheParsersError)
{
    for (const char* body : {"{targets", R"({"targets": 5})", R"({"targets": ["a"]})"})
    {
        SCOPED_TRACE(body);
        std::vector<std::int32_t> ids;
        EXPECT_THROW(web::parseTargetIds(targetsBodyView(body), ids), utils::JsonParserError);
    }
}

}  // namespace
