/*
 * Checks how a request's parameters are looked up and converted. Lookup goes through the route
 * arguments first and the headers second, ignoring case. The typed getters accept the whole text
 * or report false.
 */
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include "web/http/HttpRequest.h"

namespace
{

// The machine name is in both places, in different case and with different values, so a result
// shows where it came from.
web::HttpRequest requestWith(std::string value)
{
    web::HttpRequest request;
    request.arguments = {{"MACHINE", value}};
    request.headers = {{"X-Request-ID", "header-value"}, {"machine", "from-header"}};
    return request;
}

TEST(HttpRequestTest, ParametersPreferRouteArgumentsAndIgnoreCase)
{
    web::HttpRequest request = requestWith("42");
    std::string value = "untouched";
    EXPECT_TRUE(request.getParameter(value, "machine"));
    EXPECT_EQ(value, "42");
    EXPECT_TRUE(request.getParameter(value, "x-request-id"));
    EXPECT_EQ(value, "header-value");
    value = "untouched";
    EXPECT_FALSE(request.getParameter(value, "missing"));
    // A failed lookup leaves the caller's value alone, so a default set beforehand survives.
    EXPECT_EQ(value, "untouched");
    // Reads the headers only; the route argument of the same name does not hide them.
    EXPECT_EQ(request.getHeaderValues("MACHINE"), std::vector<std::string>{"from-header"});
}

TEST(HttpRequestTest, IntegerArguments)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // One sign and leading zeros are fine; spaces and exponents are not. 2147483648 is one past
    // the maximum and is refused, not wrapped.
    const Case cases[] = {
        {"007", true, 7},         {"-2147483648", true, INT32_MIN},
        {"+12", true, 12},        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0}, {" 1", false, 0},
        {"1 ", false, 0},         {"1e3", false, 0},
        {"+", false, 0},          {"", false, 0},
        {"-", false, 0},          {"+-1", false, 0},
    };
    for (const Case& c : cases)
    {
        std::int32_t value = 0;
        EXPECT_EQ(requestWith(c.text).getUriArgument(value, "MACHINE"), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::int64_t big = 0;
    EXPECT_TRUE(requestWith("-9223372036854775808").getUriArgumentInt64(big, "MACHINE"));
    EXPECT_EQ(big, INT64_MIN);
    EXPECT_FALSE(requestWith("9223372036854775808").getUriArgumentInt64(big, "MACHINE"));
}

TEST(HttpRequestTest, UuidArguments)
{
    struct Case
    {
        const char* text;
        bool ok;
    };
    // Braces must come as a pair, dashes all or none, and the nil uuid is refused although well
    // formed.
    const Case cases[] = {
        {"{0123abcd-4567-89ab-cdef-0123456789ab}", true}, {"0123ABCD456789ABCDEF0123456789AB", true},
        {"00000000-0000-0000-0000-000000000000", false},  {"0123abcd-456789ab-cdef-0123456789ab", false},
        {"{0123abcd-4567-89ab-cdef-0123456789ab", false}, {"0123abcd-4567-89ab-cdef-0123456789abx", false},
    };
    for (const Case& c : cases)
    {
        boost::uuids::uuid value{};
        EXPECT_EQ(requestWith(c.text).getUuidArgument(value, "MACHINE"), c.ok) << c.text;
    }
    boost::uuids::uuid value{};
    ASSERT_TRUE(requestWith("0123ABCD456789ABCDEF0123456789AB").getUuidArgument(value, "MACHINE"));
    // Upper case without dashes is the same uuid.
    EXPECT_EQ(boost::uuids::to_string(value), "0123abcd-4567-89ab-cdef-0123456789ab");
}

}  // namespace
