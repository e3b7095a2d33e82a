/*
 * Checks the gate in front of web requests: where a token is read from, which status
 * authorizeToStatus answers for each kind of token, and which headers the reply gets afterwards.
 * The static helpers run on bare requests. AuthorizeToStatusTest puts the handler over fakes whose
 * flags a test flips between calls, while RequestAuthSessionsTest uses the real token provider, so
 * that a forged signature and an expired session are found by the code that runs in the server.
 * The last test reads the login audit exclusions from an INI file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/TempDir.h"
#include "web/auth/AuthenticationProviderFactory.h"
#include "web/auth/JwsSigning.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/SelfIssuedTokenProvider.h"
#include "web/fakes/WebFakes.h"

namespace
{

using namespace webtest;

// The headers stay a list, so order and repeats survive; the first-header rule below depends on
// that.
web::HttpRequest withHeaders(std::vector<web::HttpRequest::NameValue> headers)
{
    web::HttpRequest request;
    request.method = "GET";
    request.uri = "/FRONTEND/ALARMS/1";
    request.headers = std::move(headers);
    return request;
}

TEST(RequestAuthHandlerTest, BearerOfTheAuthorizationHeader)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* token;
    };
    // Header name and scheme match in upper or lower case, and blanks around the value and between
    // scheme and token are dropped, so two spaces after "Bearer" still give "abc". Another scheme,
    // another header or a scheme without a token gives an empty string, not an error.
    const Case cases[] = {
        {"Authorization", "Bearer abc.def.ghi", "abc.def.ghi"},
        {"authorization", "BEARER abc", "abc"},
        {"Authorization", "  Bearer abc\t", "abc"},
        {"Authorization", "Bearer  abc", "abc"},
        {"Authorization", "Basic abc", ""},
        {"Authorization", "bearer", ""},
        {"X-Other", "Bearer abc", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::RequestAuthHandler::getAuthorizationBearer(withHeaders({{c.name, c.value}})), c.token)
            << c.value;
    // Only the first header counts.
    EXPECT_EQ(web::RequestAuthHandler::getAuthorizationBearer(
                  withHeaders({{"Authorization", "Basic x"}, {"Authorization", "Bearer y"}})),
              "");
}

TEST(RequestAuthHandlerTest, TokenFromHeaderThenBody)
{
    const std::string body = R"({"bearer":"from-body"})";
    const web::HttpRequestBodyView view{body.data(), body.size()};
    EXPECT_EQ(web::RequestAuthHandler::getRequestToken(withHeaders({{"Authorization", "Bearer head"}}), view), "head");
    EXPECT_EQ(web::RequestAuthHandler::getRequestToken(withHeaders({}), view), "from-body");
    // A body that is not JSON means no token; the parse error must not escape.
    const std::string notJson = "bearer=abc";
    EXPECT_EQ(web::RequestAuthHandler::getRequestToken(withHeaders({}), {notJson.data(), notJson.size()}), "");
    const std::string number = R"({"bearer":5})";
    EXPECT_EQ(web::RequestAuthHandler::getRequestToken(withHeaders({}), {number.data(), number.size()}), "");
    EXPECT_EQ(web::RequestAuthHandler::getRequestToken(withHeaders({}), {}), "");
}

TEST(RequestAuthHandlerTest, TokenUpdateSkipped)
{
    EXPECT_TRUE(web::RequestAuthHandler::isTokenUpdateSkipped(withHeaders({{"X-Token-Update", "SKIP"}})));
    EXPECT_FALSE(web::RequestAuthHandler::isTokenUpdateSkipped(withHeaders({{"x-token-update", "no"}})));
    EXPECT_FALSE(web::RequestAuthHandler::isTokenUpdateSkipped(withHeaders({})));
}

class AuthorizeToStatusTest : public ::testing::Test
{
protected:
    // The handler gets the addresses of the fixture's fakes, so a flag set after this call counts
    // from the next request. It must not outlive the fixture.
    std::shared_ptr<web::RequestAuthHandler> makeHandler()
    {
        return std::make_shared<web::RequestAuthHandler>(reporter, &authorization, &authentication, &signOn,
                                                         std::make_unique<FakeLimiter>(allow), nullptr, time);
    }

    vqtest::RecordingReporter reporter;
    FakeAuthentication authentication;
    FakeAuthorization authorization;
    FakeSignOn signOn;
    std::atomic<bool> allow{true};
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1000))};
};

TEST_F(AuthorizeToStatusTest, StatusOfEachOutcome)
{
    auto handler = makeHandler();
    const jwt::Token alice(userToken(aliceUuid));

    EXPECT_EQ(handler->authorizeToStatus(jwt::Token(), true, {}), 401);
    EXPECT_TRUE(reporter.lines().empty()) << "a request without a token is refused silently";

    // The clock moves from 1000 to 5000 ticks, and lastActivity has to show the time of the
    // request that passed.
    time.advance(utils::Ticks(4000));
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 200);
    EXPECT_EQ(handler->lastActivity(), utils::TimePoint(utils::Ticks(5000)));

    // 403 is for a user the server knows but refuses; a user it does not know gets 401, like a bad
    // token.
    authorization.refused.insert(aliceUuid);
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 403);
    authorization.refused.clear();

    authorization.unknown.insert(aliceUuid);
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 401);
    // The log names a session by its first eight characters and an ellipsis.
    EXPECT_TRUE(reporter.contains("User unauthorized (sid:aaaaaaaa\u2026). unknown user"));
    authorization.unknown.clear();

    EXPECT_EQ(handler->authorizeToStatus(jwt::Token(userToken(aliceUuid, "forged")), true, {}), 401);
    EXPECT_TRUE(reporter.contains("User unauthorized: token verification error"));

    EXPECT_EQ(handler->authorizeToStatus(jwt::Token(makeToken(R"({"sid":"x","other":1})")), true, {}), 401);
    EXPECT_TRUE(reporter.contains("User unauthorized: malformed access token"));

    authentication.tokenActive = false;
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 401);
    EXPECT_TRUE(reporter.contains("User unauthorized: the token's session has ended"));
    EXPECT_TRUE(reporter.contains("The token's session: sid:aaaaaaaa\u2026"));
    authentication.tokenActive = true;

    // The limiter is asked only after every other check passed.
    allow = false;
    // Reset so that the count covers the next two requests. One call means that the tokenless
    // request was turned away earlier, while the throttled one had its user checked first.
    authorization.calls = 0;
    EXPECT_EQ(handler->authorizeToStatus(jwt::Token(), true, {}), 401);
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 429);
    EXPECT_EQ(authorization.calls, 1);
    allow = true;

    for (const auto& [level, line] : reporter.lines())
        EXPECT_EQ(line.find(alice.text()), std::string::npos) << "token text in the log: " << line;
}

// A refused token is said to have expired only when its own "exp" has passed; else its session is what ended (a
// logout, the identity server's keep-alive).
TEST_F(AuthorizeToStatusTest, ARefusedTokenIsLoggedForWhatEnded)
{
    struct Case
    {
        const char* exp;
        const char* line;
    };
    // The clock stands at 120 seconds. An exp of 60 or 120 has passed, the equal one included; 121
    // has not. An exp of 0 is read as no expiry, like a missing one, so the log blames the session
    // for those tokens.
    const Case cases[] = {
        {R"(,"exp":60)", "User unauthorized: token has expired"},
        {R"(,"exp":120)", "User unauthorized: token has expired"},
        {R"(,"exp":121)", "User unauthorized: the token's session has ended"},
        {R"(,"exp":0)", "User unauthorized: the token's session has ended"},
        {"", "User unauthorized: the token's session has ended"},
    };
    auto handler = makeHandler();
    // advance takes a step, not a time, so the 1000 ticks already on the clock are taken off.
    time.advance(utils::Ticks(120 * utils::kTicksPerSecond) - time.now().time_since_epoch());
    authentication.tokenActive = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.exp);
        reporter.clear();
        // A non-empty exp fragment brings its own comma, so the empty one still leaves valid JSON.
        const jwt::Token token(makeToken(std::string(R"({"sub":")") + aliceUuid +
                                         R"(","sid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee")" + c.exp + "}"));
        EXPECT_EQ(handler->authorizeToStatus(token, true, {}), 401);
        // One line at Info, and the session only at Debug.
        ASSERT_EQ(reporter.lines().size(), 2u);
        EXPECT_EQ(reporter.lines()[0].first, Info);
        EXPECT_EQ(reporter.lines()[0].second, c.line);
        EXPECT_EQ(reporter.lines()[1].first, Debug);
        EXPECT_EQ(reporter.lines()[1].second, "The token's session: sid:aaaaaaaa\u2026");
    }
}

TEST_F(AuthorizeToStatusTest, UnknownSessionSignsOnFirst)
{
    auto handler = makeHandler();
    const jwt::Token alice(userToken(aliceUuid));
    // With no open session the handler turns to the sign-on, whose status decides: the fake's
    // default lets the request go on to 200, and 401 refuses it.
    authentication.sessionOpen = false;
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 200);
    EXPECT_EQ(signOn.calls, 1);
    signOn.status = 401;
    EXPECT_EQ(handler->authorizeToStatus(alice, true, {}), 401);
}

TEST_F(AuthorizeToStatusTest, SecurityHeadersCarryTheRefreshedOrTheSameToken)
{
    auto handler = makeHandler();
    const jwt::Token alice(userToken(aliceUuid));
    web::HttpReply refreshed(200, "ok");
    // The first argument asks for a fresh token. The fake marks it by adding a plus sign to the
    // old text, so the header shows which of the two was sent.
    handler->addSecurityHeaders(true, alice, refreshed);
    EXPECT_EQ(refreshed.getHeaderValues("Cache-Control"), std::vector<std::string>{"no-cache, no-store"});
    EXPECT_EQ(refreshed.getHeaderValues("X-Security-Token"), std::vector<std::string>{alice.text() + "+"});

    web::HttpReply kept(200, "ok");
    handler->addSecurityHeaders(false, alice, kept);
    EXPECT_EQ(kept.getHeaderValues("X-Security-Token"), std::vector<std::string>{alice.text()});

    // When the refresh throws, the handler's 200 must not go out without its token: the reply
    // becomes a 500 with no token header, and the cause is logged.
    authentication.refreshThrows = true;
    web::HttpReply failed(200, "handler's answer");
    handler->addSecurityHeaders(true, alice, failed);
    EXPECT_EQ(failed.getStatus(), 500);
    EXPECT_TRUE(failed.getHeaderValues("X-Security-Token").empty());
    EXPECT_TRUE(reporter.contains("Unable to create fresh token. no key"));
    EXPECT_TRUE(reporter.contains("Cannot generate new token during creating response"));
}

TEST_F(AuthorizeToStatusTest, AuthenticateHeaderValue)
{
    auto handler = makeHandler();
    auto [result, token] = handler->authenticateHeader("Bearer " + userToken(aliceUuid), true, {});
    EXPECT_EQ(result, web::RequestAuthResult::Ok);
    EXPECT_EQ(token.text(), userToken(aliceUuid));
    allow = false;
    EXPECT_EQ(handler->authenticateHeader("Bearer " + userToken(aliceUuid), true, {}).first,
              web::RequestAuthResult::Throttled);
    // The limiter still refuses here, so Unauthorized and not Throttled shows that a value without
    // the Bearer scheme is turned away before the limiter is asked.
    EXPECT_EQ(handler->authenticateHeader(userToken(aliceUuid), true, {}).first, web::RequestAuthResult::Unauthorized);
}

// The gate over the real token provider and the users' sessions of the MockUsers section.
class RequestAuthSessionsTest : public ::testing::Test
{
protected:
    static constexpr std::int64_t kStart = 1'800'000'000;

    RequestAuthSessionsTest()
    {
        // The stream is a temporary, closed at the end of this statement, before the configuration
        // reads the file. The purge interval of 1 ms is far shorter than the hour by which the
        // test moves the clock, so a purge is due then.
        std::ofstream(dir.path() / "server.ini")
            << "[MockUsers]\nalice=plain-secret, " << aliceUuid << "\n[Server]\nSessionsPurgeInterval=1ms\n";
        configuration = std::make_unique<utils::ConfigurationManager>(reporter, dir.path() / "server.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        tokens = std::make_unique<web::SelfIssuedTokenProvider>(reporter, *configuration, clock);
        authentication = web::createAuthenticationProvider(reporter, *tokens, clock, *configuration);
        handler = std::make_shared<web::RequestAuthHandler>(reporter, &authorization, authentication.get(), &signOn,
                                                            std::make_unique<FakeLimiter>(allow), nullptr, clock);
    }

    jwt::Token login()
    {
        web::AuthenticationInfo info{web::CredentialsLogin{"alice", "plain-secret", false, {}}, {}, std::nullopt};
        return authentication->createToken(info);
    }

    // The token's own claims with another "exp", under the provider's key id but signed with another key.
    jwt::Token forgedWithExpiry(const jwt::Token& genuine, std::int64_t expiry) const
    {
        // Claim values are JSON text, so the new number goes in without quotes and the rest stays
        // as issued.
        std::map<std::string, std::string> claims = genuine.claims().values();
        claims["exp"] = std::to_string(expiry);
        jws::Signer signer(jws::algorithm::HS256);
        signer.header["\"typ\""] = "\"JWT\"";
        // The real key id makes the provider try its real key, so the token fails on the signature
        // and not on an unknown key.
        signer.header["\"kid\""] = "\"" + tokens->keyId() + "\"";
        signer.payload = web::SelfIssuedTokenProvider::claimsJson(claims);
        signer.key = "not the server's key";
        return jwt::Token(signer.sign());
    }

    vqtest::TempDir dir{"vq-request-auth"};
    vqtest::RecordingReporter reporter{Debug};
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(kStart * utils::kTicksPerSecond))};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<web::SelfIssuedTokenProvider> tokens;
    std::unique_ptr<web::AuthenticationProvider> authentication;
    FakeAuthorization authorization;
    FakeSignOn signOn;
    std::atomic<bool> allow{true};
    // Declared last and so destroyed first: it was given plain pointers to the provider and the
    // fakes above.
    std::shared_ptr<web::RequestAuthHandler> handler;
};

// Only a verified token may move its session's end: a forged one with a far "exp" is refused and its session
// still ends when the genuine token's lifetime does. No line above Debug names the session, and the Debug
// lines name it shortened.
TEST_F(RequestAuthSessionsTest, AForgedTokenLeavesItsSessionsExpiryAsItWas)
{
    const jwt::Token alice = login();
    const std::string session = utils::toUuidString(alice.getSessionUuid());
    EXPECT_EQ(handler->authorizeToStatus(alice, false, {}), 200);

    // Ten years of 365 days, 315,360,000 seconds, past the start. Had the refused token moved the
    // session's end, the purge below would find nothing.
    const jwt::Token forged = forgedWithExpiry(alice, kStart + 10 * 365 * 24 * 3600);
    EXPECT_EQ(handler->authorizeToStatus(forged, false, {}), 401);
    EXPECT_TRUE(reporter.contains("User unauthorized: token verification error"));
    EXPECT_EQ(signOn.calls, 0);

    // Past the genuine token's lifetime the session is over and goes with the next purge.
    clock.advance(utils::Ticks((3600 + 1) * utils::kTicksPerSecond));
    std::vector<std::string> left;
    // The callback gets the user of a session that was removed. One entry is expected, as the
    // genuine and the forged token carry the same session.
    tokens->purgeSessions([&](const jwt::Token::UserUuid& user) { left.push_back(utils::toUuidString(user)); });
    EXPECT_EQ(left, std::vector<std::string>{aliceUuid});
    // The session is gone as well, but the token's own exp has passed, and that is the reason
    // logged.
    EXPECT_EQ(handler->authorizeToStatus(alice, false, {}), 401);
    EXPECT_TRUE(reporter.contains("User unauthorized: token has expired"));

    // Without this flag the loop would also pass if no line named the session at all.
    bool shortened = false;
    for (const auto& [level, line] : reporter.lines())
    {
        // The first eight characters are part of the shortened and the whole form, so this search
        // finds both.
        if (level > Debug)
            EXPECT_EQ(line.find(session.substr(0, 8)), std::string::npos)
                << "a session at level " << level << ": " << line;
        EXPECT_EQ(line.find(session), std::string::npos) << "a whole session id: " << line;
        shortened =
            shortened || (level == Debug && line.find("sid:" + session.substr(0, 8) + "\u2026") != std::string::npos);
    }
    EXPECT_TRUE(shortened);
}

TEST(RequestAuthHandlerConfigTest, LoginAuditExclusionsFromSettings)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vq-auth-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto ini = dir / "server.ini";
    // Five entries, split at semicolons and commas: a quoted UUID, a bare one, a bad one, an empty
    // one and another good one. Three are taken, the quoted one included; the bad and the empty
    // entry are each reported and skipped, and the list goes on after them.
    std::ofstream(ini) << "[UuidList]\nExcludedFromAuditLoginAction=\"" << aliceUuid << "\";" << bobUuid
                       << ",not-a-uuid,,0123abcd-4567-89ab-cdef-0123456789ab\n";
    vqtest::RecordingReporter reporter;
    utils::ConfigurationManager configuration(reporter, ini, utils::ConfigurationManager::Role::Server);
    FakeAuthentication authentication;
    FakeAuthorization authorization;
    std::atomic<bool> allow{true};
    vqtest::FakeTimeSource time;
    web::RequestAuthHandler handler(reporter, &authorization, &authentication, nullptr,
                                    std::make_unique<FakeLimiter>(allow), &configuration, time);
    EXPECT_EQ(handler.loginAuditExclusions().size(), 3u);
    EXPECT_TRUE(reporter.contains("Cannot recognize uuid: 'not-a-uuid' in configuration files."));
    EXPECT_TRUE(reporter.contains("Cannot recognize uuid: '' in configuration files."));
    // EXPECT does not leave the test on failure, so the directory is removed even when a check
    // fails.
    std::filesystem::remove_all(dir);
}

}  // namespace
