#include "web/server/RequestParser.h"

namespace
{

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

// A version number has at most three digits: longer ones are no HTTP/1.x and would overflow.
constexpr int MaxVersionNumber = 999;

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
    switch (static_cast<unsigned char>(byte)) {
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

ParseResult RequestParser::consume(HttpRequest& request, char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    const auto go = [this](int next) {
        state = next;
        return NeedMore;
    };
    const auto expect = [&](unsigned char wanted, int next) { return c == wanted ? go(next) : Invalid; };

    switch (state) {
    case MethodStart:
        if (!isToken(c))
            return Invalid;
        request.method.push_back(byte);
        return go(Method);
    case Method:
        if (c == ' ')
            return go(Uri);
        if (!isToken(c))
            return Invalid;
        request.method.push_back(byte);
        return NeedMore;
    case Uri:
        if (c == ' ')
            return go(ProtocolH);
        if (isControl(c))
            return Invalid;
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
            return Invalid;
        request.versionMajor = 0;
        request.versionMinor = 0;
        return go(MajorStart);
    case MajorStart:
    case Major:
        if (state == Major && c == '.')
            return go(MinorStart);
        if (!isDigit(c) || request.versionMajor > MaxVersionNumber / 10)
            return Invalid;
        request.versionMajor = request.versionMajor * 10 + (c - '0');
        return go(Major);
    case MinorStart:
    case Minor:
        if (state == Minor && c == '\r')
            return go(RequestLineEnd);
        if (!isDigit(c) || request.versionMinor > MaxVersionNumber / 10)
            return Invalid;
        request.versionMinor = request.versionMinor * 10 + (c - '0');
        return go(Minor);
    case RequestLineEnd:
        return expect('\n', HeaderLineStart);
    case HeaderLineStart:
        if (c == '\r')
            return go(HeadEnd);
        if ((c == ' ' || c == '\t') && !request.headers.empty())
            return go(ContinuationSpace);
        if (!isToken(c))
            return Invalid;
        request.headers.emplace_back(std::string(1, byte), std::string());
        return go(HeaderName);
    case ContinuationSpace:
        if (c == ' ' || c == '\t')
            return NeedMore;
        if (c == '\r')
            return go(HeaderLineEnd);
        if (isControl(c))
            return Invalid;
        request.headers.back().second.push_back(byte);
        return go(HeaderValue);
    case HeaderName:
        if (c == ':')
            return go(AfterColon);
        if (!isToken(c))
            return Invalid;
        request.headers.back().first.push_back(byte);
        return NeedMore;
    case AfterColon:
        return expect(' ', HeaderValue);
    case HeaderValue:
        if (c == '\r')
            return go(HeaderLineEnd);
        if (isControl(c))
            return Invalid;
        request.headers.back().second.push_back(byte);
        return NeedMore;
    case HeaderLineEnd:
        return expect('\n', HeaderLineStart);
    case HeadEnd:
        return c == '\n' ? Complete : Invalid;
    default:
        return Invalid;
    }
}
