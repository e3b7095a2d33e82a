#include <gtest/gtest.h>

#include <string>

#include "common/http/HttpError.h"
#include "common/http/HttpMessage.h"

namespace
{

using Reply = http::BufferedMessage<http::Response>;

TEST(HttpMessage, ResponseSplitAtAnyPointGivesTheSameMessage)
{
    const std::string text =
        "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nX-Twice: 1\r\nx-twice: 2\r\nContent-Length: 11\r\n\r\n"
        "hello worldEXTRA";
    for (std::size_t split = 0; split <= text.size(); ++split)
    {
        Reply reply;
        reply.parse(text.substr(0, split));
        reply.parse(text.substr(split));
        ASSERT_TRUE(reply.isComplete()) << split;
        EXPECT_EQ(reply.statusCode(), 201);
        EXPECT_EQ(reply.body, "hello world") << split;  // bytes after the message are not taken
        EXPECT_EQ(reply.header("content-type"), "text/plain");
        EXPECT_EQ(reply.header("X-TWICE"), "1");
        EXPECT_EQ(reply.headers().size(), 4u);
        EXPECT_EQ(reply.header("Missing"), "");
    }
}

TEST(HttpMessage, ChunkedBodyAndHeaderCompletion)
{
    Reply reply;
    reply.parse(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"));
    EXPECT_TRUE(reply.isHeaderComplete());
    EXPECT_FALSE(reply.isComplete());
    reply.parse(std::string("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
    EXPECT_TRUE(reply.isComplete());
    EXPECT_EQ(reply.body, "hello world");

    // A body that ends only with the connection never completes.
    Reply open;
    open.parse(std::string("HTTP/1.0 200 OK\r\n\r\npartial"));
    EXPECT_TRUE(open.isHeaderComplete());
    EXPECT_FALSE(open.isComplete());
    EXPECT_EQ(open.body, "partial");
}

TEST(HttpMessage, RefusedTextThrowsAndRenewStartsAgain)
{
    Reply reply;
    EXPECT_THROW(reply.parse(std::string("SSH-2.0-OpenSSH\r\n\r\n")), http::Error);
    reply.renew();
    EXPECT_THROW(reply.parse(std::string("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n")), http::Error);
    reply.renew();
    reply.parse(std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_TRUE(reply.isComplete());
    EXPECT_EQ(reply.statusCode(), 404);
    EXPECT_EQ(reply.headers().size(), 1u);
    EXPECT_TRUE(reply.body.empty());
}

}  // namespace
