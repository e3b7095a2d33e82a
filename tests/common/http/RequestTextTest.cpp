#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/http/HttpRequestBuilder.h"
#include "common/http/RequestHeader.h"
#include "common/http/UrlEscape.h"

namespace
{

using namespace http;

HttpRequestParameters sampleParameters()
{
    HttpRequestParameters p;
    p.host = "rep.example";
    p.port = 80;
    p.path = "/q";
    p.proxy.user = "proxyuser";
    p.proxy.password = "s3cret";
    p.credential = "TOKEN";
    p.cookies = {"a=1", "b=2"};
    return p;
}

TEST(BuildHttpRequest, FlagCombinationsGiveTheDocumentedText)
{
    static const std::uint8_t body[] = {'h', 'e', 'l', 'l', 'o'};
    struct Case
    {
        const char* name;
        std::uint32_t flags;
        bool withBody;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"reputation request through a proxy", ContentLength | MethodPost | HttpScheme | ConnectionClose | ViaProxy,
         true,
         "POST http://rep.example:80/q HTTP/1.0\r\nConnection: Close\r\nContent-Length: 5\r\nHost: rep.example:80\r\n"
         "Proxy-Connection: Close\r\n\r\nhello"},
        {"direct reputation request", 0x2204, true,
         "POST /q HTTP/1.0\r\nConnection: Close\r\nContent-Length: 5\r\nHost: rep.example:80\r\n\r\nhello"},
        {"no method bit still posts", ContentLength, true,
         "POST /q HTTP/1.0\r\nContent-Length: 5\r\nHost: rep.example:80\r\n\r\nhello"},
        {"GET drops length, connection and body", MethodGet | ContentLength | ConnectionClose, true,
         "GET /q HTTP/1.0\r\nHost: rep.example:80\r\n\r\n"},
        {"origin form kept through a proxy", ViaProxy | OriginForm | KeepAlive | MethodPut | Http11, false,
         "PUT /q HTTP/1.1\r\nConnection: Keep-Alive\r\nHost: rep.example:80\r\nProxy-Connection: Keep-Alive\r\n\r\n"},
        {"close wins over keep-alive", KeepAlive | ConnectionClose | MethodDelete, false,
         "DELETE /q HTTP/1.0\r\nConnection: Close\r\nHost: rep.example:80\r\n\r\n"},
        {"no connection field without a connection bit", ViaProxy | HttpsScheme | MethodPost, false,
         "POST https://rep.example:80/q HTTP/1.0\r\nHost: rep.example:80\r\n\r\n"},
        {"tunnel request", 0x890, false,
         "CONNECT rep.example:80 HTTP/1.1\r\nHost: rep.example:80\r\n"
         "Proxy-Authorization: Basic cHJveHl1c2VyOnMzY3JldA==\r\n\r\n"},
        {"length without body", ContentLength | MethodPost, false,
         "POST /q HTTP/1.0\r\nContent-Length: 5\r\nHost: rep.example:80\r\n\r\n"},
        {"authorization, cookies and content kinds",
         BasicAuthorization | BearerAuthorization | Cookies | ContentTypeJson | ContentTypeForm | AcceptJson |
             AcceptDeflate | HostWithoutPort | MethodPost,
         false,
         "POST /q HTTP/1.0\r\nAccept: application/json\r\nAccept-Encoding: deflate\r\nAuthorization: Basic TOKEN\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1; b=2\r\nHost: rep.example\r\n\r\n"},
        {"bearer alone", BearerAuthorization | MethodGet, false,
         "GET /q HTTP/1.0\r\nAuthorization: Bearer TOKEN\r\nHost: rep.example:80\r\n\r\n"},
        {"bits without meaning change nothing", MethodGet | 0x80000 | 0x1000000, false,
         "GET /q HTTP/1.0\r\nHost: rep.example:80\r\n\r\n"},
    };
    for (const auto& c : cases)
    {
        HttpRequestParameters p = sampleParameters();
        p.body = c.withBody ? body : nullptr;
        p.bodySize = 5;
        EXPECT_EQ(buildHttpRequest(p, c.flags), c.expected) << c.name;
    }
}

