/*
 * Walks a request head through a table of states, one byte a step, writing method, URI, version
 * and headers straight into the caller's request as they arrive. The string form loops over the
 * byte form until an answer other than NeedMore. Beside its limits, the parser keeps only the
 * state, the byte count and the last error between calls, so the same request object must come
 * back with each call. The head ends at the empty line, when HeadEnd gets its line feed.
 */
#include "web/server/RequestParser.h"

#include "common/errors/Bug.h"

namespace web
{

namespace
{

// The order matters: the request-line limit applies to the range from MethodStart to
// RequestLineEnd, and MethodStart must stay 0, where a new parser's state begins.
enum State : int
{
    MethodStart = 0,
    Method = 1,
    Uri = 2,
    ProtocolH = 3,
    ProtocolT1 = 4,
    ProtocolT2 = 5,
    ProtocolP = 6,
    Slash = 7,
    MajorStart = 8,
    Major = 9,
    MinorStart = 10,
    Minor = 11,
    RequestLineEnd = 12,
    HeaderLineStart = 13,
    ContinuationSpace = 14,
    HeaderName = 15,
    AfterColon = 16,
    HeaderValue = 17,
    HeaderLineEnd = 18,
    HeadEnd = 19,
};

constexpr int kVersionMax = 999;

bool isControl(unsigned char c) noexcept
{
    return c <= 31 || c == 127;
}

bool isDigit(unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isToken(unsigned char c) noexcept
{
    return c >= 33 && c <= 126 && !isSeparator(static_cast<char>(c));
}

}  // namespace

bool isSeparator(char byte) noexcept
{
    switch (static_cast<unsigned char>(byte))
    {
    case 9:
    case ' ':
    case '"':
    case '(':
    case ')':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

ParseResult RequestParser::fail(ParseError error) noexcept
{
    // The state stays where it was, so nothing here stops a further call: the caller has to stop
    // at Invalid.
    m_error = error;
    return Invalid;
}

ParseResult RequestParser::consume(HttpRequest& request, std::string_view bytes, std::size_t& consumed)
{
    ParseResult result = NeedMore;
    consumed = 0;
    while (consumed < bytes.size() && result == NeedMore)
        result = consume(request, bytes[consumed++]);
    return result;
}

ParseResult RequestParser::consume(HttpRequest& request, char byte)
{
    // Unsigned, so that bytes from 128 up do not turn negative where char is signed and pass for
    // control bytes.
    const auto c = static_cast<unsigned char>(byte);
    const auto go = [this](int next) {
        state = next;
        return NeedMore;
    };
    const auto expect = [&](unsigned char wanted, int next) {
        return c == wanted ? go(next) : fail(ParseError::Malformed);
    };
    // Versions have one digit each in HTTP/1.x; a few are tolerated, never enough to overflow.
    const auto accumulate = [&](int& version, int next) {
        // Tested before the multiplication: 99 followed by 9 gives 999, while 100 followed by a
        // further digit is refused.
        if (!isDigit(c) || version > (kVersionMax - (c - '0')) / 10)
            return fail(ParseError::Malformed);
        version = version * 10 + (c - '0');
        return go(next);
    };
    const auto isBlank = [c] { return c == ' ' || c == '\t'; };

    // Counted before the tests, so with the default limit byte 8192 of the request line still
    // passes and byte 8193 fails.
    ++m_headBytes;
    if (state >= MethodStart && state <= RequestLineEnd && m_headBytes > m_limits.requestLineMaxSize)
        return fail(ParseError::LineTooLong);
    if (m_headBytes > m_limits.headMaxSize)
        return fail(ParseError::HeadTooLarge);

    switch (state)
    {
    case MethodStart:
        if (!isToken(c))
            return fail(ParseError::Malformed);
        request.method.push_back(byte);
        return go(Method);
    case Method:
        if (c == ' ')
            return go(Uri);
        if (!isToken(c))
            return fail(ParseError::Malformed);
        request.method.push_back(byte);
        return NeedMore;
    case Uri:
        if (c == ' ')
            return go(ProtocolH);
        if (isControl(c))
            return fail(ParseError::Malformed);
        request.uri.push_back(byte);
        return NeedMore;
    case ProtocolH:
        return expect('H', ProtocolT1);
    case ProtocolT1:
        return expect('T', ProtocolT2);
    case ProtocolT2:
        return expect('T', ProtocolP);
    case ProtocolP:
        return expect('P', Slash);
    case Slash:
        if (c != '/')
            return fail(ParseError::Malformed);
        // The digits are added to what the field holds, so both start from zero: "1.1" becomes 0 *
        // 10 + 1 on each side of the point.
        request.versionMajor = 0;
        request.versionMinor = 0;
        return go(MajorStart);
    case MajorStart:
        return accumulate(request.versionMajor, Major);
    case Major:
        if (c == '.')
            return go(MinorStart);
        return accumulate(request.versionMajor, Major);
    case MinorStart:
        return accumulate(request.versionMinor, Minor);
    case Minor:
        if (c == '\r')
            return go(RequestLineEnd);
        return accumulate(request.versionMinor, Minor);
    case RequestLineEnd:
        return expect('\n', HeaderLineStart);
    case HeaderLineStart:
        if (c == '\r')
            return go(HeadEnd);
        // A blank before the first header has no value to continue and falls through to the token
        // test, which refuses it.
        if (isBlank() && !request.headers.empty())
            return go(ContinuationSpace);
        if (!isToken(c))
            return fail(ParseError::Malformed);
        // Tested at a name's first byte: with a limit of 100, the 101st header fails before it is
        // stored, while folded lines do not count.
        if (request.headers.size() >= m_limits.headerMaxCount)
            return fail(ParseError::TooManyHeaders);
        request.headers.emplace_back(std::string(1, byte), std::string());
        return go(HeaderName);
    case ContinuationSpace:
        // A folded line: its leading white space and the line end before it stand for one space.
        if (isBlank())
            return NeedMore;
        if (c == '\r')
            return go(HeaderLineEnd);
        if (isControl(c))
            return fail(ParseError::Malformed);
        // A value still empty takes no joining space: "a" folded with "b" gives "a b", an empty
        // value gives just "b".
        if (!request.headers.back().second.empty())
            request.headers.back().second.push_back(' ');
        request.headers.back().second.push_back(byte);
        return go(HeaderValue);
    case HeaderName:
        if (c == ':')
            return go(AfterColon);
        // White space before the colon is no token byte, so "Host :" fails here.
        if (!isToken(c))
            return fail(ParseError::Malformed);
        request.headers.back().first.push_back(byte);
        return NeedMore;
    case AfterColon:
        // Optional white space before the value.
        if (isBlank())
            return NeedMore;
        if (c == '\r')
            return go(HeaderLineEnd);
        if (isControl(c))
            return fail(ParseError::Malformed);
        request.headers.back().second.push_back(byte);
        return go(HeaderValue);
    case HeaderValue:
        if (c == '\r')
        {
            // Optional white space after the value.
            std::string& value = request.headers.back().second;
            // Trimmed only at the line's end, since until then a blank inside the value cannot be
            // told from a trailing one.
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            return go(HeaderLineEnd);
        }
        if (isControl(c) && c != '\t')
            return fail(ParseError::Malformed);
        request.headers.back().second.push_back(byte);
        return NeedMore;
    case HeaderLineEnd:
        return expect('\n', HeaderLineStart);
    case HeadEnd:
        return c == '\n' ? Complete : fail(ParseError::Malformed);
    default:
        // Only the steps above move the state, and each to one of the table's.
        VQ_BUG_IF(true, "a request parser state outside its table");
        return fail(ParseError::Malformed);
    }
}

}  // namespace web
