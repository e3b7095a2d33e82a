#pragma once

#include "web/http/HttpRequest.h"

// Outcome of feeding one byte to the parser. Callers go on while the result is above Invalid.
enum ParseResult : int
{
    Complete = 0,
    Invalid = 1,
    NeedMore = 2,
};

// True for the 19 bytes that may not appear in a method or a header name.
bool isSeparator(char byte) noexcept;

// Reads the request line and the header block of an HTTP/1.x request one byte at a time. It keeps no
// input of its own, so a head split over any number of reads costs nothing extra; the byte that answers
// Complete is the last byte of the head and whatever follows it is body. A parser serves one request.
class RequestParser
{
public:
    ParseResult consume(HttpRequest& request, char byte);

    int state = 0;
};
