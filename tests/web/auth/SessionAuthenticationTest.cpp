/*
 * Checks logins against users listed in an INI file, from the password or one-time token through
 * to the session token that results. The fixture writes the INI text, loads it and builds a token
 * provider and an authentication provider on it, with a fake clock so that expiry is reached
 * without waiting. Small helpers then turn acceptance and refusal into text that can be compared.
 * provider() has to run before the helpers that log in, because they use the object it creates.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AuthenticationProviderFactory.h"
#include "web/auth/IniAuthenticationProvider.h"
#include "web/auth/SelfIssuedTokenProvider.h"
#include "web/http/HttpReply.h"

namespace
{

constexpr const char* kSessionAliceUuid = "11111111-2222-3333-4444-555555555555";
constexpr const char* kSessionStaffUuid = "22222222-3333-4444-5555-666666666666";
constexpr std::int64_t kSessionStart = 1'800'000'000;

class SessionAuthenticationFixture : public ::testing::Test
{
protected:
    SessionAuthenticationFixture() : clock(utils::TimePoint(utils::Ticks(kSessionStart * utils::kTicksPerSecond))) {}

    // Rewrites server.ini and rebuilds configuration, tokens and authentication in that order,
    // since the later ones are built on the earlier ones. The previous provider is destroyed, so a
    // reference from an earlier call must not be used again. The extra text lands after the
    // [MockUsers] lines and therefore has to open with its own section header.
    web::IniAuthenticationProvider& provider(const std::string& extra = "")
    {
        const auto path = dir.path() / "server.ini";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the configuration is loaded from it.
        std::ofstream(path) << "[MockUsers]\nalice=plain-secret, " << kSessionAliceUuid << "\nbob=" << derivedBob
                            << ", "
                            << "99999999-8888-7777-6666-555555555555\nJane Doe (QOL)=x, " << kSessionStaffUuid << "\n"
                            << extra;
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        tokens = std::make_unique<web::SelfIssuedTokenProvider>(reporter, *configuration, clock);
        auto made = web::createAuthenticationProvider(reporter, *tokens, clock, *configuration);
        // The tests need the INI type itself, and release() passes ownership from the factory's
        // pointer to the fixture.
        authentication.reset(dynamic_cast<web::IniAuthenticationProvider*>(made.release()));
        return *authentication;
    }

    // An empty otp leaves the second factor unset, which makes a plain password login.
    static web::AuthenticationInfo credentials(const std::string& name, const std::string& password,
                                               std::string otp = "")
    {
        web::CredentialsLogin login{name, password, false, {}};
        if (!otp.empty())
            login.secondFactor = web::OtpCode{otp, std::nullopt};
        return web::AuthenticationInfo{login, {}, std::nullopt};
    }

    static web::AuthenticationInfo ott(const std::string& token)
    {
        return web::AuthenticationInfo{web::TokenLogin{token}, {}, std::nullopt};
    }

    // Works on a copy, so what createToken() fills in, such as the user, is lost to the caller. A
    // test that needs it calls createToken() directly.
    jwt::Token issue(web::AuthenticationInfo info) { return authentication->createToken(info); }

    // Folds both outcomes into one string: "accepted " and the user name read back from the new
    // token, or the text of the exception.
    std::string refusal(web::AuthenticationInfo info)
    {
        try
        {
            jwt::Token token = authentication->createToken(info);
            return "accepted " + authentication->getUserName(token);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
    }

    // The digest form is made once: deriving is slow on purpose.
    static inline const std::string derivedBob = web::IniUserPassword::derive("bob's \"pass\"", 1000);

    // Members are destroyed in reverse order, so the authentication provider goes before the
    // tokens, configuration, clock and reporter it was built with.
    vqtest::TempDir dir{"vq-session-auth"};
    vqtest::RecordingReporter reporter{0};
    vqtest::FakeTimeSource clock;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<web::SelfIssuedTokenProvider> tokens;
    std::unique_ptr<web::IniAuthenticationProvider> authentication;
};

TEST_F(SessionAuthenticationFixture, CredentialsOfBothPasswordForms)
{
    provider();
    struct Case
    {
        const char* name;
        std::string password;
        std::string result;
    };
    // Names are case-sensitive and the password must match in full: one character less or a
    // trailing space is refused. An unknown name and a wrong password give the same message, so
    // the answer does not tell which names exist.
    const Case cases[] = {
        {"alice", "plain-secret", "accepted alice"},
        {"Alice", "plain-secret", "Invalid username or password."},
        {"alice", "plain-secre", "Invalid username or password."},
        {"alice", "plain-secret ", "Invalid username or password."},
        {"bob", "bob's \"pass\"", "accepted bob"},
        {"bob", derivedBob, "Invalid username or password."},  // the stored form is no password
        {"nobody", "x", "Invalid username or password."},
        // An unknown name is checked against a stored digest for its time only: bob's password opens nothing.
        {"nobody", "bob's \"pass\"", "Invalid username or password."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(credentials(c.name, c.password)), c.result) << c.name << " / " << c.password;
    // Neither the accepted login nor the refused ones may leave alice's password in the log.
    EXPECT_FALSE(reporter.contains("plain-secret"));

    // A digest entry that does not parse matches nothing, not even its own text.
    EXPECT_FALSE(web::IniUserPassword("pbkdf2-sha256$0$c2FsdA==$AAAA").matches("pbkdf2-sha256$0$c2FsdA==$AAAA"));
    // With the digest part missing, an empty password must not count as equal to an absent digest.
    EXPECT_FALSE(web::IniUserPassword("pbkdf2-sha256$1000$c2FsdA==").matches(""));
}

TEST_F(SessionAuthenticationFixture, TokenOfALoginCarriesMethodsLanguageAndLifetime)
{
    web::IniAuthenticationProvider& auth = provider("[Server]\nTokenExpirationTime=120\n");
    web::AuthenticationInfo plain = credentials("alice", "plain-secret");
    // The language travels with the login and is read back from the token below; the second login
    // leaves it unset and gets EN_US.
    plain.language = Localization::UK_UA;
    const jwt::Token token = auth.createToken(plain);
    // createToken() writes the user it found into the caller's object.
    EXPECT_EQ(utils::toUuidString(plain.user), kSessionAliceUuid);
    EXPECT_EQ(token.claims().values().at("amr"), R"(["pwd"])");
    EXPECT_EQ(token.claims().get<std::int64_t>("dexp"), 120);
    EXPECT_EQ(auth.getLanguage(token), Localization::UK_UA);

    // A login with a one-time code is recorded as "tfa" in place of "pwd", not in addition to it.
    const jwt::Token second = issue(credentials("alice", "plain-secret", "123456"));
    EXPECT_EQ(second.claims().values().at("amr"), R"(["tfa"])");
    EXPECT_EQ(auth.getLanguage(second), Localization::EN_US);

    const web::HttpReply reply = web::BaseAuthenticationProvider::buildLoginReply(token);
    EXPECT_EQ(reply.getStatus(), 200);
    EXPECT_NE(reply.joinedContent().find("\"serverVersion\""), std::string::npos);
    // Token and time are the same in both calls, so the flag alone decides whether a refreshed
    // token comes back.
    EXPECT_TRUE(auth.refreshToken(token, true).has_value());
    EXPECT_FALSE(auth.refreshToken(token, false).has_value());
}

TEST_F(SessionAuthenticationFixture, OneTimeTokensAreRandomSingleUseAndShortLived)
{
    web::IniAuthenticationProvider& auth = provider();
    const jwt::Token session = issue(credentials("alice", "plain-secret"));
    // Both tokens come from the same session at the same moment, so a value derived from user and
    // time alone would make them equal.
    const std::string first = auth.getSsoToken(session);
    const std::string second = auth.getSsoToken(session);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_NE(first, second);
    EXPECT_EQ(refusal(ott(first)), "accepted alice");
    EXPECT_EQ(refusal(ott(first)), "Invalid user one time token");  // used up

    // The second token has not been used, so its refusal can come only from its age of 61 seconds.
    clock.advance(utils::Ticks(61 * utils::kTicksPerSecond));
    EXPECT_EQ(refusal(ott(second)), "Invalid user one time token");  // expired

    // The old permanent digest of name and password works only when the setting asks for it.
    unsigned char digest[20];
    // The legacy value is the SHA-1 of name and password joined without a separator: 20 bytes,
    // written as 40 hex characters.
    const std::string named = "alice" + std::string("plain-secret");
    EVP_Digest(named.data(), named.size(), digest, nullptr, EVP_sha1(), nullptr);
    const std::string legacy = utils::toHexString(digest, sizeof digest, true);
    EXPECT_EQ(refusal(ott(legacy)), "Invalid user one time token");
    // Rebuilds the provider with the setting on; the text refused just above is now accepted.
    provider("[Server]\nAcceptLegacyOneTimeTokenDigest=true\n");
    EXPECT_EQ(refusal(ott(legacy)), "accepted alice");
    EXPECT_EQ(refusal(ott(utils::toHexString(digest, sizeof digest, false))), "accepted alice");
    // 38 characters are 19 whole bytes, so a shortened digest must not pass as a prefix match.
    EXPECT_EQ(refusal(ott(legacy.substr(0, 38))), "Invalid user one time token");
    // The length is right at 40, but "g" is no hex digit. Just the refusal matters here, not its
    // wording.
    EXPECT_NE(refusal(ott(legacy.substr(0, 39) + "g")), "accepted alice");
}

TEST_F(SessionAuthenticationFixture, StaffAccountsAndRegistrationOfBearerTokens)
{
    web::IniAuthenticationProvider& auth = provider();
    // A named object is needed because createToken() modifies its argument and so cannot take a
    // temporary.
    web::AuthenticationInfo staff = credentials("Jane Doe (QOL)", "x");
    EXPECT_TRUE(auth.isQolUser(auth.createToken(staff)));
    EXPECT_FALSE(auth.isQolUser(issue(credentials("alice", "plain-secret"))));

    // Issued by a server before its restart: the session is unknown here and is registered while unexpired.
    const jwt::Token issued = issue(credentials("alice", "plain-secret"));
    // From here on auth refers to a destroyed object, so the test goes on with the new one.
    provider();
    web::IniAuthenticationProvider& restarted = *authentication;
    const web::AuthenticationInfo info = restarted.registerToken(issued);
    EXPECT_EQ(std::get<web::TokenLogin>(info.method).token, issued.text());
    EXPECT_EQ(restarted.getUserName(issued), "alice");
    // No TokenExpirationTime is set, so this passes the default lifetime. Even a session
    // registered before is then refused.
    clock.advance(utils::Ticks(3601 * utils::kTicksPerSecond));
    EXPECT_THROW(restarted.registerToken(issued), web::AuthenticationProvider::Error);

    web::HttpReply reply;
    // An expired session can still be closed, but just once.
    EXPECT_TRUE(restarted.closeSession(issued, reply));
    EXPECT_FALSE(restarted.closeSession(issued, reply));

    // The unclosed group makes the pattern invalid, and setup fails instead of going on without a
    // rule. It stands last because a throw inside provider() can leave the fixture partly rebuilt.
    EXPECT_THROW(provider("[Qol]\nUserNameRegex=(\n"), std::runtime_error);
}

}  // namespace
