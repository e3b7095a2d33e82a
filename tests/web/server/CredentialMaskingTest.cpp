#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/JsonParserError.h"
#include "web/server/CredentialMasking.h"

namespace
{

TEST(CredentialMaskingTest, BodyExcerptsMaskCredentialsEvenWhenCut)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::size_t maxBytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"members masked, others kept", R"({"user":"u","Password" : "p\"w","otp":"1","refresh_token":"t"})", 256,
         R"({"user":"u","Password" : "********","otp":"********","refresh_token":"********"})"},
        {"a value cut by the masking window", "{\"password\":\"" + std::string(70000, 's'), 256,
         "{\"password\":\"********...(body of 70013 bytes)"},
        {"line breaks escaped", "{\"a\":\r\n1}", 256, "{\"a\":\\r\\n1}"},
        {"cut to the bound", std::string(300, 'b'), 10, "bbbbbbbbbb...(body of 300 bytes)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(web::requestBodyForLog(c.body, c.maxBytes), c.expected);
    }
}

TEST(CredentialMaskingTest, TargetsMaskCredentialParameters)
{
    struct Case
    {
        std::string target;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/FRONTEND/MACHINES", "/FRONTEND/MACHINES"},
        {"/a?from=0&count=100", "/a?from=0&count=100"},
        {"/login?user=u&password=x&OTT=1&api_key=k&accessToken=t&x", "/login?user=u&password=********&OTT=********&"
                                                                     "api_key=********&accessToken=********&x"},
        {"/a?code=c&&sig=s", "/a?code=********&&sig=********"},
        {"/a\x01?b", "/a\\x01?b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web::requestTargetForLog(c.target), c.expected) << c.target;
    EXPECT_EQ(web::requestTargetForLog("/" + std::string(300, 'x')).size(),
              std::string("...(45 more bytes)").size() + 256);
}

TEST(CredentialMaskingTest, JsonErrorReportsNeverCopyTheBodyWhole)
{
    const utils::JsonParserError error(3, "an unexpected token");
    EXPECT_EQ(web::describeRequestJsonError(error, "POST", "{\"password\":\"x\"\r\n,,}"),
              "POST: an invalid JSON at (3,0). an unexpected token. JSON:\"{\"password\":\"********\"\\r\\n,,}\"");
}

}  // namespace

namespace
{

TEST(CredentialMaskingTest, LoginBodiesMaskedAsJsonWhateverTheValuesHold)
{
    struct Case
    {
        const char* body;
        const char* masked;
    };
    const Case cases[] = {
        {R"({"username":"alice","password":"a\"b\"c"})", R"({"username":"alice","password":"********"})"},
        {R"({"password" : "x\\", "otp":"123456"})", R"({"password" : "********", "otp":"********"})"},
        {R"({"ott":"abc"})", R"({"ott":"********"})"},
        {R"({"client_id":"app","client_secret":"s3\"cr3t","refresh_token":"r.t"})",
         R"({"client_id":"app","client_secret":"********","refresh_token":"********"})"},
        {R"({"bearer":"eyJ.x.y","token_type":"Bearer"})", R"({"bearer":"********","token_type":"Bearer"})"},
        {"Authorization: Bearer eyJhbGciOi.eyJzdWIi.c2ln rest", "Authorization: Bearer ******** rest"},
        {R"({"password":"cut short)", R"({"password":"********)"},
        {R"({"username":"password"})", R"({"username":"password"})"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(web::maskCredentialMembers(c.body), c.masked) << c.body;
        EXPECT_EQ(web::requestBodyForLog(c.body).find("cr3t"), std::string::npos) << c.body;
    }
    EXPECT_EQ(web::requestBodyForLog("x Bearer abc.def y"), "x Bearer ******** y");
}

}  // namespace
