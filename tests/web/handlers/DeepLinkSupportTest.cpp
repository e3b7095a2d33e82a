/*
 * Checks how console links are put together and how incident numbers are read from text. The
 * number cases share one table, where an empty optional means the whole text is refused. The link
 * cases compare complete addresses, which fixes encoding and parameter order together.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "web/handlers/ConsoleLinks.h"
#include "web/handlers/DeepLinkSupport.h"

namespace
{

TEST(DeepLinkSupport, IncidentNumbersAreDecimalWithinThirtyTwoBits)
{
    struct Case
    {
        const char* text;
        std::optional<std::int32_t> id;
    };
    // Leading zeros do not mean octal, so 0042 is 42. 2147483648 is one above the largest 32-bit
    // value and gives no number instead of wrapping.
    const Case cases[] = {
        {"0042", 42},       {"+7", 7},           {"-5", -5},  {"2147483647", 2147483647},
        {"2147483648", {}}, {"-2147483649", {}}, {"+-5", {}}, {"", {}},
        {"+", {}},          {"1a", {}},          {" 1", {}},  {"0x10", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(web::parseDecimalId32(c.text), c.id);
    }
}

TEST(DeepLinkSupport, PageLinksEncodeSegmentsAndValuesAndDropLineBreaks)
{
    // The parameter without a value is left out entirely.
    const std::array<web::NamedQueryParameter, 3> parameters{web::NamedQueryParameter{"ott", std::string("a\r\nb&c=d")},
                                                             web::NamedQueryParameter{"locale", std::nullopt},
                                                             web::NamedQueryParameter{"x", std::string("é /")}};
    EXPECT_EQ(web::buildConsolePageLink("https://h:1\r\n", {"incident", "4/2\n", "graph"}, parameters),
              "https://h:1/console/incident/4%2F2/graph?ott=ab%26c%3Dd&x=%C3%A9%20%2F");
    EXPECT_EQ(web::buildConsolePageLink("https://h", {"detections"}, {}), "https://h/console/detections");
}

}  // namespace
