#include <gtest/gtest.h>

#include <optional>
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

TEST(HttpMessage, FedByteByByteCompletesAtTheEmptyLineAndAtTheBodysEnd)
{
    const std::string head =
        "HTTP/1.1 200 OK\r\nX-Empty:\r\nSet-Cookie: b=2\r\nSet-Cookie: a=1\r\nContent-Length: 3\r\n\r\n";
    const std::string text = head + "abc";
    Reply reply;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        EXPECT_EQ(reply.isHeaderComplete(), i >= head.size()) << i;
        EXPECT_FALSE(reply.isComplete()) << i;
        EXPECT_EQ(reply.parse(text.substr(i, 1)), 1u) << i;
    }
    EXPECT_TRUE(reply.isComplete());
    EXPECT_EQ(reply.body, "abc");
    // The empty field is an entry of its own.
    ASSERT_EQ(reply.headers().size(), 4u);
    EXPECT_EQ(reply.headers()[0], http::Message::Field("X-Empty", ""));
    EXPECT_EQ(reply.headers()[1], http::Message::Field("Set-Cookie", "b=2"));
    EXPECT_EQ(reply.header("set-cookie"), "b=2");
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

// The limits hold whatever the pieces: the header block is fed to the parser no further than its limit, an
// announced length past the body limit is refused as soon as the head is complete, and the kept body never
// passes its limit.
TEST(HttpMessage, LimitsOfTheHeaderBlockAndTheBody)
{
    const std::string head = "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 10\r\n\r\n";
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    using Part = http::TooLarge::Part;
    struct Case
    {
        const char* name;
        std::string text;
        http::ReplyLimits limits;
        std::optional<Part> refused;
    };
    const Case cases[] = {
        {"head at its limit", head + "0123456789", {head.size(), 10}, std::nullopt},
        {"head one byte past", head + "0123456789", {head.size() - 1, 10}, Part::Head},
        {"head that never ends", "HTTP/1.1 200 OK\r\n" + std::string(5000, 'X'), {4096, 10}, Part::Head},
        {"announced body past the limit", head + "01234", {1024, 9}, Part::Body},
        {"body without a length at its limit", "HTTP/1.0 200 OK\r\n\r\n0123456789", {1024, 10}, std::nullopt},
        {"body without a length past it", "HTTP/1.0 200 OK\r\n\r\n0123456789A", {1024, 10}, Part::Body},
        {"chunked body at its limit", chunkedHead + "5\r\nhello\r\n5\r\nworld\r\n0\r\n\r\n", {1024, 10}, std::nullopt},
        {"chunked body past it", chunkedHead + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", {1024, 10}, Part::Body},
    };
    for (const Case& c : cases)
    {
        for (const std::size_t split : {std::size_t{1}, std::size_t{7}, c.text.size()})
        {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(split));
            Reply reply;
            reply.setLimits(c.limits);
            std::optional<Part> refused;
            std::string message;
            try
            {
                for (std::size_t at = 0; at < c.text.size(); at += split)
                    reply.parse(c.text.substr(at, split));
            }
            catch (const http::TooLarge& e)
            {
                refused = e.part();
                message = e.what();
            }
            EXPECT_EQ(refused, c.refused);
            EXPECT_LE(reply.body.size(), c.limits.bodyBytes);
            if (refused == Part::Head)
            {
                EXPECT_EQ(message, "HTTP header block larger than " + std::to_string(c.limits.headBytes) + " bytes");
            }
            if (refused == Part::Body)
            {
                EXPECT_EQ(message, "HTTP body larger than " + std::to_string(c.limits.bodyBytes) + " bytes");
            }
            // A refused message stays refused; renew starts a new one under the same limits.
            if (refused)
            {
                EXPECT_THROW(reply.parse(std::string("x")), http::TooLarge);
                reply.renew();
                reply.parse(std::string("HTTP/1.1 204 No Content\r\n\r\n"));
                EXPECT_TRUE(reply.isComplete());
            }
        }
    }
}

}  // namespace
