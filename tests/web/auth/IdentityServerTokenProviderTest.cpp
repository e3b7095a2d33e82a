/*
 * Runs a real token provider against a local python identity server and checks the life of a
 * session: login, refresh, key rotation, keep-alive pings, registration, purge and logout. The
 * provider reads a fake clock, so a test crosses an interval with time.advance instead of waiting.
 * The peer is told through its control file how to answer next, and its request log shows what the
 * provider really asked for. Tests therefore clear that log before the step they count. Failures
 * are told apart by the message text that errorOf returns.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "IdentityServerPeer.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/Base64.h"
#include "common/utils/Base64Url.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AuthenticationInfo.h"
#include "web/auth/IdentityServerAuthenticationProvider.h"
#include "web/auth/IdentityServerTokenProvider.h"
#include "web/http/HttpReply.h"

namespace identity_server_token_provider_test
{

using vqtest::IdentityServerPeer;
using web::IdentityServerTokenProvider;
using web::TokenProvider;

constexpr std::int64_t kMinute = utils::kTicksPerMinute;

// Callers keep the result in a named variable, because createToken takes it as an lvalue and a
// provider may rewrite it: the authentication provider replaces the password login with a token
// login.
web::AuthenticationInfo credentialsLogin(const std::string& user, const std::string& password)
{
    web::CredentialsLogin login;
    login.username = user;
    login.password = password;
    return web::AuthenticationInfo{login, {}, std::nullopt};
}

class IdentityServerTokenProviderTest : public ::testing::Test
{
protected:
    IdentityServerTokenProviderTest()
    {
        // The file has to exist before the ConfigurationManager is built on its path. The section
        // has no entries, so no client name is substituted.
        vqtest::writeFile(m_dir / "server.ini", "[ClientNameSubstitution]\n");
        configuration = std::make_unique<utils::ConfigurationManager>(log, m_dir / "server.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        // By now the peer is running, since members are built before this body, so
        // peer.configuration() can give its port. Tests that build more providers pass the same
        // clock, and one advance moves them all.
        provider = std::make_unique<IdentityServerTokenProvider>(log, *configuration, time, peer.configuration());
    }

    jwt::Token login()
    {
        web::AuthenticationInfo info = credentialsLogin(IdentityServerPeer::kUser, IdentityServerPeer::kPassword);
        return provider->createToken(info);
    }

    // A login in the browser: the code comes back without the identity server's cookies.
    jwt::Token loginByCode()
    {
        std::string code;
        std::vector<std::string> cookies;
        // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
        // returns void. The cookies end here: only the code is handed on to createToken.
        EXPECT_TRUE(provider->client().getAuthorizationCode(IdentityServerPeer::kUser, IdentityServerPeer::kPassword,
                                                            code, cookies));
        web::AuthenticationInfo info{web::TokenLogin{code}, {}, std::nullopt};
        return provider->createToken(info);
    }

    // Catches only the provider's own error type; any other exception leaves the function and
    // fails the test. Since "no error" is returned when nothing is thrown, comparing for
    // inequality with it proves that an Error came.
    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const TokenProvider::Error& e)
        {
            return e.what();
        }
        return "no error";
    }

    // Members are destroyed in reverse order, so the provider goes first, while the configuration,
    // clock, log and peer it was built with still exist. Keep it last.
    IdentityServerPeer peer;
    vqtest::TempDir m_dir{"vq-idserver-provider"};
    vqtest::RecordingReporter log;
    // Starts at the current time so that it agrees with the peer, a separate process, until a test
    // advances it. From then on only clock_offset in the control file moves the peer along.
    vqtest::FakeTimeSource time{utils::nowTicks()};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<IdentityServerTokenProvider> provider;
};

TEST_F(IdentityServerTokenProviderTest, CredentialsLoginRunsUntilLogout)
{
    const jwt::Token token = login();
    EXPECT_EQ(utils::toUuidString(token.getUserUuid()), IdentityServerPeer::kUserUuid);
    EXPECT_NO_THROW(provider->verifyToken(token));
    EXPECT_TRUE(provider->updateSession(token));
    EXPECT_TRUE(provider->isTokenActive(token, true));

    const auto info = provider->getUserInfo(token);
    EXPECT_EQ(info.name, "Alice Example");
    EXPECT_EQ(info.languageId, Localization::JA_JP);

    // A credentials login ends at the identity server itself.
    web::HttpReply logout(200, "");
    // This call has to come before closeSession, which makes the provider forget the open session.
    // After both, the request count below is still one, so the pair ends the identity server's
    // session a single time.
    provider->closeTokenSession(token, logout);
    EXPECT_EQ(logout.status, 200);
    EXPECT_TRUE(provider->closeSession(token));
    EXPECT_EQ(peer.count("/connect/endsession"), 1u);
    EXPECT_FALSE(provider->closeSession(token));
    EXPECT_FALSE(provider->isTokenActive(token, true));
    EXPECT_TRUE(log.contains("already closed"));
    // Only the start of the message is looked for, because the id of the user session follows it.
    EXPECT_NE(errorOf([&] { provider->registerToken(token); }).find("Unable to register token for closed user session"),
              std::string::npos)
        << "the identity server has ended the user's session";

    // Three ways to fail, each with its own message: a wrong password stops at the authorization
    // code, a used code gets past that and stops at the access token, and a token for a bare user
    // id is refused outright.
    EXPECT_EQ(errorOf([&] {
                  web::AuthenticationInfo wrong = credentialsLogin(IdentityServerPeer::kUser, "nope");
                  provider->createToken(wrong);
              }),
              "Unable to get authorization code from IDServer");
    EXPECT_EQ(errorOf([&] {
                  web::AuthenticationInfo stale{web::TokenLogin{"used-code"}, {}, std::nullopt};
                  provider->createToken(stale);
              }),
              "Unable to get access token from IDServer");
    EXPECT_EQ(errorOf([&] { provider->createUserToken({}, {}, "x", {}, std::nullopt, Localization::EN_US); }),
              "Unable to create token for user's uuid");
}

TEST_F(IdentityServerTokenProviderTest, CredentialsLoginRelaysTheIdentityServerCookies)
{
    // By address the host has dots enough for a cookie domain, so the login's cookies reach the browser.
    auto byAddress = peer.configuration();
    byAddress.host = "127.0.0.1";
    // The host is part of the settings given at construction, so the fixture's provider, which
    // uses "localhost", cannot serve here.
    IdentityServerTokenProvider relaying(log, *configuration, time, byAddress);
    web::AuthenticationInfo info = credentialsLogin(IdentityServerPeer::kUser, IdentityServerPeer::kPassword);
    const jwt::Token token = relaying.createToken(info);

    web::HttpReply loginReply(200, "{}");
    relaying.openTokenSession(token, loginReply);
    const auto cookies = loginReply.getHeaderValues("Set-Cookie");
    ASSERT_EQ(cookies.size(), 1u) << "only the identity server's own cookies";
    EXPECT_TRUE(
        std::regex_match(cookies[0], std::regex(R"(idsrv\.session=\w+; path=/; secure; httponly;Domain=\.0\.1)")))
        << cookies[0];

    web::HttpReply logout(200, "");
    // The expiring cookies go out while the session is still open; once closeSession has run, the
    // same call adds none.
    relaying.closeTokenSession(token, logout);
    const auto expired = logout.getHeaderValues("Set-Cookie");
    ASSERT_EQ(expired.size(), 1u);
    // The login cookie itself serves as the pattern, its dots matching themselves among others.
    // Name, value, path and domain must come back as they were, with only Expires added, since a
    // browser drops a cookie only if name, domain and path agree with the stored one.
    EXPECT_TRUE(std::regex_match(expired[0],
                                 std::regex(cookies[0] + R"(;Expires=\w{3}, \d{2} \w{3} \d{4} \d{2}:\d{2}:\d{2} GMT)")))
        << expired[0];
    EXPECT_TRUE(relaying.closeSession(token));
    web::HttpReply again(200, "");
    relaying.closeTokenSession(token, again);
    EXPECT_TRUE(again.getHeaderValues("Set-Cookie").empty()) << "a closed session has nothing left to expire";
}

TEST_F(IdentityServerTokenProviderTest, CodeLoginLogsOutThroughTheBrowser)
{
    const jwt::Token token = loginByCode();
    web::HttpReply loginReply(200, "{}");
    provider->openTokenSession(token, loginReply);
    // loginByCode kept the cookies from the provider, so there is nothing to relay.
    EXPECT_TRUE(loginReply.getHeaderValues("Set-Cookie").empty());

    web::HttpReply logout(200, "");
    provider->closeTokenSession(token, logout);
    EXPECT_EQ(logout.status, 200);
    const auto body = logout.contentAsJson();
    std::string url;
    utils::JsonObject::getString(body, "logoutUrl", url);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the id token after it uncompared.
    EXPECT_EQ(url.rfind(peer.issuer() + "/connect/endsession?id_token_hint=", 0), 0u) << url;

    EXPECT_TRUE(provider->closeSession(token));
    EXPECT_EQ(peer.count("/connect/endsession"), 0u) << "the browser ends the identity server's session";
    EXPECT_FALSE(provider->isTokenActive(token, false));

    // Put together by hand with a session id that this provider never opened, so every session
    // operation on it must fail. Its exp of 1 is long past, so a refresh cannot be put off as not
    // yet due.
    const jwt::Token unknown(base64::encodeUrl(R"({"alg":"RS256","kid":"k1"})") + "." +
                             base64::encodeUrl(R"({"sub":"0d5c5a0e-4a4b-4c1e-9e55-3f1d2a7b9c01",)"
                                               R"("sid":"9b2f0c1e-0000-4000-8000-000000000001","exp":1})") +
                             ".c2ln");
    EXPECT_EQ(errorOf([&] { provider->openTokenSession(unknown, loginReply); }),
              "Unable to open token session on IDServer");
    EXPECT_EQ(errorOf([&] { provider->closeTokenSession(unknown, logout); }),
              "Unable to close token session on IDServer");
    // refreshToken replaces the token it is given when it succeeds, so it needs a copy that is not
    // const.
    jwt::Token unknownCopy = unknown;
    EXPECT_EQ(errorOf([&] { provider->refreshToken(unknownCopy); }), "Unable to refresh token by IDServer");
}

TEST_F(IdentityServerTokenProviderTest, RefreshOnlyNearExpiryAndOncePerSession)
{
    const jwt::Token token = login();
    jwt::Token early = token;
    EXPECT_FALSE(provider->refreshToken(early)) << "60 minutes left, 30 minutes refresh interval";
    EXPECT_EQ(early.text(), token.text());

    // 60 - 40 = 20 minutes are left, less than the 30 minute refresh interval, so a refresh is now
    // due.
    time.advance(utils::Ticks(40 * kMinute));
    // The offset is in seconds: 40 * 60 = 2400. The peer then issues the new token at the
    // provider's advanced time, so it lasts until minute 100 and not until minute 60.
    peer.control(R"({"clock_offset": 2400})");
    // Cleared before the thread starts, so that the count of token requests leaves out those made
    // by the login.
    peer.forgetRequests();
    // Two requests of the session refresh at the same time: one refresh grant, one new token for both.
    jwt::Token first = token;
    jwt::Token second = token;
    bool firstRefreshed = false;
    bool secondRefreshed = false;
    // Each thread works on its own token copy and its own flag. The results of this one may be
    // read only after the join, and the assertions stay in the main thread.
    std::thread other([&] { secondRefreshed = provider->refreshToken(second); });
    firstRefreshed = provider->refreshToken(first);
    other.join();
    ASSERT_TRUE(firstRefreshed && secondRefreshed);
    EXPECT_NE(first.text(), token.text());
    EXPECT_NO_THROW(provider->verifyToken(first));
    EXPECT_EQ(second.text(), first.text()) << "the later request takes the session's newer token";
    EXPECT_EQ(peer.count("/connect/token"), 1u);

    // A refresh that the identity server refuses: false while the token is valid, an error after.
    peer.control(R"({"refresh_fails": true, "clock_offset": 2400})");
    // Minute 40 + 45 = 85, while the token from the refresh runs to minute 100: 15 minutes are
    // left, so a refresh is due but its failure does no harm yet.
    time.advance(utils::Ticks(45 * kMinute));
    jwt::Token valid = first;
    EXPECT_FALSE(provider->refreshToken(valid));
    // Minute 85 + 30 = 115, 15 minutes past the end of that token, so the same refusal must now be
    // reported as an error.
    time.advance(utils::Ticks(30 * kMinute));
    jwt::Token expired = first;
    EXPECT_EQ(errorOf([&] { provider->refreshToken(expired); }), "Unable to refresh token by IDServer");
}

TEST_F(IdentityServerTokenProviderTest, KeyRotationFetchesTheNewKey)
{
    const jwt::Token before = login();
    // The first login has to fetch the key set; this is the base for the counts that follow.
    EXPECT_EQ(peer.count("/.well-known/jwks"), 1u);

    peer.control(R"({"active_kid": "k2", "published": ["k1", "k2"], "certificate_only": ["k2"]})");
    // Takes the clock past the minimum interval between two fetches. Without this step the unknown
    // key k2 would be refused without asking the peer, as happens to k3 below.
    time.advance(utils::Ticks(31 * utils::kTicksPerSecond));
    const jwt::Token after = login();  // signed with a key id the cached key set lacks
    EXPECT_EQ(after.getKeyId(), "k2");
    EXPECT_EQ(peer.count("/.well-known/jwks"), 2u);
    EXPECT_TRUE(log.contains("Token signature public key k2 obtained from the certificate"));
    EXPECT_NO_THROW(provider->verifyToken(before)) << "the rotated-out key stays usable";
    EXPECT_NO_THROW(provider->verifyToken(after));
    EXPECT_EQ(peer.count("/.well-known/jwks"), 2u) << "known keys need no request";

    // A key id the identity server does not publish: nothing is cached, and the key set is not asked
    // again before the minimum interval.
    peer.control(R"({"active_kid": "k3", "published": ["k1", "k2"]})");
    // Both attempts fall within the interval since the fetch for k2, so they fail from the cached
    // keys and the count stays at 2.
    EXPECT_EQ(errorOf([&] { login(); }), "Unable to get token verification data from IDServer");
    EXPECT_EQ(errorOf([&] { login(); }), "Unable to get token verification data from IDServer");
    EXPECT_EQ(peer.count("/.well-known/jwks"), 2u);
    time.advance(utils::Ticks(31 * utils::kTicksPerSecond));
    EXPECT_EQ(errorOf([&] { login(); }), "Unable to get token verification data from IDServer");
    // With the interval over, the failed lookup costs one more request, though the answer still
    // lacks k3.
    EXPECT_EQ(peer.count("/.well-known/jwks"), 3u);
    EXPECT_TRUE(log.contains("Unable to get token verification data for key k3"));
}

TEST_F(IdentityServerTokenProviderTest, TokensOfAnotherIssuerAudienceOrPartyAreRefused)
{
    struct Case
    {
        const char* control;
        const char* error;
    };
    // The second row has the right host but no port, so the issuer is compared as a whole and not
    // by host. The audience is tried both as a list and as a single string, because a token may
    // carry either form.
    const Case cases[] = {
        {R"({"token_iss": "https://evil.example.test"})", "Token is not issued by the identity server"},
        {R"({"token_iss": "https://localhost"})", "Token is not issued by the identity server"},
        {R"({"token_aud": ["another-client"]})", "Token is not meant for this server"},
        {R"({"token_aud": "another-client"})", "Token is not meant for this server"},
        {R"({"token_azp": "another-client"})", "Token is authorised for another client"},
    };
    for (const auto& c : cases)
    {
        peer.control(c.control);
        EXPECT_EQ(errorOf([&] { login(); }), c.error) << c.control;
    }
    peer.control(R"({"token_aud": "vq-console"})");
    const jwt::Token token = login();
    EXPECT_NO_THROW(provider->verifyToken(token)) << "a single audience string names us too";

    // One changed byte of the payload breaks the signature.
    std::string text = token.text();
    const auto dot = text.find('.');
    // The fifth character of the payload. Choosing between A and B makes sure that it really
    // changes and remains a valid base64url character.
    text[dot + 5] = text[dot + 5] == 'A' ? 'B' : 'A';
    EXPECT_NE(errorOf([&] { provider->verifyToken(jwt::Token(text)); }), "no error");
}

TEST_F(IdentityServerTokenProviderTest, PingsAreRateLimitedAndALogoutClosesTheSession)
{
    const jwt::Token token = login();
    // Drops what the login itself sent, so that the count starts from zero.
    peer.forgetRequests();
    EXPECT_TRUE(provider->isTokenActive(token, true));
    EXPECT_TRUE(provider->isTokenActive(token, false));
    EXPECT_EQ(peer.count("/endpoint/keepalive/ping"), 0u) << "within the ping interval of the login";

    // One second more than a minute, which is past the ping interval. The first of the two calls
    // then sends a ping and the second falls within the new interval, hence one request.
    time.advance(utils::Ticks(61 * utils::kTicksPerSecond));
    EXPECT_TRUE(provider->isTokenActive(token, false));
    EXPECT_TRUE(provider->isTokenActive(token, false));
    ASSERT_EQ(peer.count("/endpoint/keepalive/ping"), 1u);
    std::string body;
    utils::JsonObject::getString(peer.requests().back(), "body", body);
    // Both calls since the advance passed false, so the true in this body stems from earlier
    // activity that the provider had kept for its next ping.
    EXPECT_NE(body.find("\"KeepAlive\":true"), std::string::npos) << "the login's activity is reported";

    const std::string userSession = token.claims().get<std::string>("user_session_id");
    peer.control(R"({"logged_out": [")" + userSession + R"("]})");
    // The provider learns of the logout only from the answer to a ping, so the next ping must be
    // due before the session can be found closed.
    time.advance(utils::Ticks(61 * utils::kTicksPerSecond));
    EXPECT_FALSE(provider->isTokenActive(token, true));
    EXPECT_TRUE(log.contains("KeepAlive endpoint closes session"));
    time.advance(utils::Ticks(61 * utils::kTicksPerSecond));
    EXPECT_FALSE(provider->isTokenActive(token, true)) << "the session stays closed";
    EXPECT_EQ(errorOf([&] { provider->registerToken(token); }),
              "Unable to register token for closed user session " + userSession);
}

TEST_F(IdentityServerTokenProviderTest, RegisteredTokensAndPurge)
{
    const jwt::Token token = login();
    // After a restart the session is gone; the token registers again, without refresh.
    IdentityServerTokenProvider restarted(log, *configuration, time, peer.configuration());
    EXPECT_FALSE(restarted.isTokenActive(token, false));
    restarted.verifyToken(token);
    restarted.registerToken(token);
    EXPECT_TRUE(restarted.isTokenActive(token, false));
    time.advance(utils::Ticks(40 * kMinute));
    jwt::Token copy = token;
    // 20 minutes are left, so a refresh is due; false here comes from the missing refresh token
    // and not from being early.
    EXPECT_FALSE(restarted.refreshToken(copy)) << "a registered token has no refresh token";

    // A forged token registers nothing and asks the identity server nothing.
    std::string forged = token.text();
    // The last character of unpadded base64url may hold bits that decoding drops. The third from
    // the end is always fully used, so changing it surely alters the signature.
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    IdentityServerTokenProvider fresh(log, *configuration, time, peer.configuration());
    peer.forgetRequests();
    EXPECT_NE(errorOf([&] { fresh.registerToken(jwt::Token(forged)); }), "no error");
    EXPECT_EQ(peer.count("/endpoint/keepalive/ping"), 0u);
    EXPECT_FALSE(fresh.updateSession(token));

    std::vector<std::string> left;
    auto onUserLeft = [&left](const TokenProvider::UserUuid& user) { left.push_back(utils::toUuidString(user)); };
    restarted.purgeSessions(onUserLeft);
    EXPECT_TRUE(left.empty());
    // 40 + 21 = 61 minutes after the login, one minute past the token's hour. The purge just
    // before, at minute 40, had to leave the session alone.
    time.advance(utils::Ticks(21 * kMinute));
    restarted.purgeSessions(onUserLeft);
    // The callback reports the user once, when the purge removes the only session of that user.
    EXPECT_EQ(left, std::vector<std::string>{IdentityServerPeer::kUserUuid});
    EXPECT_FALSE(restarted.updateSession(token));
    EXPECT_TRUE(log.contains("is disposed"));
}

TEST_F(IdentityServerTokenProviderTest, ClientTokens)
{
    // Client id and secret joined by a colon and base64 encoded, the form that HTTP Basic
    // authentication uses.
    const std::string credential = utils::encodeBase64("api-client:api-secret");
    jwt::Token token = provider->createClientToken(credential, "vqc_api");
    EXPECT_TRUE(token.isApiScope());
    EXPECT_NO_THROW(provider->verifyToken(token));
    EXPECT_EQ(provider->getUserInfo(token).name, "api-client");
    EXPECT_EQ(errorOf([&] { provider->createClientToken(utils::encodeBase64("api-client:x"), "vqc_api"); }),
              "Unable to get client token from IDServer");

    jwt::Token copy = token;
    // The token is new, so nothing is due and the copy stays as it is; the same call succeeds 40
    // minutes later and replaces it.
    EXPECT_FALSE(provider->refreshClientToken(copy, credential, "vqc_api"));
    time.advance(utils::Ticks(40 * kMinute));
    ASSERT_TRUE(provider->refreshClientToken(copy, credential, "vqc_api"));
    EXPECT_NE(copy.text(), token.text());
    time.advance(utils::Ticks(30 * kMinute));
    // Taken from the first token, now 40 + 30 = 70 minutes old, because copy already holds its
    // replacement. With a wrong secret and no valid token to fall back on, the call has to throw.
    jwt::Token expired = token;
    EXPECT_EQ(errorOf([&] { provider->refreshClientToken(expired, utils::encodeBase64("api-client:x"), "vqc_api"); }),
              "Unable to get fresh client token from IDServer");
}

TEST_F(IdentityServerTokenProviderTest, AuthenticationProviderOverTheRealTokenProvider)
{
    web::IdentityServerAuthenticationProvider authentication(
        log, *provider, time, web::IdentityServerAuthenticationSettings::read(log, *configuration));
    web::AuthenticationInfo info = credentialsLogin(IdentityServerPeer::kUser, IdentityServerPeer::kPassword);
    const jwt::Token token = authentication.createToken(info);
    // The login rewrites its argument: the password is gone from info and the issued token stands
    // in its place.
    ASSERT_TRUE(std::holds_alternative<web::TokenLogin>(info.method));
    EXPECT_EQ(std::get<web::TokenLogin>(info.method).token, token.text());
    EXPECT_EQ(authentication.getUserName(token), "Alice Example");
    EXPECT_EQ(authentication.getUserLanguage(token), Localization::JA_JP);
    EXPECT_FALSE(authentication.isQolUser(token));
    // The name, the language and the last check together cost one request, so the user's details
    // are kept between calls.
    EXPECT_EQ(peer.count("/connect/userinfo"), 1u);

    web::HttpReply loginReply;
    authentication.openSession(token, loginReply);
    EXPECT_EQ(loginReply.getHeaderValues("X-Security-Token"), std::vector<std::string>{token.text()});
    time.advance(utils::Ticks(40 * kMinute));
    // Unlike the token provider, which changes the token in place, this returns the new token and
    // leaves the argument alone.
    auto refreshed = authentication.refreshToken(token, false);
    ASSERT_TRUE(refreshed);
    EXPECT_NE(refreshed->text(), token.text());
    web::HttpReply logout;
    // The refreshed token belongs to the same session as the first, so it can close what the first
    // one opened.
    EXPECT_TRUE(authentication.closeSession(*refreshed, logout));
}

}  // namespace identity_server_token_provider_test
