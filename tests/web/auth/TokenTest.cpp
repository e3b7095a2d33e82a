/*
 * Pins down how a token's text becomes claims, and how user, session, expiry and key id are then
 * derived from them. Most tokens come from makeToken, which encodes a JSON payload between a fixed
 * header and signature. No signature is checked here, so the tests depend on the text alone.
 */
#include <gtest/gtest.h>

#include "common/utils/Base64Url.h"
#include "common/utils/UuidText.h"
#include "web/auth/Token.h"
#include "web/fakes/WebFakes.h"

namespace
{

using webtest::makeToken;

TEST(TokenTest, ClaimsOfThePayloadShape)
{
    struct Case
    {
        const char* payload;
        bool hasClaims;
    };
    // The reader takes its own subset of JSON. Blanks between members and a doubled comma pass,
    // while a negative or fractional number, a nested list, an empty object, a blank in a name or
    // a blank before the brace leaves the token without claims.
    const Case cases[] = {
        {R"({"sub":"x","n":12,"ok":true,"none":null,"list":["a","b"],"obj":{"k":1}})", true},
        {"{ \"a\" : \"x\" ,, \n\"b\":1 }", true},
        {R"({"neg":-1})", false},
        {R"({"frac":1.5})", false},
        {R"({"nested":[["a"]]})", false},
        {R"({})", false},
        {R"({"bad name":1})", false},
        {R"( {"a":1})", false},
        {R"({"s":"quote \" inside"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jwt::Token(makeToken(c.payload)).hasClaims(), c.hasClaims) << c.payload;

    // The first of two equal names wins, and an escaped quote is returned with its backslash still
    // in place.
    jwt::Token token(makeToken(R"({"sub":"first","sub":"second","list":["a","b"],"s":"quote \" inside"})"));
    EXPECT_EQ(token.claims().get<std::string>("sub"), "first");
    EXPECT_EQ(token.claims().get<std::vector<std::string>>("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(token.claims().get<std::string>("s"), R"(quote \" inside)");
    try
    {
        token.claims().get<std::string>("exp");
        FAIL() << "a missing claim must throw";
    }
    catch (const jwt::Claims::Error& e)
    {
        EXPECT_STREQ(e.what(), "Claims do not contain \"exp\"");
    }
}

TEST(TokenTest, TextWithoutPayloadAndUndecodablePayload)
{
    EXPECT_FALSE(jwt::Token("no-dots-at-all").hasClaims());
    // The same text goes both ways: the constructor throws on the undecodable payload, while
    // fromRequestText gives a token without claims that keeps its original text.
    EXPECT_THROW(jwt::Token("a.b*c.d"), base64::decode_error);
    jwt::Token fromRequest = jwt::Token::fromRequestText("a.b*c.d");
    EXPECT_FALSE(fromRequest.hasClaims());
    EXPECT_EQ(fromRequest.text(), "a.b*c.d");
}

TEST(TokenTest, UserOfConsoleAndApiTokens)
{
    jwt::Token console(webtest::userToken(webtest::aliceUuid));
    EXPECT_FALSE(console.isApiScope());
    EXPECT_EQ(utils::toUuidString(console.getUserUuid()), webtest::aliceUuid);

    // The name-based UUID of the client id (Python: uuid.uuid5(uuid.NAMESPACE_OID, "console-client")).
    jwt::Token api(makeToken(R"({"client_id":"console-client","scope":["openid","vqc_api"],"jti":"x"})"));
    EXPECT_TRUE(api.isApiScope());
    EXPECT_EQ(utils::toUuidString(api.getUserUuid()), "0b1672c8-3111-5aa6-8447-f9fe17588196");
    // Leaving out "jti" and "openid" must not change the user, since the UUID is derived from the
    // client id.
    jwt::Token sameClient(makeToken(R"({"client_id":"console-client","scope":["vqc_api"]})"));
    EXPECT_EQ(sameClient.getUserUuid(), api.getUserUuid());

    // "sub" wins over an API scope; a list with blanks does not convert and counts as absent.
    EXPECT_FALSE(jwt::Token(makeToken(R"({"sub":"x","scope":["vqc_api"]})")).isApiScope());
    // Differs from the accepted list only by the blank after the comma. Without a usable scope and
    // without "sub" there is no user to derive, hence the exception.
    jwt::Token blanks(makeToken(R"({"client_id":"c","scope":["openid", "vqc_api"]})"));
    EXPECT_FALSE(blanks.isApiScope());
    EXPECT_THROW(blanks.getUserUuid(), jwt::Claims::Error);
}

TEST(TokenTest, SessionAndExpiry)
{
    const char* sid = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
    const char* jti = "{0123abcd-4567-89ab-cdef-0123456789ab}";
    // "sid" takes precedence when both ids are present. An "exp" of 1 second becomes 10,000,000
    // ticks, so one tick is 100 nanoseconds.
    jwt::Token both(makeToken(std::string(R"({"sid":")") + sid + R"(","jti":")" + jti + R"(","exp":1})"));
    EXPECT_EQ(utils::toUuidString(both.getSessionUuid()), sid);
    EXPECT_EQ(both.getExpTime().time_since_epoch().count(), 10'000'000);
    jwt::Token jtiOnly(makeToken(std::string(R"({"jti":")") + jti + R"(","exp":"1"})"));
    // Without "sid" the session comes from "jti", whose braces are accepted and dropped.
    EXPECT_EQ(utils::toUuidString(jtiOnly.getSessionUuid()), "0123abcd-4567-89ab-cdef-0123456789ab");
    // "exp" is quoted here, and a string is not converted to a number.
    EXPECT_THROW(jtiOnly.getExpTime(), jwt::Claims::Error);
    try
    {
        jwt::Token(makeToken(R"({"a":1})")).getSessionUuid();
        FAIL();
    }
    catch (const jwt::Claims::Error& e)
    {
        // The message names "jti" because it is the fallback, looked up after "sid" was missing.
        EXPECT_STREQ(e.what(), "Claims do not contain \"jti\"");
    }
    // The key id is read from the header, so it is available even though the payload "e30" is just
    // "{}".
    EXPECT_EQ(jwt::Token(base64::encodeUrl(R"({"kid":"k1"})") + ".e30.s").getKeyId(), "k1");
}

}  // namespace
