/*
 * Exercises the authentication provider that lets a console check logins, from createToken through
 * the token's claims to the login reply and the one-time token. A fake console returns prepared
 * values or throws. The fixture's provider() writes an INI file and builds the configuration, the
 * token provider and the provider in that order; issue, outcome and ssoOutcome use the provider
 * built last, so a test has to call provider() before them. The later tests put the same provider
 * behind the login route and check which maker the factory calls when an identity server is
 * enabled.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AuthenticationProviderFactory.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/IConsoleLoginConnector.h"
#include "web/auth/ISignOnAuthorizer.h"
#include "web/auth/IUserDetailsStore.h"
#include "web/auth/KorvanOrvelAuthenticationProvider.h"
#include "web/auth/LoginFailureLimiter.h"
#include "web/auth/LoginHandler.h"
#include "web/auth/SelfIssuedTokenProvider.h"
#include "web/auth/UserLanguageStore.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/IConnection.h"

namespace
{

constexpr const char* kOrvelAuthAnn = "a0000000-0000-0000-0000-00000000000a";
constexpr std::int64_t kOrvelAuthStart = 1'800'000'000;

// A console that answers as the test tells it and remembers what it was asked.
class OrvelAuthConsole : public web::IConsoleLoginConnector
{
public:
    enum class Answer
    {
        Ok,
        Silent,
        Fails
    };

    Answer answer = Answer::Ok;
    int failureCode = 0;
    web::BasicUserInfo user;
    std::string oneTimeToken = "console-ott";
    std::vector<web::AuthenticationInfo> logins;
    std::vector<utils::Ticks> lifetimes;
    std::vector<UserUuid> tokenUsers;

    web::BasicUserInfo getBasicUserInfo(const web::AuthenticationInfo& info, utils::Ticks tokenLifetime) override
    {
        // Recorded before fail() may throw, so refused calls are in the lists too.
        logins.push_back(info);
        lifetimes.push_back(tokenLifetime);
        fail();
        return user;
    }

    std::string getOneTimeToken(const UserUuid& who) override
    {
        tokenUsers.push_back(who);
        fail();
        return oneTimeToken;
    }

private:
    void fail() const
    {
        if (answer == Answer::Silent)
            throw Unreachable("no answer");
        if (answer == Answer::Fails)
            throw Failed("Console says no (User=ann)", failureCode);
    }
};

// Self-issued tokens whose users also have e-mail addresses, as a console's users do.
class OrvelAuthMailedTokens : public web::SelfIssuedTokenProvider
{
public:
    using SelfIssuedTokenProvider::SelfIssuedTokenProvider;
    // Addresses by user name. They belong to this object, which each provider() call replaces, so
    // a test sets them after that call.
    std::map<std::string, std::string> emails;

    UserInfo getUserInfo(const jwt::Token& token) override
    {
        UserInfo info = SelfIssuedTokenProvider::getUserInfo(token);
        // operator[] adds an empty address for a name that is not listed, so such a user passes
        // for one without e-mail.
        info.email = emails[info.name];
        return info;
    }
};

class OrvelAuthFixture : public ::testing::Test
{
protected:
    OrvelAuthFixture() : clock(utils::TimePoint(utils::Ticks(kOrvelAuthStart * utils::kTicksPerSecond)))
    {
        // The console grants 90 seconds while the INI file below sets 120, so a token's lifetime
        // shows whose value won.
        console.user = web::BasicUserInfo{"Ann Example", annUuid(), utils::Ticks(90 * utils::kTicksPerSecond),
                                          std::string("device-ann")};
    }

    // The provider as the application chooses it when the console supplies the users.
    web::AuthenticationProvider& provider(const std::string& ini = "")
    {
        // Each call rewrites the file and replaces configuration, tokens and provider, so
        // references returned earlier no longer hold. The temporary stream closes at the end of
        // its statement; the text has to be on disk before ConfigurationManager reads it. The
        // extra text follows the [Server] section, so it needs a section header of its own to set
        // anything elsewhere.
        const auto path = dir.path() / "server.ini";
        std::ofstream(path) << "[Server]\nTokenExpirationTime=120\n" << ini;
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        tokens = std::make_unique<OrvelAuthMailedTokens>(reporter, *configuration, clock);
        web::AuthenticationProviderMakers makers;
        // The console is the fixture's member, passed by reference: a test can change its answers
        // after the provider was made.
        makers.console = [this](IReporting& reporting, web::TokenProvider& tokenProvider, utils::ITimeSource& time,
                                const utils::ConfigurationManager& settings) {
            return std::make_unique<web::KorvanOrvelAuthenticationProvider>(reporting, tokenProvider, time, settings,
                                                                            console);
        };
        authentication = web::createAuthenticationProvider(reporter, *tokens, clock, *configuration, makers);
        return *authentication;
    }

    static jwt::Token::UserUuid annUuid() { return jwt::Token::UserUuid(utils::parseUuid(kOrvelAuthAnn)); }

    static web::AuthenticationInfo login(std::string otp = "")
    {
        // The third value is the domain flag; the empty last one means no second factor, which a
        // non-empty otp replaces below.
        web::CredentialsLogin credentials{"ann", "secret", true, {}};
        if (!otp.empty())
            credentials.secondFactor = web::OtpCode{otp, std::nullopt};
        return web::AuthenticationInfo{credentials, {}, std::nullopt};
    }

    // createToken writes the user into the info it is given, so the helper works on a copy.
    jwt::Token issue(web::AuthenticationInfo info) { return authentication->createToken(info); }

    // The message and code of the refusal, or "accepted".
    std::pair<std::string, int> outcome(web::AuthenticationInfo info)
    {
        try
        {
            authentication->createToken(info);
            return {"accepted", -1};
        }
        catch (const web::AuthenticationProvider::Error& e)
        {
            // createToken fills in the user when it accepts, so a user left behind after a refusal
            // would mean it was set too early.
            EXPECT_TRUE(info.user.is_nil()) << "a refused login names nobody";
            return {e.what(), e.code()};
        }
    }

    std::string ssoOutcome(const jwt::Token& token)
    {
        try
        {
            return authentication->getSsoToken(token);
        }
        catch (const web::AuthenticationProvider::Error& e)
        {
            return std::string("error: ") + e.what();
        }
    }

    // Destruction runs from the bottom up: the provider goes first, while the tokens,
    // configuration, console and clock it was built on still exist.
    vqtest::TempDir dir{"vq-orvel-auth"};
    vqtest::RecordingReporter reporter{0};
    vqtest::FakeTimeSource clock;
    OrvelAuthConsole console;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<OrvelAuthMailedTokens> tokens;
    std::unique_ptr<web::AuthenticationProvider> authentication;
};

TEST_F(OrvelAuthFixture, ConsoleAcceptedLoginGetsATokenAndALoginReplyWithTheDeviceToken)
{
    web::AuthenticationProvider& auth = provider();
    ASSERT_NE(dynamic_cast<web::KorvanOrvelAuthenticationProvider*>(&auth), nullptr);

    web::AuthenticationInfo info = login();
    info.language = Localization::JA_JP;
    const jwt::Token token = auth.createToken(info);
    EXPECT_EQ(info.user, annUuid());

    // The console saw the login as the user gave it, and the lifetime the server would grant.
    ASSERT_EQ(console.logins.size(), 1u);
    const auto& asked = std::get<web::CredentialsLogin>(console.logins[0].method);
    EXPECT_EQ(asked.username, "ann");
    EXPECT_EQ(asked.password, "secret");
    EXPECT_TRUE(asked.domain);
    EXPECT_EQ(console.lifetimes[0], utils::Ticks(120 * utils::kTicksPerSecond));

    // The token holds what the console answered: its user, its lifetime, its device token.
    EXPECT_EQ(token.getUserUuid(), annUuid());
    // The 90 seconds the console answered win over the 120 it was offered. The claim counts
    // seconds, the console's value ticks.
    EXPECT_EQ(token.claims().get<std::int64_t>("dexp"), 90);
    EXPECT_EQ(token.claims().get<std::string>("deviceToken"), "device-ann");
    // values() holds the claims as JSON text, so the array is compared as written. Without a
    // second factor the method is "pwd"; with a code, as in the login issued below, it is "tfa".
    EXPECT_EQ(token.claims().values().at("amr"), R"(["pwd"])");
    EXPECT_EQ(auth.getUserName(token), "Ann Example");
    EXPECT_EQ(auth.getLanguage(token), Localization::JA_JP);
    EXPECT_EQ(issue(login("123456")).claims().values().at("amr"), R"(["tfa"])");

    web::HttpReply reply;
    auth.openSession(token, reply);
    EXPECT_EQ(reply.getStatus(), 200);
    EXPECT_EQ(reply.getHeaderValues("X-Security-Token"), std::vector<std::string>{token.text()});
    EXPECT_EQ(reply.getHeaderValues("Cache-Control"), std::vector<std::string>{"no-cache, no-store"});
    const utils::JsonValuePtr body = utils::JsonValue::parseTextDefault(reply.joinedContent());
    ASSERT_TRUE(body && body->isObject());
    EXPECT_TRUE(body->asObject().find("serverVersion"));
    ASSERT_TRUE(body->asObject().find("deviceToken"));
    EXPECT_EQ(body->asObject().find("deviceToken")->text(), "device-ann");
    // One member a line, as the browser's login page has always received it.
    const std::string text = reply.joinedContent();
    // 18 characters are the brace, CR and LF (3) plus the quoted serverVersion (13 + 2).
    EXPECT_EQ(text.substr(0, 18), "{\r\n\"serverVersion\"");
    EXPECT_NE(text.find("\",\r\n\"deviceToken\""), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "\r\n}");
    EXPECT_TRUE(tokens->isTokenActive(token, false));

    // A console user without a device token: the reply has no such member.
    console.user.deviceToken.reset();
    const jwt::Token plain = issue(login());
    // The same reply object is used again, so this also fails if openSession adds to the old
    // content and does not replace it.
    auth.openSession(plain, reply);
    EXPECT_EQ(reply.joinedContent().find("deviceToken"), std::string::npos);

    // The console names nobody: no token at all.
    console.user.user = {};
    // A nil user is not an error here: createToken returns a token with empty text and does not
    // throw.
    EXPECT_TRUE(issue(login()).text().empty());
}

TEST_F(OrvelAuthFixture, ConsoleFailuresBecomeLoginRefusals)
{
    provider();
    struct Case
    {
        OrvelAuthConsole::Answer answer;
        int consoleCode;
        std::string message;
        int code;
    };
    // The message of a Failed console is handed on as it is; a silent one gets a fixed text. Codes
    // are mapped, not copied: kSecondFactorNeeded becomes 1, while 5 and a plain 1 become 0, so a
    // console code that happens to be 1 is not taken for a request for the second factor.
    const std::vector<Case> cases{
        {OrvelAuthConsole::Answer::Silent, 0, "Korvan Orvel: unable to connect to the server", 0},
        // The console asks for the second factor: the login reports it under its own member.
        {OrvelAuthConsole::Answer::Fails, web::IConsoleLoginConnector::kSecondFactorNeeded,
         "Console says no (User=ann)", 1},
        {OrvelAuthConsole::Answer::Fails, 5, "Console says no (User=ann)", 0},
        {OrvelAuthConsole::Answer::Fails, 1, "Console says no (User=ann)", 0},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.consoleCode);
        // One provider serves the whole loop, as it asks the changed console afresh each time.
        console.answer = item.answer;
        console.failureCode = item.consoleCode;
        EXPECT_EQ(outcome(login()), std::make_pair(item.message, item.code));
    }
}

TEST_F(OrvelAuthFixture, OneTimeTokenComesFromTheConsoleForTheTokensUser)
{
    provider();
    const jwt::Token token = issue(login());

    EXPECT_EQ(ssoOutcome(token), "console-ott");
    EXPECT_EQ(console.tokenUsers, std::vector<jwt::Token::UserUuid>{annUuid()});

    // An empty answer counts as a failure. Unlike a login, the one-time token's refusal does not
    // pass on the console's own message: an empty answer and Failed end in the same text,
    // Unreachable in the connection text.
    console.oneTimeToken.clear();
    EXPECT_EQ(ssoOutcome(token), "error: Korvan Orvel: unable to generate sso token");
    console.oneTimeToken = "console-ott";
    console.answer = OrvelAuthConsole::Answer::Fails;
    EXPECT_EQ(ssoOutcome(token), "error: Korvan Orvel: unable to generate sso token");
    console.answer = OrvelAuthConsole::Answer::Silent;
    EXPECT_EQ(ssoOutcome(token), "error: Korvan Orvel: unable to connect to the server");
}

TEST_F(OrvelAuthFixture, StaffAccountsByNameOrByEmail)
{
    struct Case
    {
        std::string ini;
        std::string name;
        std::string email;
        bool staff;
    };
    // One match, by name or by address, is enough. By default the marker has to end the name, so a
    // trailing space spoils it, and the address has to match to its end, so a longer domain that
    // merely starts the same is refused. Patterns from the [Qol] section replace the defaults: the
    // marker and the address that counted before then count no longer.
    const std::vector<Case> cases{
        {"", "Jane Doe (QOL)", "jane@example.org", true},
        // Unlike the INI file's default, the console's accepts any name before the marker.
        {"", "J4ne-Doe 2 (QOL)", "", true},
        {"", "Jane Doe (QOL) ", "", false},
        {"", "Jane Doe", "jane@sentivar.com", true},
        {"", "Jane Doe", "jane@qol.sentivar.com", true},
        {"", "Jane Doe", "jane@sentivar.com.example.org", false},
        {"", "Jane Doe", "jane@example.org", false},
        {"[Qol]\nUserNameRegex=staff-.*\nUserEmailRegex=.*@corp\\.example\n", "staff-jane", "", true},
        {"[Qol]\nUserNameRegex=staff-.*\nUserEmailRegex=.*@corp\\.example\n", "Jane Doe (QOL)", "j@corp.example", true},
        {"[Qol]\nUserNameRegex=staff-.*\nUserEmailRegex=.*@corp\\.example\n", "Jane Doe (QOL)", "jane@sentivar.com",
         false},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name + " " + item.email + " " + item.ini);
        // The patterns come from the INI file, so each case builds its own provider. The name then
        // travels from the console's user into the token, and getUserInfo looks up the address by
        // it.
        web::AuthenticationProvider& auth = provider(item.ini);
        tokens->emails[item.name] = item.email;
        console.user.name = item.name;
        const jwt::Token token = issue(login());
        EXPECT_EQ(auth.isQolUser(token), item.staff);
    }

    for (const char* key : {"UserNameRegex", "UserEmailRegex"})
    {
        try
        {
            // A lone parenthesis is no valid regular expression. It must fail when the provider is
            // made, with the setting's name in the message, and not at the first isQolUser call.
            provider(std::string("[Qol]\n") + key + "=(\n");
            ADD_FAILURE() << key << " that does not compile was taken";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("Unable to configure Qol.") + key);
        }
    }
}

// The login route's collaborators other than the providers: every user may sign on, nothing is kept.
struct OrvelAuthLoginWorld : web::ISignOnAuthorizer, web::IUserDetailsStore, audit_log::IActionHistoryStore
{
    void authorizeSignOn(const web::AuthenticationInfo&) override {}
    void registerUser(const web::AuthenticationInfo&) override {}
    std::optional<boost::uuids::uuid> getHomeGroup(const jwt::Token::UserUuid&) override { return std::nullopt; }
    void setUserDetails(const jwt::Token::UserUuid&, const std::string&, const std::optional<boost::uuids::uuid>&,
                        bool) override
    {
    }
    bool tryStoreObject(const ah::ActionHistoryRecord&) override { return true; }
};

struct OrvelAuthConnection : web::IConnection
{
    void start(int) override {}
    void reply(const web::HttpReply&) override {}
    std::string remoteAddress() override { return "192.0.2.9"; }
    bool isReplied() const override { return false; }
    void setTimeoutStatus(int) override {}
    void replyAsync(web::IAsyncReply&) override {}
    // Runs the callback at once, as if the connection were already closed.
    void whenClosed(std::function<void()> callback) override { callback(); }
};

TEST_F(OrvelAuthFixture, TheLoginRouteReportsWhatTheConsoleSaid)
{
    web::AuthenticationProvider& auth = provider();
    OrvelAuthLoginWorld world;
    web::UserLanguageStore languages;
    web::LoginFailureLimiter failures(web::LoginFailureLimiter::Settings{}, clock);
    // The one world object fills three of the roles, one for each interface it implements.
    web::LoginHandler handler(reporter,
                              web::LoginHandler::Collaborators{auth, world, world, world, languages, failures}, {});
    const auto connection = std::make_shared<OrvelAuthConnection>();
    const auto post = [&](const std::string& body) {
        return handler.login(web::HttpRequest{}, web::HttpRequestBodyView{body.data(), body.size()}, connection);
    };
    const std::string credentials = R"({"username": "ann", "password": "secret"})";

    const web::HttpReply accepted = post(credentials);
    EXPECT_EQ(accepted.getStatus(), 200);
    EXPECT_NE(accepted.joinedContent().find(R"("deviceToken": "device-ann")"), std::string::npos)
        << accepted.joinedContent();
    EXPECT_EQ(accepted.getHeaderValues("X-Security-Token").size(), 1u);

    console.answer = OrvelAuthConsole::Answer::Fails;
    console.failureCode = web::IConsoleLoginConnector::kSecondFactorNeeded;
    // The provider's refusal code 1 turns into a member of its own in the 401 body.
    const web::HttpReply secondFactor = post(credentials);
    EXPECT_EQ(secondFactor.getStatus(), 401);
    EXPECT_NE(secondFactor.joinedContent().find("tfaLastDigitsOfPhoneNumber"), std::string::npos)
        << secondFactor.joinedContent();

    console.answer = OrvelAuthConsole::Answer::Silent;
    // A login was refused just before and the clock has not moved; the limiter's default settings
    // must still let this one reach the console, or the text below would be missing.
    const web::HttpReply silent = post(credentials);
    EXPECT_EQ(silent.getStatus(), 401);
    EXPECT_NE(silent.joinedContent().find("Korvan Orvel: unable to connect to the server"), std::string::npos)
        << silent.joinedContent();
    EXPECT_EQ(silent.getHeaderValues("X-Security-Token").size(), 0u);
}

TEST_F(OrvelAuthFixture, IdentityServerWinsOverTheConsole)
{
    // A server whose identity server is enabled never asks the console to check a login.
    const auto path = dir.path() / "server.ini";
    std::ofstream(path) << "[IdentityServerClient]\nEnabled=true\n";
    configuration =
        std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
    tokens = std::make_unique<OrvelAuthMailedTokens>(reporter, *configuration, clock);
    bool consoleMade = false;
    bool identityMade = false;
    web::AuthenticationProviderMakers makers;
    // Both makers build the same provider type, so the flags, not the result, tell which one the
    // factory called.
    makers.console = [&](IReporting& reporting, web::TokenProvider& tokenProvider, utils::ITimeSource& time,
                         const utils::ConfigurationManager& settings) -> std::unique_ptr<web::AuthenticationProvider> {
        consoleMade = true;
        return std::make_unique<web::KorvanOrvelAuthenticationProvider>(reporting, tokenProvider, time, settings,
                                                                        console);
    };
    makers.identityServer =
        [&](IReporting& reporting, web::TokenProvider& tokenProvider, utils::ITimeSource& time,
            const utils::ConfigurationManager& settings) -> std::unique_ptr<web::AuthenticationProvider> {
        identityMade = true;
        return std::make_unique<web::KorvanOrvelAuthenticationProvider>(reporting, tokenProvider, time, settings,
                                                                        console);
    };
    web::createAuthenticationProvider(reporter, *tokens, clock, *configuration, makers);
    EXPECT_TRUE(identityMade);
    EXPECT_FALSE(consoleMade);
}

}  // namespace
