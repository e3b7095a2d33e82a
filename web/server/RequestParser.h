#pragma once

#include <cstddef>
#include <string_view>

#include "web/http/HttpRequest.h"

namespace web
{

// Outcome of feeding one byte to the parser. Callers go on while the result is above Invalid.
enum ParseResult : int
{
    Complete = 0,
    Invalid = 1,
    NeedMore = 2,
};

// Why the parser answered Invalid.
enum class ParseError : int
{
    None = 0,
    Malformed = 1,       // not HTTP/1.x syntax: 400
    LineTooLong = 2,     // the request line passed its limit: 414
    HeadTooLarge = 3,    // the head passed its size limit: 431
    TooManyHeaders = 4,  // more header fields than allowed: 431
};

// True for the 19 bytes that may not appear in a method or a header name.
bool isSeparator(char byte) noexcept;

// Reads the request line and the header block of an HTTP/1.x request one byte at a time. It keeps no
// input of its own, so a head split over any number of reads costs nothing extra; the byte that answers
// Complete is the last byte of the head and whatever follows it is body. A parser serves one request.
// Header values lose the optional white space (spaces and tabs) around them; a value may hold tabs; a
// folded line continues the value after one space. The limits bound what a client can make it hold.
class RequestParser
{
public:
    struct Limits
    {
        std::size_t requestLineMaxSize = 8192;  // bytes of the request line, CR LF included
        std::size_t headMaxSize = 65536;        // bytes of the whole head, request line included
        std::size_t headerMaxCount = 100;       // header fields
    };

    RequestParser() = default;
    explicit RequestParser(const Limits& limits) : m_limits(limits) {}

    ParseResult consume(HttpRequest& request, char byte);
    // Feeds the bytes in order and stops at the first answer that is not NeedMore; consumed tells how
    // many bytes were fed, the deciding one included. The same as that many calls of the byte form.
    ParseResult consume(HttpRequest& request, std::string_view bytes, std::size_t& consumed);

    // What made the parser answer Invalid; None before that.
    ParseError error() const noexcept { return m_error; }

    int state = 0;

private:
    ParseResult fail(ParseError error) noexcept;

    Limits m_limits;
    std::size_t m_headBytes = 0;
    ParseError m_error = ParseError::None;
};

}  // namespace web
