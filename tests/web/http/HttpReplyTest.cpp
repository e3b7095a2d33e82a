/*
 * Pins the bytes of replies: stock pages, status lines, headers and the factories that put them
 * together. A reply is filled through a constructor, a factory or addHeader, and then read back as
 * buffers or as header text. Header names are matched without regard to case but written as they
 * were given.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json/JsonValue.h"
#include "web/http/HttpError.h"
#include "web/http/HttpReply.h"

namespace
{

// Joins the buffers in their order, which gives the text as the client would receive it.
std::string wire(const web::HttpReply& reply)
{
    std::string text;
    for (std::string_view piece : reply.toBuffers())
        text += piece;
    return text;
}

TEST(HttpReplyTest, StockPagesHaveTheirExactLengths)
{
    struct Case
    {
        int status;
        std::size_t length;
        const char* heading;
    };
    // A page is 67 characters plus its reason phrase twice, in the title and in the heading: "Not
    // Found" has 9, so 404 gives 67 + 18 = 85. 200 and 204 have no page, and 408, 410 and 504 fall
    // back to the page of 500.
    const Case cases[] = {
        {102, 87, "<h1>102 Processing</h1>"},
        {200, 0, ""},
        {201, 81, "<h1>201 Created</h1>"},
        {202, 83, "<h1>202 Accepted</h1>"},
        {204, 0, ""},
        {300, 99, "<h1>300 Multiple Choices</h1>"},
        {301, 101, "<h1>301 Moved Permanently</h1>"},
        {302, 101, "<h1>302 Moved Temporarily</h1>"},
        {304, 91, "<h1>304 Not Modified</h1>"},
        {400, 89, "<h1>400 Bad Request</h1>"},
        {401, 91, "<h1>401 Unauthorized</h1>"},
        {403, 85, "<h1>403 Forbidden</h1>"},
        {404, 85, "<h1>404 Not Found</h1>"},
        {405, 89, "<h1>405 Not allowed</h1>"},
        {409, 83, "<h1>409 Conflict</h1>"},
        {429, 101, "<h1>429 too many requests</h1>"},
        {501, 97, "<h1>501 Not Implemented</h1>"},
        {502, 89, "<h1>502 Bad Gateway</h1>"},
        {503, 105, "<h1>503 Service Unavailable</h1>"},
        {500, 109, "<h1>500 Internal Server Error</h1>"},
        {408, 109, "<h1>500 Internal Server Error</h1>"},
        {410, 109, "<h1>500 Internal Server Error</h1>"},
        {504, 109, "<h1>500 Internal Server Error</h1>"},
        {414, 91, "<h1>414 URI Too Long</h1>"},
        {431, 129, "<h1>431 Request Header Fields Too Large</h1>"},
    };
    for (const Case& c : cases)
    {
        std::string_view page = web::HttpReply::stockContent(c.status);
        EXPECT_EQ(page.size(), c.length) << c.status;
        // An empty heading is found in any text, so for the empty pages the length is the real
        // check.
        EXPECT_NE(page.find(c.heading), std::string_view::npos) << c.status;
    }
}

TEST(HttpReplyTest, StockReplyOnTheWire)
{
    EXPECT_EQ(wire(web::HttpReply::stockReply(404)),
              "HTTP/1.0 404 Not Found\r\nContent-Length: 85\r\nContent-Type: text/html\r\n\r\n"
              "<html><head><title>Not Found</title></head><body><h1>404 Not Found</h1></body></html>");
    EXPECT_EQ(wire(web::HttpReply::stockReply(200)),
              "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nContent-Type: text/html\r\n\r\n");
    // 408 has a status line of its own although its page is that of 500. The 31 characters are the
    // 28 of the line, CRLF and the first letter of the next header.
    EXPECT_EQ(wire(web::HttpReply::stockReply(408)).substr(0, 31), "HTTP/1.1 408 Request Timeout\r\nC");
    // A status without a line of its own goes out under the 500 line but keeps its number.
    web::HttpReply partial(206, "x");
    EXPECT_EQ(wire(partial).substr(0, 36), "HTTP/1.0 500 Internal Server Error\r\n");
    EXPECT_EQ(partial.getStatus(), 206);
    // A reply with nothing set has no headers and no Content-Length, only the status line and the
    // blank line.
    EXPECT_EQ(wire(web::HttpReply()), "HTTP/1.0 500 Internal Server Error\r\n\r\n");
}

TEST(HttpReplyTest, HeadersAndContentLength)
{
    web::HttpReply reply;
    // Added in lower case and with an outdated value: setContentLength must find and overwrite it,
    // not add a second one. The new value is the sum of the pieces, 3 + 4 = 7.
    reply.addHeader("content-length", "0");
    reply.content = {"abc", "defg"};
    reply.setContentLength();
    ASSERT_EQ(reply.headers.size(), 1u);
    EXPECT_EQ(reply.headers[0].second, "7");

    web::HttpReply cookies;
    EXPECT_EQ(cookies.headersToString(), "");
    cookies.addHeader("Set-Cookie", "a=1; Path=/");
    cookies.addHeader("set-cookie", "b=2");
    cookies.addHeader("X-Count", std::uint64_t{42});
    // Only the part before the first semicolon is returned, so "Path=/" is missing here but stays
    // in the header text below.
    EXPECT_EQ(cookies.getCookies(), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(cookies.headersToString(), "Set-Cookie: a=1; Path=/\nset-cookie: b=2\nX-Count: 42");
}

TEST(HttpReplyTest, FactoriesSetTheirHeadersInOrder)
{
    web::HttpReply json = web::HttpReply::jsonReply(201, R"({"a":1})");
    EXPECT_EQ(json.headersToString(), "Content-Length: 7\nContent-Type: application/json");
    EXPECT_EQ(json.contentAsJson()->kind(), 1);

    // The content is taken as already deflated: Content-Length counts the 2 bytes passed in, and
    // the 100 is the caller's figure for the size before.
    web::HttpReply deflated = web::HttpReply::deflatedJsonReply("zz", 100);
    EXPECT_EQ(deflated.headersToString(), "Content-Length: 2\nContent-Type: application/json\nContent-Encoding: "
                                          "deflate\nVQ-Uncompressed-Length: 100");

    web::HttpReply attachment = web::HttpReply::attachmentReply("report.xml", "<a/>", true);
    EXPECT_EQ(attachment.getHeaderValues("content-disposition"),
              std::vector<std::string>{"attachment; filename=\"report.xml\""});
    // A name from a peer cannot end the header or add one.
    web::HttpReply hostile = web::HttpReply::attachmentReply("a\"\r\nSet-Cookie: x", "", false);
    // The quote, the CR and the LF each become an underscore, hence three in a row; the rest of
    // the name stays.
    EXPECT_EQ(hostile.getHeaderValues("Content-Disposition")[0], "attachment; filename=\"a___Set-Cookie: x\"");
    EXPECT_EQ(hostile.getHeaderValues("Content-Type")[0], "application/zip");
}

TEST(HttpReplyTest, HttpErrorMessage)
{
    web::HttpError error(403);
    EXPECT_STREQ(error.what(), "HTTP error 403");
    EXPECT_EQ(error.status(), 403);
}

}  // namespace
