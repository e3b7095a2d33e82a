// The trimming that request readers share: only the six ASCII white-space characters go, from both ends.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "web/util/TrimmedText.h"

namespace
{

TEST(TrimmedText, OnlyAsciiWhiteSpaceAtTheEndsIsRemoved)
{
    struct Case
    {
        std::string_view text;
        std::string_view expected;
    };
    for (const Case& c : std::vector<Case>{
             {"", ""},
             {" \t\n\v\f\r", ""},
             {"abc", "abc"},
             {"  abc  ", "abc"},
             {"\t\r\nBearer x\r\n", "Bearer x"},
             {"a b\tc", "a b\tc"},
             {"\v\fx\f\v", "x"},
             // A NUL, a no-break space (UTF-8 and Latin-1) and other control bytes are text, not white space.
             {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
             {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
             {"\xa0x", "\xa0x"},
             {"\x1fx\x1f", "\x1fx\x1f"},
         })
    {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(web::trimmedText(c.text), c.expected);
    }
}

TEST(TrimmedText, TheResultViewsTheGivenText)
{
    const std::string_view text = "  kept  ";
    const std::string_view trimmed = web::trimmedText(text);
    EXPECT_EQ(trimmed.data(), text.data() + 2);
    EXPECT_EQ(trimmed.size(), 4u);
}

}  // namespace
