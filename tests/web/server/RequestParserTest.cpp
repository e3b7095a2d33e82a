/*
 * Feeds request heads to the parser and checks its answer, the error it names, the bytes it took
 * and the request it filled in. Four tests go through feed(), which builds a new parser for each
 * call and drives either the buffer form of consume() or the single-byte form, so both forms must
 * meet the same expectations. The byte count matters as much as the answer: it tells where the
 * head ended or which byte was refused. The last two tests bypass feed() to set a broken state
 * directly and to check the separator set.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/errors/Bug.h"
#include "common/errors/LogCaught.h"
#include "support/RecordingReporter.h"
#include "web/server/RequestParser.h"

namespace
{

// What one feed() call came to. The defaults stand for a parser that has seen nothing, so an empty
// text fed byte by byte comes back as NeedMore with nothing consumed.
struct Fed
{
    web::ParseResult result = web::NeedMore;
    std::size_t consumed = 0;  // bytes fed, the deciding byte included
    web::HttpRequest request;
    web::ParseError error = web::ParseError::None;
};

// Feeds the bytes the way the connection does: stop at the first answer that is not NeedMore. Piece size
// 0 hands the whole text to the buffer form at once; other sizes feed pieces of that many bytes, byte by byte.
Fed feed(const std::string& bytes, std::size_t pieceSize = 0, const web::RequestParser::Limits& limits = {})
{
    Fed fed;
    web::RequestParser parser(limits);
    if (pieceSize == 0)
    {
        // The buffer form hands back its own count; the byte form has no such argument, so the
        // loop below counts for it.
        fed.result = parser.consume(fed.request, bytes, fed.consumed);
        fed.error = parser.error();
        return fed;
    }
    // The break leaves only the current piece; the NeedMore condition here then keeps the next one
    // from starting, so no byte is fed or counted after the answer. std::min shortens the last
    // piece: 10 bytes in pieces of 3 end with a piece of one byte.
    for (std::size_t start = 0; start < bytes.size() && fed.result == web::NeedMore; start += pieceSize)
        for (std::size_t i = start; i < std::min(bytes.size(), start + pieceSize); ++i)
        {
            fed.result = parser.consume(fed.request, bytes[i]);
            ++fed.consumed;
            if (fed.result != web::NeedMore)
                break;
        }
    fed.error = parser.error();
    return fed;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(RequestParserTest, RequestsThatComplete)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string method;
        std::string uri;
        int major;
        int minor;
        Headers headers;
    };
    // A fold joins with one space only when there is text on both sides: "one " followed by a line
    // of blanks and "two" gives "one two", but an empty value followed by " two" and a line of
    // blanks gives just "two". Version parts are read as numbers of up to three digits, so 001 is
    // expected as 1.
    const std::vector<Case> cases = {
        {"bare GET", "GET / HTTP/1.1\r\n\r\n", "GET", "/", 1, 1, {}},
        {"lower-case method kept", "get /x HTTP/1.0\r\n\r\n", "get", "/x", 1, 0, {}},
        {"two spaces give an empty target", "GET  HTTP/1.1\r\n\r\n", "GET", "", 1, 1, {}},
        {"many-digit version", "GET / HTTP/10.25\r\n\r\n", "GET", "/", 10, 25, {}},
        {"three-digit version", "GET / HTTP/999.999\r\n\r\n", "GET", "/", 999, 999, {}},
        {"target bytes of 128 and above kept",
         "GET /\xc3\xa9?q=\xff HTTP/1.1\r\n\r\n",
         "GET",
         "/\xc3\xa9?q=\xff",
         1,
         1,
         {}},
        {"headers in order, repeats kept, name case kept",
         "POST /a HTTP/1.1\r\nHost: h\r\nx-A: 1\r\nX-a: 2\r\n\r\n",
         "POST",
         "/a",
         1,
         1,
         {{"Host", "h"}, {"x-A", "1"}, {"X-a", "2"}}},
        {"white space around a value is dropped",
         "GET / HTTP/1.1\r\nA:  v \t\r\nB:\tw\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"A", "v"}, {"B", "w"}}},
        {"no white space after the colon", "GET / HTTP/1.1\r\nHost:x\r\n\r\n", "GET", "/", 1, 1, {{"Host", "x"}}},
        {"tab inside a value", "GET / HTTP/1.1\r\nA: b\tc\r\n\r\n", "GET", "/", 1, 1, {{"A", "b\tc"}}},
        {"empty value",
         "GET / HTTP/1.1\r\nA: \r\nB:\r\nC:  \t \r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"A", ""}, {"B", ""}, {"C", ""}}},
        {"a folded line continues after one space",
         "GET / HTTP/1.1\r\nA: one\r\n two\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"A", "one two"}}},
        {"tab starts a fold, the blanks around it become one space",
         "GET / HTTP/1.1\r\nA: one \r\n\t \ttwo\r\nB: 3\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"A", "one two"}, {"B", "3"}}},
        {"a fold of an empty value", "GET / HTTP/1.1\r\nA:\r\n two\r\n  \r\n\r\n", "GET", "/", 1, 1, {{"A", "two"}}},
        {"three-digit version", "GET / HTTP/999.001\r\n\r\n", "GET", "/", 999, 1, {}},
        {"value bytes of 128 and above kept",
         "GET / HTTP/1.1\r\nU: \xe2\x82\xac\r\n\r\n",
         "GET",
         "/",
         1,
         1,
         {{"U", "\xe2\x82\xac"}}},
    };
    for (const auto& c : cases)
    {
        // Piece 0 takes the buffer form, 1 and 3 the single-byte form.
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}})
        {
            SCOPED_TRACE(std::string(c.what) + " piece " + std::to_string(piece));
            const Fed fed = feed(c.bytes, piece);
            EXPECT_EQ(fed.result, web::Complete);
            EXPECT_EQ(fed.error, web::ParseError::None);
            // Complete has to come with the final LF: an earlier answer would leave this count
            // short of the text.
            EXPECT_EQ(fed.consumed, c.bytes.size());
            EXPECT_EQ(fed.request.method, c.method);
            EXPECT_EQ(fed.request.uri, c.uri);
            EXPECT_EQ(fed.request.versionMajor, c.major);
            EXPECT_EQ(fed.request.versionMinor, c.minor);
            // Compares a list of pairs, so order, repeats and the case of names all count.
            EXPECT_EQ(fed.request.headers, c.headers);
        }
    }
}

TEST(RequestParserTest, InvalidHeadsFailAtTheOffendingByte)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::size_t failingByte;  // 1-based position of the byte that answers Invalid
    };
    // Positions count from the start of the text. "GET / HTTP/" is 11 bytes, so in 1000.1 the
    // digits at 12 to 14 pass and the fourth, at 15, is refused; a fourth minor digit after
    // "HTTP/1." falls at 17. "GET / HTTP/1.1" and its CR LF take 16, which puts the space in "A :
    // b" at 18. The NUL case passes its length of 26 because a string built from the bare literal
    // would end at the NUL.
    const std::vector<Case> cases = {
        {"lower-case protocol", "GET / http/1.1\r\n\r\n", 7},
        {"bare LF after the request line", "GET / HTTP/1.1\n\r\n", 15},
        {"bare LF after a header", "GET / HTTP/1.1\r\nA: b\n\r\n", 21},
        {"white space before the colon", "GET / HTTP/1.1\r\nA : b\r\n\r\n", 18},
        {"DEL inside a value", "GET / HTTP/1.1\r\nA: b\x7f\r\n\r\n", 21},
        {"NUL inside a value", std::string("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n", 26), 21},
        {"control byte in a folded line", "GET / HTTP/1.1\r\nA: b\r\n \x01\r\n\r\n", 24},
        {"major version that would overflow", "GET / HTTP/99999999999.1\r\n\r\n", 15},
        {"minor version that would overflow", "GET / HTTP/1.1000\r\n\r\n", 17},
        {"continuation as the first header line", "GET / HTTP/1.1\r\n x\r\n\r\n", 17},
        {"separator in the method", "GE/T / HTTP/1.1\r\n\r\n", 3},
        {"high byte in the method", "G\xc3\xa9T / HTTP/1.1\r\n\r\n", 2},
        {"control byte in the target", "GET /a\x01 HTTP/1.1\r\n\r\n", 7},
        {"nothing after the minor full stop", "GET / HTTP/1.\r\n\r\n", 14},
        {"no major digit", "GET / HTTP/.1\r\n\r\n", 12},
        {"leading space", " GET / HTTP/1.1\r\n\r\n", 1},
        {"separator in a header name", "GET / HTTP/1.1\r\nA(: b\r\n\r\n", 18},
        {"bare LF ending the head", "GET / HTTP/1.1\r\nA: b\r\n\r\r", 24},
        {"major version of four digits", "GET / HTTP/1000.1\r\n\r\n", 15},
        {"minor version of four digits", "GET / HTTP/1.1000\r\n\r\n", 17},
        {"version past the int range", "GET / HTTP/99999999999.1\r\n\r\n", 15},
    };
    for (const auto& c : cases)
    {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}})
        {
            SCOPED_TRACE(std::string(c.what) + " piece " + std::to_string(piece));
            const Fed fed = feed(c.bytes, piece);
            EXPECT_EQ(fed.result, web::Invalid);
            EXPECT_EQ(fed.consumed, c.failingByte);
            // The default limits are far above these short heads, so the refusal must come from
            // the syntax and not from a limit.
            EXPECT_EQ(fed.error, web::ParseError::Malformed);
        }
    }
}

TEST(RequestParserTest, LimitsBoundTheLineTheHeadAndTheHeaderCount)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        web::RequestParser::Limits limits;
        web::ParseResult result;
        web::ParseError error;
        std::size_t consumed;  // for Invalid, the offending byte (1-based)
    };
    // In order: bytes in the request line, bytes in the whole head, number of headers. The line's
    // CR LF and the empty line that ends the head count towards their limits.
    const web::RequestParser::Limits small{32, 64, 2};
    const std::string line32 = "GET /" + std::string(16, 'a') + " HTTP/1.1\r\n";  // exactly 32 bytes
    // 6 + 1000 + 2 = 1008 bytes a line, well below the default line limit, so that repeats of it
    // run into the head limit instead.
    const std::string header = "Name: " + std::string(1000, 'v') + "\r\n";
    // H0 to H100, one more than the default limit of 100 headers.
    const std::string manyHeaders = [] {
        std::string text = "GET / HTTP/1.1\r\n";
        for (int i = 0; i < 101; ++i)
            text += "H" + std::to_string(i) + ": v\r\n";
        return text + "\r\n";
    }();
    // A limit is tested at its last allowed byte and one past it. The head at its limit is 32 + 3
    // + 25 + 4 = 64 bytes; one more v makes it fail at 65. A header too many is refused at the
    // first byte of its name: two headers end at 16 + 6 + 6 = 28, so C fails at 29. With 101
    // headers, the first ten lines take 7 bytes and the next ninety 8, hence 100 * 8 - 10, and
    // H100 begins at 807.
    const std::vector<Case> cases = {
        {"line at its limit", line32 + "\r\n", small, web::Complete, web::ParseError::None, 34},
        {"line one byte over", "GET /" + std::string(17, 'a') + " HTTP/1.1\r\n\r\n", small, web::Invalid,
         web::ParseError::LineTooLong, 33},
        {"a long method counts too", std::string(40, 'G'), small, web::Invalid, web::ParseError::LineTooLong, 33},
        {"head at its limit", line32 + "A: " + std::string(25, 'v') + "\r\n\r\n", small, web::Complete,
         web::ParseError::None, 64},
        {"head one byte over", line32 + "A: " + std::string(26, 'v') + "\r\n\r\n", small, web::Invalid,
         web::ParseError::HeadTooLarge, 65},
        {"as many headers as allowed", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n", small, web::Complete,
         web::ParseError::None, 30},
        {"one header too many", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", small, web::Invalid,
         web::ParseError::TooManyHeaders, 29},
        {"default: a target of 9000 bytes",
         "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
         {},
         web::Invalid,
         web::ParseError::LineTooLong,
         8193},
        {"default: 101 headers", manyHeaders, {}, web::Invalid, web::ParseError::TooManyHeaders, 16 + 100 * 8 - 10 + 1},
        {"default: a head of 70000 bytes",
         "GET / HTTP/1.1\r\n" +
             [&] {
                 // 70 lines of 1008 bytes are 70560, past the head limit of 65536, while 70
                 // headers stay under the limit of 100.
                 std::string text;
                 for (int i = 0; i < 70; ++i)
                     text += header;
                 return text;
             }(),
         {},
         web::Invalid,
         web::ParseError::HeadTooLarge,
         65537},
    };
    for (const auto& c : cases)
    {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}})
        {
            SCOPED_TRACE(std::string(c.what) + " piece " + std::to_string(piece));
            // The defaults in use here are 8192 bytes for the line, 65536 for the head and 100
            // headers, so the first byte over is 8193 or 65537.
            const Fed fed = feed(c.bytes, piece, c.limits);
            EXPECT_EQ(fed.result, c.result);
            EXPECT_EQ(fed.error, c.error);
            EXPECT_EQ(fed.consumed, c.consumed);
        }
    }
}

TEST(RequestParserTest, BytesAfterTheHeadAreNotConsumed)
{
    // The buffer form must stop at the empty line although the buffer goes on. The head is 17 + 19
    // + 2 = 38 bytes; the body "abc" and the next request stay with the caller, who finds them by
    // this count.
    const Fed fed = feed("PUT /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(fed.result, web::Complete);
    EXPECT_EQ(fed.consumed, std::string("PUT /x HTTP/1.1\r\nContent-Length: 3\r\n\r\n").size());
}

TEST(RequestParserTest, AStateOutsideTheTableIsReportedAsABugAndInvalid)
{
    // Only the parser moves its state, so one outside the table is a fault of the server: the release
    // handling reports it at Critical and refuses the request instead of reading on.
    const utils::ReleaseInvariantHandling releaseHandling;
    const auto sink = std::make_shared<vqtest::RecordingReporter>();
    utils::setProcessReporting(sink);
    // One value past each end of the table, so a check of only the upper or only the lower bound
    // would fail here.
    for (const int broken : {20, -1})
    {
        web::RequestParser parser;
        web::HttpRequest request;
        parser.state = broken;
        // G is a valid first byte for a new parser, so the refusal can come only from the state.
        EXPECT_EQ(parser.consume(request, 'G'), web::Invalid) << broken;
        EXPECT_EQ(parser.error(), web::ParseError::Malformed) << broken;
    }
    // Has to come before the ASSERT below, which leaves the test when it fails and would skip the
    // reset, with later tests still reporting to this sink.
    utils::resetProcessReporting(sink.get());
    // One report for each broken state.
    ASSERT_EQ(sink->lines().size(), 2u);
    for (const auto& [level, text] : sink->lines())
    {
        EXPECT_EQ(level, Critical);
        EXPECT_NE(text.find("RequestParser.cpp:"), std::string::npos) << text;
        EXPECT_NE(text.find("a request parser state outside its table"), std::string::npos) << text;
    }
}

TEST(RequestParserTest, SeparatorsAreExactlyTheNineteenBytes)
{
    // Written in ascending byte order, as the loop below collects them, so one comparison shows
    // both missing and extra separators.
    const std::string expected = std::string("\t \"(),/:;<=>?@[\\]{}");
    std::string found;
    // The counter is an int because a char cannot reach 256. Where char is signed, the upper half
    // turns into negative values, which must not count as separators either.
    for (int b = 0; b < 256; ++b)
        if (web::isSeparator(static_cast<char>(b)))
            found.push_back(static_cast<char>(b));
    EXPECT_EQ(found, expected);
}

}  // namespace
