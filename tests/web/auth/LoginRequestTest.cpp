/*
 * Checks how the JSON body of a login turns into a web::LoginRequest, and how the 401 reply to a
 * refused login is written. Most tests pass a text to parseText and then look at which alternative
 * the method variant holds: a one-time token, or credentials whose second factor is a variant
 * again. The last two leave the parser: one forces the method variant into its valueless state,
 * the other reads back what a writer callback put into the reply. The tests share no state.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "web/auth/LoginRequest.h"
#include "web/http/HttpReply.h"

namespace
{

web::LoginRequest parseText(const std::string& text)
{
    const auto document = utils::JsonValue::parseTextDefault(text);
    return web::parseLoginRequest(document->asObject());
}

// The reference points into the request, so it is stale once a test assigns a new request.
// std::get throws when the request holds a one-time token, which fails the test.
const web::CredentialsLogin& credentialsOf(const web::LoginRequest& request)
{
    return std::get<web::CredentialsLogin>(request.method);
}

TEST(LoginRequestTest, LanguageFromNumbersAndTags)
{
    struct Case
    {
        const char* language;
        int expected;
    };
    // The numbers 0, 3, 4 and 5 stand for themselves, but 1 and 2 fall back to 0: those two
    // languages are reached by tag, "pl-pl" giving 1 and "EN_JM" giving 2. A tag may use either
    // separator and either case. Other kinds of value, 3.0 among them, give 0 and do not throw.
    const Case cases[] = {
        {"0", 0},         {"3", 3},    {"4", 4},    {"5", 5},         {"1", 0},
        {"2", 0},         {"-3", 0},   {"9", 0},    {"\"EN_JM\"", 2}, {"\"pl-pl\"", 1},
        {"\"xx_yy\"", 0}, {"true", 0}, {"null", 0}, {"3.0", 0},       {"[3]", 0},
    };
    for (const auto& c : cases)
    {
        // The case text goes in unquoted, so a string case brings its own JSON quotes.
        const auto request = parseText(std::string(R"({"username":"u","password":"p","language":)") + c.language + "}");
        ASSERT_TRUE(request.language.has_value()) << c.language;
        EXPECT_EQ(*request.language, c.expected) << c.language;
    }
    const auto withoutLanguage = parseText(R"({"username":"u","password":"p"})");
    ASSERT_TRUE(withoutLanguage.language.has_value());
    EXPECT_EQ(*withoutLanguage.language, 0);
}

TEST(LoginRequestTest, OneTimeTokenWinsOverCredentials)
{
    const auto request = parseText(R"({"ott":"T0K","username":"alice","language":"ja-jp"})");
    const auto* ott = std::get_if<web::OneTimeTokenLogin>(&request.method);
    ASSERT_NE(ott, nullptr);
    EXPECT_EQ(ott->ott, "T0K");
    EXPECT_EQ(request.language, 3);
    // The user name in the body is not used: a one-time token login reports a fixed name.
    EXPECT_EQ(web::loginUserName(request), "Korvan Sentivar webconsole user");
    for (std::uint8_t byte : request.reserved)
        EXPECT_EQ(byte, 0);

    // An "ott" that is not a string is no one-time token: the credentials are required then.
    EXPECT_THROW(parseText(R"({"ott":5,"username":"alice"})"), utils::JsonError);
}

TEST(LoginRequestTest, CredentialsAndSecondFactor)
{
    auto request = parseText(R"({"username":"alice","password":"pw","domain":true,"otp":"123456","remember":1})");
    const auto& credentials = credentialsOf(request);
    EXPECT_EQ(credentials.username, "alice");
    EXPECT_EQ(credentials.password, "pw");
    EXPECT_TRUE(credentials.domain);
    const auto* otp = std::get_if<web::OtpCode>(&credentials.secondFactor);
    ASSERT_NE(otp, nullptr);
    EXPECT_EQ(otp->otp, "123456");
    EXPECT_EQ(otp->remember, true);
    EXPECT_EQ(web::loginUserName(request), "alice");

    // A boolean "remember" is ignored; the SMS request is dropped when a code is there.
    request = parseText(R"({"username":"a","password":"p","otp":"1","remember":true,"requestProvisionSms":true})");
    otp = std::get_if<web::OtpCode>(&credentialsOf(request).secondFactor);
    ASSERT_NE(otp, nullptr);
    EXPECT_FALSE(otp->remember.has_value());

    request = parseText(R"({"username":"a","password":"p","remember":0,"otp":"9"})");
    EXPECT_EQ(std::get<web::OtpCode>(credentialsOf(request).secondFactor).remember, false);

    // The presence of the member picks the bool alternative; its value false is kept, not read as
    // absent.
    request = parseText(R"({"username":"a","password":"p","requestProvisionSms":false})");
    const auto* sms = std::get_if<bool>(&credentialsOf(request).secondFactor);
    ASSERT_NE(sms, nullptr);
    EXPECT_FALSE(*sms);

    // A second factor member of the wrong kind counts as absent, which leaves the monostate.
    request = parseText(R"({"username":"a","password":"p","otp":7,"requestProvisionSms":"yes"})");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(credentialsOf(request).secondFactor));
}

TEST(LoginRequestTest, MembersOfTheWrongKindFallBack)
{
    // A member of the wrong kind still counts as present: no refusal, just an empty string or
    // false. A missing one is refused, as the next test shows.
    const auto request = parseText(R"({"username":42,"password":["x"],"domain":"true"})");
    const auto& credentials = credentialsOf(request);
    EXPECT_EQ(credentials.username, "");
    EXPECT_EQ(credentials.password, "");
    EXPECT_FALSE(credentials.domain);
}

TEST(LoginRequestTest, MissingCredentialsAreRefused)
{
    for (const char* text : {R"({"username":"alice"})", R"({"password":"pw"})", "{}"})
    {
        try
        {
            parseText(text);
            ADD_FAILURE() << text;
        }
        catch (const utils::JsonError& error)
        {
            EXPECT_STREQ(error.what(), "Invalid JSON payload. No 'username' or 'password'.") << text;
        }
    }
}

TEST(LoginRequestTest, ValuelessRequestHasNoUserName)
{
    struct Throws
    {
        Throws() = default;
        Throws(const Throws&) { throw std::runtime_error("copy"); }
        operator web::CredentialsLogin() const { throw std::runtime_error("convert"); }
    };
    web::LoginRequest request;
    try
    {
        // emplace destroys the old alternative before it builds the new one, so the conversion's
        // exception leaves the variant without a value.
        request.method.emplace<web::CredentialsLogin>(Throws());
    }
    catch (const std::runtime_error&)
    {
    }
    ASSERT_TRUE(request.method.valueless_by_exception());
    EXPECT_THROW(web::loginUserName(request), std::bad_variant_access);
}

TEST(LoginRequestTest, UnauthorizedReplyCarriesTheWrittenObject)
{
    // The braces come from the function, not from the callback: a callback that writes nothing
    // still yields an object.
    const auto empty = web::makeUnauthorizedJsonReply([](utils::JsonSerializer*) {});
    EXPECT_EQ(empty.getStatus(), 401);
    EXPECT_EQ(empty.joinedContent(), "{}");
    EXPECT_EQ(empty.getHeaderValues("Content-Type"), std::vector<std::string>{"application/json"});

    const auto filled = web::makeUnauthorizedJsonReply([](utils::JsonSerializer* serializer) {
        serializer->writeName("error");
        serializer->writeString("Invalid \"credentials\"");
        serializer->writeName("code");
        serializer->writeNumber(7);
    });
    EXPECT_EQ(filled.getStatus(), 401);
    EXPECT_EQ(filled.joinedContent(), "{\r\n\"error\": \"Invalid \\\"credentials\\\"\",\r\n\"code\": 7\r\n}");
    EXPECT_EQ(filled.contentAsJson()->asObject().find("code")->asInt(), 7);

    // The empty braces make an empty std::function, and calling it throws.
    EXPECT_THROW(web::makeUnauthorizedJsonReply({}), std::bad_function_call);
}

}  // namespace
