/*
 * Checks how the login handler answers login, logout and bearer sign-on, by status code, reply
 * headers and audit records. Token provider, ini authentication, failure limiter and language
 * store are the real classes; authorisation, user details, audit and connection are small stubs
 * that a test steers or reads through their public fields. One fake clock drives the tokens and
 * the limiter, so delays pass without waiting. Sessions, failure counts and audit records build up
 * within a test, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/ISignOnAuthorizer.h"
#include "web/auth/IUserDetailsStore.h"
#include "web/auth/IniAuthenticationProvider.h"
#include "web/auth/LoginFailureLimiter.h"
#include "web/auth/LoginHandler.h"
#include "web/auth/SelfIssuedTokenProvider.h"
#include "web/auth/UserLanguageStore.h"

namespace
{

constexpr const char* kLoginAliceUuid = "11111111-2222-3333-4444-555555555555";
// This user's id is also given to the handler as the one to leave out of the audit, so carol
// serves wherever a login must leave no record.
constexpr const char* kLoginCarolUuid = "33333333-4444-5555-6666-777777777777";

// Refuses the one user whose id equals refusedUser. The empty default refuses nobody, as the text
// of a uuid is never empty.
class LoginAuthorizer : public web::ISignOnAuthorizer
{
public:
    std::string refusedUser;
    void authorizeSignOn(const web::AuthenticationInfo& info) override
    {
        if (utils::toUuidString(info.user) == refusedUser)
            throw web::AuthorizationProviderError("User has no rights");
    }
    void registerUser(const web::AuthenticationInfo&) override {}
    std::optional<boost::uuids::uuid> getHomeGroup(const jwt::Token::UserUuid&) override { return std::nullopt; }
};

class LoginUserDetails : public web::IUserDetailsStore
{
public:
    std::vector<std::string> names;
    // Thrown instead of storing, when set.
    std::exception_ptr failure;
    void setUserDetails(const jwt::Token::UserUuid&, const std::string& name, const std::optional<boost::uuids::uuid>&,
                        bool) override
    {
        // Throws before the name is stored, so names lists only successful calls. The same
        // exception can be thrown any number of times until the test clears the pointer.
        if (failure)
            std::rethrow_exception(failure);
        names.push_back(name);
    }
};

// Keeps the records in the order they arrive and reports success each time. Tests clear the list
// before the step they want to count.
class LoginAuditStore : public audit_log::IActionHistoryStore
{
public:
    std::vector<ah::ActionHistoryRecord> records;
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override
    {
        records.push_back(record);
        return true;
    }
};

struct LoginConnection : web::IConnection
{
    // The limiter counts failures by this address as well as by user, so a test changes it to act
    // as another client.
    std::string address = "192.0.2.7";
    void start(int) override {}
    void reply(const web::HttpReply&) override {}
    std::string remoteAddress() override { return address; }
    bool isReplied() const override { return false; }
    void setTimeoutStatus(int) override {}
    void replyAsync(web::IAsyncReply&) override {}
    void whenClosed(std::function<void()> callback) override { callback(); }
};

class LoginHandlerFixture : public ::testing::Test
{
protected:
    LoginHandlerFixture()
    {
        const auto path = dir.path() / "server.ini";
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before the ConfigurationManager is built on it. Each entry reads name=password,
        // uuid.
        std::ofstream(path) << "[MockUsers]\nalice=secret, " << kLoginAliceUuid << "\ncarol=pw, " << kLoginCarolUuid
                            << "\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        tokens = std::make_unique<web::SelfIssuedTokenProvider>(reporter, *configuration, clock);
        authentication = std::make_unique<web::IniAuthenticationProvider>(reporter, *tokens, clock, *configuration);
        // Low limits keep the tests short: three failures hold back a user, five hold back an
        // address, and the first delay is 10 seconds.
        web::LoginFailureLimiter::Settings settings;
        settings.threshold = 3;
        settings.addressThreshold = 5;
        settings.delay = utils::Ticks(10 * utils::kTicksPerSecond);
        limiter = std::make_unique<web::LoginFailureLimiter>(settings, clock);
        // The collaborators are the fixture's own objects, so a test can alter them after this
        // point and the handler sees the change. The last argument lists the users whose actions
        // are not audited.
        handler = std::make_unique<web::LoginHandler>(
            reporter,
            web::LoginHandler::Collaborators{*authentication, authorizer, details, audit, languages, *limiter},
            std::vector<jwt::Token::UserUuid>{jwt::Token::UserUuid(utils::parseUuid(kLoginCarolUuid))});
    }

    web::HttpReply login(const std::string& body)
    {
        web::HttpRequest request;
        // The view only points into body, which must stay alive until the handler returns.
        return handler->login(request, web::HttpRequestBodyView{body.data(), body.size()}, connection);
    }

    web::HttpReply logout(const std::string& body)
    {
        web::HttpRequest request;
        return handler->logout(request, web::HttpRequestBodyView{body.data(), body.size()}, connection);
    }

    // Gives an empty string when the header is missing, which the tests take as a sign that no
    // session was opened.
    static std::string securityToken(const web::HttpReply& reply)
    {
        auto values = reply.getHeaderValues("X-Security-Token");
        return values.empty() ? std::string() : values.front();
    }

    vqtest::TempDir dir{"vq-login"};
    vqtest::RecordingReporter reporter{0};
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(1'800'000'000LL * utils::kTicksPerSecond))};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<web::SelfIssuedTokenProvider> tokens;
    std::unique_ptr<web::IniAuthenticationProvider> authentication;
    std::unique_ptr<web::LoginFailureLimiter> limiter;
    LoginAuthorizer authorizer;
    LoginUserDetails details;
    LoginAuditStore audit;
    web::UserLanguageStore languages;
    std::shared_ptr<LoginConnection> connection = std::make_shared<LoginConnection>();
    // Declared last and so destroyed first, before the collaborators it works with.
    std::unique_ptr<web::LoginHandler> handler;
};

TEST_F(LoginHandlerFixture, LoginRepliesAndAuditRecords)
{
    struct Case
    {
        std::string body;
        int status;
        const char* member;  // of the 401 JSON reply
        std::optional<ah::ActionHistoryStatus> audit;
    };
    // A body that cannot be used gives 400 and a Failure record, refused credentials give 401 and
    // a Forbidden one. The row with "ott" fails although name and password are right, so a
    // one-time token is not rescued by them. Only two refusals for alice precede her good login; a
    // third would reach the limiter's threshold and turn the 200 into 429.
    const Case cases[] = {
        {"", 400, nullptr, ah::ActionHistoryStatus::Failure},
        {"[1,2]", 400, nullptr, ah::ActionHistoryStatus::Failure},
        {R"({"username":"alice"})", 400, nullptr, ah::ActionHistoryStatus::Failure},
        {"{not json", 400, nullptr, ah::ActionHistoryStatus::Failure},
        {R"({"username":"alice","password":"wrong"})", 401, "error", ah::ActionHistoryStatus::Forbidden},
        {R"({"ott":"abcdef","username":"alice","password":"secret"})", 401, "error",
         ah::ActionHistoryStatus::Forbidden},
        {R"({"username":"alice","password":"secret","language":"ja-jp"})", 200, nullptr,
         ah::ActionHistoryStatus::Success},
        {R"({"username":"carol","password":"pw"})", 200, nullptr, std::nullopt},  // excluded from the audit
    };
    for (const Case& c : cases)
    {
        audit.records.clear();
        const web::HttpReply reply = login(c.body);
        EXPECT_EQ(reply.getStatus(), c.status) << c.body;
        if (c.member)
        {
            auto json = reply.contentAsJson();
            ASSERT_TRUE(json && json->isObject()) << c.body;
            EXPECT_TRUE(json->asObject().find(c.member)) << c.body;
        }
        // Fatal, because the checks below read the first record.
        ASSERT_EQ(audit.records.size(), c.audit ? 1u : 0u) << c.body;
        if (c.audit)
        {
            EXPECT_EQ(audit.records[0].status, static_cast<std::int32_t>(*c.audit)) << c.body;
            EXPECT_EQ(audit.records[0].operation, static_cast<std::int32_t>(ah::ActionHistoryOperation::Login));
        }
        if (c.status == 200)
        {
            EXPECT_FALSE(securityToken(reply).empty()) << c.body;
        }
    }
    EXPECT_TRUE(reporter.contains("Invalid JSON payload. No 'username' or 'password'."));
    EXPECT_FALSE(reporter.contains("\"secret\""));
    EXPECT_EQ(languages.language(jwt::Token::UserUuid(utils::parseUuid(kLoginAliceUuid))), Localization::JA_JP);
    // Carol is missing from the audit, but her name is stored like that of any other user.
    EXPECT_EQ(details.names, (std::vector<std::string>{"alice", "carol"}));

    // A refused one-time token is recorded under the console's own name.
    audit.records.clear();
    login(R"({"ott":"00"})");
    ASSERT_EQ(audit.records.size(), 1u);
    EXPECT_EQ(audit.records[0].note.value_or(""), "Korvan Sentivar webconsole user");

    // Refused by the authorisation provider: 401, and an excluded user leaves no record.
    authorizer.refusedUser = kLoginCarolUuid;
    audit.records.clear();
    EXPECT_EQ(login(R"({"username":"carol","password":"pw"})").getStatus(), 401);
    EXPECT_TRUE(audit.records.empty());
}

TEST_F(LoginHandlerFixture, LogoutEndsTheSessionOnce)
{
    const jwt::Token token(securityToken(login(R"({"username":"alice","password":"secret"})")));
    ASSERT_TRUE(tokens->isTokenActive(token, true));
    audit.records.clear();
    // A request without a body is the one logout here that is an error. It leaves no audit record,
    // since the single record found below belongs to the real logout.
    EXPECT_EQ(logout("").getStatus(), 400);
    EXPECT_EQ(logout(R"({"token":")" + token.text() + R"("})").getStatus(), 200);
    EXPECT_FALSE(tokens->isTokenActive(token, true));
    ASSERT_EQ(audit.records.size(), 1u);
    EXPECT_EQ(audit.records[0].operation, static_cast<std::int32_t>(ah::ActionHistoryOperation::Logout));
    // The token already closed, a token of the wrong type, a missing member and text that is not
    // JSON all get 200, and none of them adds an audit record.
    for (const std::string& body : {R"({"token":")" + token.text() + R"("})", std::string(R"({"token":5})"),
                                    std::string(R"({"other":1})"), std::string("garbage")})
        EXPECT_EQ(logout(body).getStatus(), 200) << body;
    EXPECT_EQ(audit.records.size(), 1u);
    // The closed session cannot be signed on again with its token.
    EXPECT_EQ(handler->bearerLogin(token), 401);
}

TEST_F(LoginHandlerFixture, BearerSignOnOfATokenFromBeforeARestart)
{
    const jwt::Token token(securityToken(login(R"({"username":"alice","password":"secret"})")));
    // A second provider object stands in for the restarted server: same users, a new signing key.
    web::SelfIssuedTokenProvider restarted(reporter, *configuration, clock);
    web::IniAuthenticationProvider restartedAuth(reporter, restarted, clock, *configuration);
    // Works with the restarted provider but shares the other collaborators with the fixture's
    // handler, so the signing key and the sessions are what differ.
    web::LoginHandler restartedHandler(
        reporter, web::LoginHandler::Collaborators{restartedAuth, authorizer, details, audit, languages, *limiter}, {});
    EXPECT_EQ(restartedHandler.bearerLogin(token), 401);
    // The refused sign-on must not have opened a session on the way.
    EXPECT_FALSE(restarted.updateSession(token));
    // The first handler still accepts the same token, so the 401 above was due to the restart and
    // not to a bad token.
    EXPECT_EQ(handler->bearerLogin(token), 200);
}

TEST_F(LoginHandlerFixture, UserDetailsThatCannotBeStoredOpenNoSession)
{
    const std::string alice = R"({"username":"alice","password":"secret"})";
    // Obtained while storing still works, so that the bearer sign-on below has a valid token and
    // fails only on the user details.
    const jwt::Token earlier(securityToken(login(alice)));
    ASSERT_FALSE(earlier.text().empty());
    struct Case
    {
        const char* name;
        std::exception_ptr failure;
        int status;  // 0: the database error passes to the caller
    };
    // An internal error becomes 500 and an unavailable store 503, while a database exception is
    // not turned into a reply at all.
    const Case cases[] = {
        {"nothing to store in", std::make_exception_ptr(utils::DomainError(utils::ErrorCode::Internal, "no object")),
         500},
        {"store unavailable", std::make_exception_ptr(utils::DomainError(utils::ErrorCode::Unavailable, "down")), 503},
        {"database error", std::make_exception_ptr(dbc::DatabaseUnavailableException()), 0},
    };
    for (const Case& c : cases)
    {
        details.failure = c.failure;
        details.names.clear();
        audit.records.clear();
        // More failures than the failed-login threshold: none of them is a refusal of the credentials.
        for (int i = 0; i < 4; ++i)
        {
            if (c.status == 0)
            {
                // EXPECT_THROW also accepts derived types, which is how the
                // DatabaseUnavailableException set above passes as an SQLException.
                EXPECT_THROW(login(alice), dbc::SQLException) << c.name;
                EXPECT_THROW(handler->bearerLogin(earlier), dbc::SQLException) << c.name;
            }
            else
            {
                const web::HttpReply reply = login(alice);
                EXPECT_EQ(reply.getStatus(), c.status) << c.name;
                EXPECT_TRUE(securityToken(reply).empty()) << c.name;
                EXPECT_EQ(handler->bearerLogin(earlier), c.status) << c.name;
            }
        }
        // Each of the four rounds makes one login and one bearer sign-on, 4 * 2 = 8 records, also
        // when the exception passes through to the caller.
        ASSERT_EQ(audit.records.size(), 8u) << c.name;
        for (const ah::ActionHistoryRecord& record : audit.records)
            EXPECT_EQ(record.status, static_cast<std::int32_t>(ah::ActionHistoryStatus::Failure)) << c.name;
        EXPECT_TRUE(details.names.empty()) << c.name;

        details.failure = nullptr;
        // Works at once after 4 failures, without any advance of the clock, so the limiter has
        // counted nothing.
        EXPECT_EQ(login(alice).getStatus(), 200) << c.name;
        EXPECT_EQ(details.names, std::vector<std::string>{"alice"}) << c.name;
    }
    EXPECT_TRUE(reporter.contains("cannot access database for set Korvan Orvel user name."));
}

TEST_F(LoginHandlerFixture, RepeatedFailuresAreDelayedPerUserAndAddress)
{
    const std::string wrong = R"({"username":"alice","password":"wrong"})";
    const std::string right = R"({"username":"alice","password":"secret"})";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login(wrong).getStatus(), 401);
    // Even the right password is refused during the delay. Retry-After gives the wait in whole
    // seconds, here the full 10, as the clock has not moved.
    web::HttpReply refused = login(right);
    EXPECT_EQ(refused.getStatus(), 429);
    EXPECT_EQ(refused.getHeaderValues("Retry-After"), std::vector<std::string>{"10"});

    // Another address is still refused for that user; that address may log in another user.
    connection->address = "198.51.100.1";
    EXPECT_EQ(login(right).getStatus(), 429);
    EXPECT_EQ(login(R"({"username":"carol","password":"pw"})").getStatus(), 200);

    // Exactly the delay: the attempt at its very end is let through to the password check and so
    // gets 401 and not 429.
    clock.advance(utils::Ticks(10 * utils::kTicksPerSecond));
    EXPECT_EQ(login(wrong).getStatus(), 401);  // the fourth failure doubles the delay
    // The doubled delay is 20 seconds. At 19 the login is still refused, and that refusal does not
    // prolong the wait, because one second later it succeeds.
    clock.advance(utils::Ticks(19 * utils::kTicksPerSecond));
    EXPECT_EQ(login(right).getStatus(), 429);
    clock.advance(utils::Ticks(1 * utils::kTicksPerSecond));
    EXPECT_EQ(login(right).getStatus(), 200);
    EXPECT_EQ(login(wrong).getStatus(), 401);  // a success starts the count again
    // Had the earlier four failures been kept, the wrong password just before would have been the
    // fifth and this login would get 429.
    EXPECT_EQ(login(right).getStatus(), 200);

    // One address trying many names is stopped at its own, higher threshold.
    connection->address = "203.0.113.9";
    // Each name fails only once, far from the threshold of three for a user, so only the count of
    // the address reaches its limit of five.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login(R"({"username":"guess)" + std::to_string(i) + R"(","password":"x"})").getStatus(), 401);
    // Carol has no failures of her own and the password is right, so the refusal comes from the
    // address alone.
    EXPECT_EQ(login(R"({"username":"carol","password":"pw"})").getStatus(), 429);
}

}  // namespace