TEST(BuildHttpRequest, EdgeCasesOfCredentialsCookiesAndExtraHeaders)
{
    HttpRequestParameters p;
    p.host = "h";
    p.port = 1;
    p.path = "/";
    // Empty credentials still send the field, with the encoding of a lone ':'.
    EXPECT_EQ(buildHttpRequest(p, ProxyAuthorization | MethodGet),
              "GET / HTTP/1.0\r\nHost: h:1\r\nProxy-Authorization: Basic Og==\r\n\r\n");
    // An empty cookie list adds nothing.
    EXPECT_EQ(buildHttpRequest(p, Cookies | MethodGet), "GET / HTTP/1.0\r\nHost: h:1\r\n\r\n");
    // Length 0 without a body.
    EXPECT_EQ(buildHttpRequest(p, ContentLength | MethodPost),
              "POST / HTTP/1.0\r\nContent-Length: 0\r\nHost: h:1\r\n\r\n");
    // Extra fields are added as further entries: "Host" twice, the built one first.
    p.extraHeaders = {{"Host", "other"}, {"X-A", "1"}};
    EXPECT_EQ(buildHttpRequest(p, ExtraHeaders | MethodGet),
              "GET / HTTP/1.0\r\nHost: h:1\r\nHost: other\r\nX-A: 1\r\n\r\n");
    // Without the bit they are not sent.
    EXPECT_EQ(buildHttpRequest(p, MethodGet), "GET / HTTP/1.0\r\nHost: h:1\r\n\r\n");
}

TEST(HeaderFields, SetHeaderReplacesTheExactNameAndCookiesAreAppended)
{
    HeaderFields fields;
    setHeader(fields, "Host", "a");
    setHeader(fields, "Host", "b");
    setHeader(fields, "host", "c");  // differs in case: a second entry
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.find("Host")->second, "b");

    addCookieHeader(fields, {});
    EXPECT_EQ(fields.count("Cookie"), 0u);
    fields.emplace("Cookie", "old=1");
    addCookieHeader(fields, {"x=1", "y=2"});
    auto range = fields.equal_range("Cookie");
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_EQ(range.first->second, "old=1");
    EXPECT_EQ(std::next(range.first)->second, "x=1; y=2");

    RequestHeader header;
    header.method = Method::Post;
    header.target = "/t";
    header.versionMinor = 1;
    header.fields = fields;
    // Upper case sorts before lower case.
    EXPECT_EQ(header.toString(), "POST /t HTTP/1.1\r\nCookie: old=1\r\nCookie: x=1; y=2\r\nHost: b\r\nhost: c\r\n\r\n");
}

TEST(EscapeUrl, EncodesThePathAndKeepsQueryAndFragment)
{
    struct Case
    {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"#frag ment", "#frag ment"},
        {"/a b/c?x=1 2#f g", "/a%20b/c?x=1 2#f g"},
        {"/a b#f g", "/a%20b#f g"},
        {"/caf\xC3\xA9", "/caf%C3%A9"},
        {"/100%25", "/100%2525"},
        {"/\"%&<>[\\]^`{|}", "/%22%25%26%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
        {"http://user@host:8080/p+q=r;s", "http://user@host:8080/p+q=r;s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::escapeUrl(c.input), c.expected) << c.input;
}

}  // namespace

TEST(RequestHeaderMethod, NamesFromTheParsersTableUpToItsCommonMethods)
{
    struct Case
    {
        std::int32_t number;
        const char* name;
    };
    // The parser's build here knows "SOURCE" as method 33; the name is refused all the same.
    const Case cases[] = {{0, "DELETE"},  {1, "GET"},        {5, "CONNECT"},    {6, "OPTIONS"},   {28, "PATCH"},
                          {32, "UNLINK"}, {33, "<unknown>"}, {34, "<unknown>"}, {-1, "<unknown>"}};
    for (const Case& c : cases)
        EXPECT_STREQ(methodName(static_cast<Method>(c.number)), c.name) << c.number;
    RequestHeader header;
    header.method = static_cast<Method>(33);
    header.target = "/";
    EXPECT_EQ(header.toString(), "<unknown> / HTTP/1.0\r\n\r\n");
}
