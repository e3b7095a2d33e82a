/*
 * Checks the provider that signs its own session tokens: what a token contains, how it is
 * verified, refreshed, closed and purged, and which keys it accepts. A token carries the claims,
 * while the provider keeps a session for it, so many tests compare the issuing provider with a
 * second one that has the token but no session. The fixture can build several providers side by
 * side on one fake clock. The last test covers the factory that chooses the kind of provider.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64Url.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/JwsSigning.h"
#include "web/auth/SelfIssuedTokenProvider.h"
#include "web/auth/TokenProviderFactory.h"

namespace
{

using Clock = vqtest::FakeTimeSource;
using UserUuid = jwt::Token::UserUuid;

constexpr std::int64_t kStartSeconds = 1'800'000'000;
const UserUuid aliceUser(utils::parseUuid("11111111-2222-3333-4444-555555555555"));
const UserUuid bobUser(utils::parseUuid("99999999-8888-7777-6666-555555555555"));

utils::Ticks secondsOf(std::int64_t seconds)
{
    return utils::Ticks(seconds * utils::kTicksPerSecond);
}

class TokenProviderFixture : public ::testing::Test
{
protected:
    TokenProviderFixture() : clock(utils::TimePoint(secondsOf(kStartSeconds))) {}

    // Each call overwrites the same server.ini, and the caller owns the configuration loaded from
    // it.
    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& ini)
    {
        const auto path = dir.path() / "server.ini";
        std::ofstream(path) << ini;
        return std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
    }

    // The configuration is stored in the fixture because the provider is built on a reference to
    // it. Holding it by pointer keeps its address when the vector grows, so several providers can
    // live in one test.
    std::unique_ptr<web::SelfIssuedTokenProvider> provider(const std::string& ini = "[Server]\n")
    {
        configurations.push_back(configure(ini));
        return std::make_unique<web::SelfIssuedTokenProvider>(reporter, *configurations.back(), clock);
    }

    void advance(std::int64_t seconds) { clock.advance(secondsOf(seconds)); }

    // Gives "verified" or the error text. Just the provider's own error type is caught, so another
    // exception fails the test instead of passing for a refusal.
    static std::string verifyError(web::TokenProvider& provider, const jwt::Token& token)
    {
        try
        {
            provider.verifyToken(token);
            return "verified";
        }
        catch (const web::TokenProvider::Error& e)
        {
            return e.what();
        }
    }

    // A token is three base64url parts joined by dots, and the first is the JSON header.
    static std::string headerOf(const jwt::Token& token)
    {
        return base64::decodeUrl(token.text().substr(0, token.text().find('.')));
    }

    vqtest::TempDir dir{"vq-token-provider"};
    vqtest::RecordingReporter reporter{0};
    Clock clock;
    std::vector<std::unique_ptr<utils::ConfigurationManager>> configurations;
};

TEST_F(TokenProviderFixture, IssuedTokenHeaderAndClaims)
{
    auto tokens = provider();
    const jwt::Token token =
        tokens->createUserToken(aliceUser, secondsOf(3600), "Zoë Ünal", {"pwd"}, std::nullopt, Localization::JA_JP);
    // Compared as exact text, which fixes the order of the header fields as well as their values.
    EXPECT_EQ(headerOf(token), R"({"alg":"HS256","kid":")" + tokens->keyId() + R"(","typ":"JWT"})");
    EXPECT_EQ(tokens->keyId().size(), 36u);

    const auto& claims = token.claims().values();
    std::vector<std::string> names;
    for (const auto& [name, value] : claims)
        names.push_back(name);
    // Compares the full list, so an added claim fails here too. No device token was passed, and so
    // no claim for it appears.
    EXPECT_EQ(names, (std::vector<std::string>{"amr", "dexp", "exp", "iss", "sid", "sub", "username"}));
    // Values are kept as raw JSON text: strings have their quotes, numbers have none.
    EXPECT_EQ(claims.at("amr"), R"(["pwd"])");
    EXPECT_EQ(claims.at("dexp"), "3600");
    EXPECT_EQ(claims.at("exp"), std::to_string(kStartSeconds + 3600));
    EXPECT_EQ(claims.at("iss"), R"("Korvan")");
    EXPECT_EQ(token.getUserUuid(), aliceUser);
    EXPECT_EQ(utils::toUuidString(token.getSessionUuid()), token.claims().get<std::string>("sid"));
    // The name is ten bytes in UTF-8, one more than three groups of three, so padded base64 would
    // end in two "=" signs; the claim must have none.
    EXPECT_EQ(claims.at("username").find('='), std::string::npos);
    EXPECT_EQ(verifyError(*tokens, token), "verified");

    const web::TokenProvider::UserInfo info = tokens->getUserInfo(token);
    EXPECT_EQ(info.name, "Zoë Ünal");
    EXPECT_EQ(info.loginPublicId, "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(info.languageId, Localization::JA_JP);
    EXPECT_TRUE(info.email.empty());

    // Registered by a provider that has never seen the session, the name comes back from the claim.
    auto other = provider();
    other->registerToken(token);
    EXPECT_EQ(other->getUserInfo(token).name, "Zoë Ünal");
    // The language is not among the claims, so a provider without the original session falls back
    // to EN_US.
    EXPECT_EQ(other->getUserInfo(token).languageId, Localization::EN_US);
}

TEST_F(TokenProviderFixture, CallerTextCannotWriteClaims)
{
    auto tokens = provider();
    // Both texts contain quotes that would end their JSON string early. Unescaped, the device
    // token would add a second "sub" naming another user.
    const jwt::Token token =
        tokens->createUserToken(aliceUser, secondsOf(60), "x", {"pwd\",\"evil"},
                                std::string(R"(d","sub":"99999999-8888-7777-6666-555555555555)"), Localization::EN_US);
    // Stops the test here if the payload did not parse, since the checks below read the claims.
    ASSERT_TRUE(token.hasClaims());
    EXPECT_EQ(token.getUserUuid(), aliceUser);
    // The outer quotes are removed but the escapes stay, so the backslashes belong to the expected
    // value.
    EXPECT_EQ(token.claims().get<std::string>("deviceToken"), R"(d\",\"sub\":\"99999999-8888-7777-6666-555555555555)");
    EXPECT_EQ(token.claims().values().at("amr"), R"(["pwd\",\"evil"])");
    EXPECT_EQ(verifyError(*tokens, token), "verified");
}

TEST_F(TokenProviderFixture, ExpiryRefreshAndTheSecondOfExpiry)
{
    auto tokens = provider();
    jwt::Token token =
        tokens->createUserToken(aliceUser, secondsOf(3600), "alice", {"pwd"}, std::nullopt, Localization::EN_US);
    // One second before expiry the token is still active; the next step reaches "exp" itself.
    advance(3599);
    EXPECT_TRUE(tokens->isTokenActive(token, true));
    advance(1);
    EXPECT_FALSE(tokens->isTokenActive(token, true));  // the second whose Unix time equals "exp"

    jwt::Token fresh =
        tokens->createUserToken(aliceUser, secondsOf(3600), "alice", {"pwd"}, std::nullopt, Localization::EN_US);
    advance(1800);
    const std::string before = fresh.text();
    // Replaces the token in place. It was issued at start + 3600, and after 1800 more seconds the
    // new lifetime counts from now: 5400 + 3600 = 9000 seconds after the start.
    EXPECT_TRUE(tokens->refreshToken(fresh));
    EXPECT_NE(fresh.text(), before);
    EXPECT_EQ(fresh.claims().get<std::int64_t>("exp"), kStartSeconds + 3600 + 1800 + 3600);
    EXPECT_EQ(verifyError(*tokens, fresh), "verified");
    // Now 8999 seconds after the start, one before the new expiry and well past the old one at
    // 7200.
    advance(3599);
    EXPECT_TRUE(tokens->isTokenActive(fresh, true));  // the session moved with the token

    // A lifetime of zero means no expiry, and "exp" is written as 0. An empty list of methods
    // becomes a list with one empty string.
    jwt::Token forever =
        tokens->createUserToken(aliceUser, utils::Ticks(0), "alice", {}, std::nullopt, Localization::EN_US);
    EXPECT_EQ(forever.claims().values().at("exp"), "0");
    EXPECT_EQ(forever.claims().values().at("dexp"), "0");
    EXPECT_EQ(forever.claims().values().at("amr"), R"([""])");
    advance(10 * 365 * 24 * 3600);
    // Reading 0 as a time in the past would remove the session here. An empty callback is allowed.
    tokens->purgeSessions({});
    EXPECT_TRUE(tokens->isTokenActive(forever, false));
    EXPECT_TRUE(tokens->refreshToken(forever));
    EXPECT_EQ(forever.claims().values().at("exp"), "0");
}

TEST_F(TokenProviderFixture, VerificationRefusesTamperingAndOtherKeys)
{
    auto tokens = provider();
    const jwt::Token token =
        tokens->createUserToken(aliceUser, secondsOf(60), "alice", {"pwd"}, std::nullopt, Localization::EN_US);

    std::string text = token.text();
    // The first dot plus 3 is the third character of the payload.
    const std::size_t payload = text.find('.') + 3;
    // Swapping between A and B guarantees a change that is still valid base64url.
    text[payload] = text[payload] == 'A' ? 'B' : 'A';
    // Just the refusal is checked, because the changed text may fail as JSON or at the signature.
    EXPECT_NE(verifyError(*tokens, jwt::Token::fromRequestText(text)), "verified");

    // Another provider object stands for a restarted server: its key identifier is new.
    auto restarted = provider();
    EXPECT_NE(restarted->keyId(), tokens->keyId());
    EXPECT_EQ(verifyError(*restarted, token), "Unable to find jws key: " + tokens->keyId());

    // A token that names the provider's key but was signed with another key.
    jws::Signer forger(jws::algorithm::HS256);
    // Header names and values are raw JSON, so the quotes are part of both.
    forger.header["\"kid\""] = "\"" + tokens->keyId() + "\"";
    // Takes the part between the first and the last dot, so the payload is the genuine one and
    // nothing but the signing key differs.
    forger.payload = base64::decodeUrl(
        token.text().substr(token.text().find('.') + 1, token.text().rfind('.') - token.text().find('.') - 1));
    forger.key = "guessed";
    // The key was found by its identifier, so the refusal comes from the signature check and not
    // from the lookup.
    EXPECT_EQ(verifyError(*tokens, jwt::Token(forger.sign())), "Invalid signature");
}

TEST_F(TokenProviderFixture, SecondaryKeyFromTheConfiguration)
{
    // Written by hand to match the fake clock: "exp" is 60 seconds after the start.
    const std::string payload = R"({"dexp":60,"exp":1800000060,"sid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",)"
                                R"("sub":"11111111-2222-3333-4444-555555555555","username":"YWxpY2U"})";
    // Builds a token outside any provider, so the test chooses the key and its identifier freely.
    auto signedWith = [&](const std::string& kid, const std::string& key) {
        jws::Signer signer(jws::algorithm::HS256);
        signer.header["\"kid\""] = "\"" + kid + "\"";
        signer.payload = payload;
        signer.key = key;
        return jwt::Token(signer.sign());
    };
    struct Case
    {
        const char* setting;
        const char* kid;
        const char* key;
        bool passes;
        bool logsInvalid;
    };
    // The setting is an identifier and a key with a colon between them. A second colon makes the
    // whole value invalid: "a:b:c" is not read as key "b:c" for "a".
    const Case cases[] = {
        {"old-kid:old-secret", "old-kid", "old-secret", true, false},
        {"old-kid:old-secret", "old-kid", "wrong", false, false},
        {"a:b:c", "a", "b:c", false, true},
        {"empty-key:", "empty-key", "", true, false},
    };
    for (const Case& c : cases)
    {
        // Without this, the message logged for one case would still be found in the next.
        reporter.clear();
        auto tokens = provider(std::string("[Server]\nSecondaryJwsKey=") + c.setting + "\n");
        const std::string result = verifyError(*tokens, signedWith(c.kid, c.key));
        EXPECT_EQ(result == "verified", c.passes) << c.setting << ": " << result;
        EXPECT_EQ(reporter.contains("Invalid value in configuration 'Server.SecondaryJwsKey'"), c.logsInvalid)
            << c.setting;
        if (c.logsInvalid)
        {
            // The invalid setting added no key at all, so the failure is in the lookup.
            EXPECT_EQ(result, std::string("Unable to find jws key: ") + c.kid);
        }
        // Accepted through the secondary key, a refresh signs with the primary one.
        if (c.passes)
        {
            jwt::Token token = signedWith(c.kid, c.key);
            // The provider did not issue this token, and a refresh throws for a session it does
            // not know.
            tokens->registerToken(token);
            ASSERT_TRUE(tokens->refreshToken(token));
            EXPECT_EQ(token.getKeyId(), tokens->keyId());
        }
    }
}

TEST_F(TokenProviderFixture, SecondaryKeyFromAPrivateFileOnly)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0644)})
    {
        // The mode appears in decimal in the name: 0600 gives jws-384.key and 0644 gives
        // jws-420.key.
        const auto file = dir.path() / ("jws-" + std::to_string(mode) + ".key");
        std::ofstream(file) << "filed:file-secret\n";
        // Set explicitly because the mode of a newly created file depends on the umask.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        auto tokens = provider("[Server]\nSecondaryJwsKeyFile=" + file.string() + "\n");
        // The key file that others may read is ignored with a message, and the provider is still
        // created without a secondary key.
        EXPECT_EQ(tokens->hasSecondaryKey(), mode == 0600) << std::oct << mode;
    }
    EXPECT_TRUE(reporter.contains("readable by the service user only"));
}

TEST_F(TokenProviderFixture, ClosedSessionsStayClosed)
{
    auto tokens = provider();
    const jwt::Token token =
        tokens->createUserToken(aliceUser, secondsOf(60), "alice", {"pwd"}, std::nullopt, Localization::EN_US);
    EXPECT_TRUE(tokens->updateSession(token));
    // Closing reports whether there was a session to close, hence true once and then false.
    EXPECT_TRUE(tokens->closeSession(token));
    EXPECT_FALSE(tokens->closeSession(token));
    // The token has not expired and its signature is still good; the closed session alone makes it
    // inactive.
    EXPECT_FALSE(tokens->isTokenActive(token, true));
    try
    {
        // Registration would otherwise bring the session back, as it does for a provider that has
        // not seen it. The message shows just the first eight characters of the session id.
        tokens->registerToken(token);
        FAIL() << "a closed session was registered again";
    }
    catch (const web::TokenProvider::Error& e)
    {
        EXPECT_EQ(std::string(e.what()), "Unable to register token for recently closed session " +
                                             utils::toUuidString(token.getSessionUuid()).substr(0, 8) + "\u2026");
    }
    // For an unknown session, updating and closing return false, while reading the user and
    // refreshing throw.
    auto other = provider();
    EXPECT_FALSE(other->updateSession(token));
    EXPECT_FALSE(other->closeSession(token));
    EXPECT_THROW(other->getUserInfo(token), web::TokenProvider::Error);
    // refreshToken() changes its argument, and token is const.
    jwt::Token copy = token;
    EXPECT_THROW(other->refreshToken(copy), web::TokenProvider::Error);
}

TEST_F(TokenProviderFixture, PurgeRunsPerIntervalAndReportsUsersWhoLeft)
{
    auto tokens = provider("[Server]\nSessionsPurgeInterval=10s\n");
    tokens->purgeSessions({});  // the first call always walks
    const jwt::Token aliceShort =
        tokens->createUserToken(aliceUser, secondsOf(5), "alice", {"pwd"}, std::nullopt, Localization::EN_US);
    const jwt::Token aliceLong =
        tokens->createUserToken(aliceUser, secondsOf(600), "alice", {"pwd"}, std::nullopt, Localization::EN_US);
    // Alice has a short and a long session, bob just a short one. The callback is meant for users
    // whose last session is gone.
    const jwt::Token bob =
        tokens->createUserToken(bobUser, secondsOf(5), "bob", {"pwd"}, std::nullopt, Localization::EN_US);
    std::vector<UserUuid> left;
    auto collect = [&left](const UserUuid& user) { left.push_back(user); };

    advance(10);
    tokens->purgeSessions(collect);  // exactly the interval: nothing happens
    EXPECT_TRUE(left.empty());
    // Bob's token ran out after 5 seconds, but his session stays until a purge walks the sessions.
    EXPECT_TRUE(tokens->updateSession(bob));
    // 11 seconds since the last walk is more than the interval of 10, so this call does the work.
    advance(1);
    tokens->purgeSessions(collect);
    // Alice lost one session but still has the other, so bob alone is reported.
    EXPECT_EQ(left, std::vector<UserUuid>{bobUser});
    EXPECT_FALSE(tokens->updateSession(bob));
    EXPECT_FALSE(tokens->updateSession(aliceShort));
    EXPECT_TRUE(tokens->updateSession(aliceLong));
    EXPECT_TRUE(
        reporter.contains("Session " + utils::toUuidString(bob.getSessionUuid()).substr(0, 8) + "\u2026 is disposed"));
}

TEST_F(TokenProviderFixture, OnlyTheSelfIssuedProviderWithoutAnIdentityServer)
{
    auto configuration = configure("[Server]\n");
    auto tokens = web::createTokenProvider(reporter, *configuration, clock, nullptr);
    EXPECT_NE(dynamic_cast<web::SelfIssuedTokenProvider*>(tokens.get()), nullptr);
    EXPECT_TRUE(tokens->isAvailable());
    // Being available does not mean that every kind of token can be made: client tokens are
    // refused.
    EXPECT_THROW(tokens->createClientToken("id", "scope"), web::TokenProvider::Error);

    auto enabled = configure("[IdentityServerClient]\nEnabled=true\n");
    // With the identity server enabled and no maker given, creation fails instead of falling back
    // to self-issued tokens.
    EXPECT_THROW(web::createTokenProvider(reporter, *enabled, clock, nullptr), std::runtime_error);
    bool made = false;
    // The type it returns is just a convenient object; the flag proves that the factory called the
    // maker.
    auto maker = [&made](IReporting& r, const utils::ConfigurationManager& c,
                         utils::ITimeSource& t) -> std::unique_ptr<web::TokenProvider> {
        made = true;
        return std::make_unique<web::SelfIssuedTokenProvider>(r, c, t);
    };
    EXPECT_TRUE(web::createTokenProvider(reporter, *enabled, clock, nullptr, maker));
    EXPECT_TRUE(made);
}

}  // namespace
