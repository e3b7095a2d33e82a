#include "common/vocabulary/http/HttpStatusLines.h"

#include <gtest/gtest.h>

namespace
{

TEST(HttpStatusLinesTest, EveryListedCodeByteForByte)
{
    struct Case
    {
        int code;
        std::string_view line;
    };
    const Case cases[] = {
        {102, "HTTP/1.0 102 Processing\r\n"},
        {200, "HTTP/1.0 200 OK\r\n"},
        {201, "HTTP/1.0 201 Created\r\n"},
        {202, "HTTP/1.0 202 Accepted\r\n"},
        {204, "HTTP/1.0 204 No Content\r\n"},
        {300, "HTTP/1.0 300 Multiple Choices\r\n"},
        {301, "HTTP/1.0 301 Moved Permanently\r\n"},
        {302, "HTTP/1.0 302 Moved Temporarily\r\n"},
        {304, "HTTP/1.0 304 Not Modified\r\n"},
        {400, "HTTP/1.0 400 Bad Request\r\n"},
        {401, "HTTP/1.0 401 Unauthorized\r\n"},
        {403, "HTTP/1.0 403 Forbidden\r\n"},
        {404, "HTTP/1.0 404 Not Found\r\n"},
        {405, "HTTP/1.0 405 Method Not Allowed\r\n"},
        {408, "HTTP/1.1 408 Request Timeout\r\n"},
        {409, "HTTP/1.1 409 Conflict\r\n"},
        {410, "HTTP/1.1 410 Gone\r\n"},
        {414, "HTTP/1.0 414 URI Too Long\r\n"},
        {429, "HTTP/1.0 429 Too Many Requests\r\n"},
        {431, "HTTP/1.0 431 Request Header Fields Too Large\r\n"},
        {500, "HTTP/1.0 500 Internal Server Error\r\n"},
        {501, "HTTP/1.0 501 Not Implemented\r\n"},
        {502, "HTTP/1.0 502 Bad Gateway\r\n"},
        {503, "HTTP/1.0 503 Service Unavailable\r\n"},
        {504, "HTTP/1.0 504 Gateway Timeout\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::statusLine(c.code), c.line) << c.code;
    EXPECT_EQ(http::statusLine(200).size(), 17u);
}

TEST(HttpStatusLinesTest, UnlistedCodesGetThe500Line)
{
    for (int code : {100, 206, 418, 0, -1, 999})
        EXPECT_EQ(http::statusLine(code), "HTTP/1.0 500 Internal Server Error\r\n") << code;
}

TEST(HttpStatusLinesTest, ViewPointsAtOneStoredText)
{
    EXPECT_EQ(http::statusLine(404).data(), http::statusLine(404).data());
}

}  // namespace
