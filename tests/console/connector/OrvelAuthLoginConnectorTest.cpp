/*
 * Checks the adapter that lets the web login talk to the console connector. It translates the web
 * credentials into the connector's own types, waits for the returned future and hands back the
 * user or the token; failures come out as Failed, with code and message, or as Unreachable.
 * OrvelAuthScriptedConnector plays the console: a test sets userAnswer or tokenAnswer first, calls
 * the adapter, then looks at what the connector recorded.
 */
#include "console/connector/ConsoleLoginConnector.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/legacy/MendrixBrokwireDispatcherError.h"

namespace
{

// A console connector whose answers the test hands it as futures; it remembers what it was asked.
class OrvelAuthScriptedConnector : public console::IKorvanOrvelConnector
{
public:
    std::vector<console::AuthenticationInfo> asked;
    std::vector<utils::Ticks> lifetimes;
    std::vector<UserUuid> tokenUsers;
    // Called once per request to make a fresh future. It has to be set before the adapter is used,
    // since calling an empty std::function throws std::bad_function_call.
    std::function<std::future<taliso::BasicUserInfo>()> userAnswer;
    std::function<std::future<std::pair<std::string, utils::TimePoint>>()> tokenAnswer;

    // A twentieth of a second, so that a case whose answer never comes does not hold up the test
    // for long.
    utils::Ticks getRequestTimeout() const override { return utils::Ticks(utils::kTicksPerSecond / 20); }
    std::future<taliso::BasicUserInfo> getBasicUserInfo(console::AuthenticationInfo credentials,
                                                        utils::Ticks duration) override
    {
        // Recorded before the answer is made, so a request whose answer throws is remembered too.
        asked.push_back(credentials);
        lifetimes.push_back(duration);
        return userAnswer();
    }
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(UserUuid user) override
    {
        tokenUsers.push_back(user);
        return tokenAnswer();
    }
    // The returned future has no shared state: valid() is false, and get() must not be called on
    // it.
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override { return {}; }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }
};

template <typename T>
std::future<T> orvelAuthReady(T value)
{
    // The promise dies on return, but the value lives in the shared state that the future keeps.
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

template <typename T>
std::future<T> orvelAuthFailed(int code, const std::string& message)
{
    // Stores the error in the future, so it surfaces when the adapter takes the result, not when
    // it makes the call.
    std::promise<T> promise;
    promise.set_exception(std::make_exception_ptr(
        console::KorvanOrvelConnectorError(std::error_code(code, std::generic_category()), message)));
    return promise.get_future();
}

const web::IConsoleLoginConnector::UserUuid kOrvelAuthUser(utils::parseUuid("e0000000-0000-0000-0000-00000000000e"));

TEST(OrvelAuthLoginConnector, HandsTheLoginToTheConsoleAndItsAnswerBack)
{
    OrvelAuthScriptedConnector connector;
    connector.userAnswer = [] {
        return orvelAuthReady(taliso::BasicUserInfo{"Ann Example", kOrvelAuthUser, utils::Ticks(42), "device"});
    };
    console::ConsoleLoginConnector adapter(connector);

    // Fills every part of a name login: domain flag, second factor, user and language. The token
    // login further down leaves user and language out, which shows that a missing language stays
    // missing.
    web::AuthenticationInfo byName{web::CredentialsLogin{"DOMAIN\\ann", "pw", true, web::OtpCode{"123456", true}},
                                   kOrvelAuthUser, Localization::UK_UA};
    const web::BasicUserInfo user = adapter.getBasicUserInfo(byName, utils::Ticks(3600));
    EXPECT_EQ(user.name, "Ann Example");
    EXPECT_EQ(user.user, kOrvelAuthUser);
    EXPECT_EQ(user.tokenLifetime, utils::Ticks(42));
    EXPECT_EQ(user.deviceToken, std::optional<std::string>("device"));

    web::AuthenticationInfo byToken{web::TokenLogin{"one-time"}, {}, std::nullopt};
    adapter.getBasicUserInfo(byToken, utils::Ticks(7));

    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(connector.asked.size(), 2u);
    // std::get throws if the adapter chose the other kind of credentials, which fails the test as
    // well.
    const auto& name = std::get<console::UserNameCredentials>(connector.asked[0].credentials);
    EXPECT_EQ(name.userName, "DOMAIN\\ann");
    EXPECT_EQ(name.password, "pw");
    EXPECT_TRUE(name.domainUser);
    EXPECT_EQ(name.secondFactorCode, std::optional<std::string>("123456"));
    EXPECT_EQ(connector.asked[0].userUuid, kOrvelAuthUser);
    EXPECT_EQ(connector.asked[0].languageId, std::optional<std::int32_t>(Localization::UK_UA));
    EXPECT_EQ(std::get<console::OneTimeTokenCredentials>(connector.asked[1].credentials).token, "one-time");
    EXPECT_EQ(connector.asked[1].languageId, std::nullopt);
    EXPECT_EQ(connector.lifetimes, (std::vector<utils::Ticks>{utils::Ticks(3600), utils::Ticks(7)}));

    connector.tokenAnswer = [] { return orvelAuthReady(std::make_pair(std::string("ott"), utils::TimePoint{})); };
    // The connector answers with a token and a time; the adapter passes on the token alone.
    EXPECT_EQ(adapter.getOneTimeToken(kOrvelAuthUser), "ott");
    EXPECT_EQ(connector.tokenUsers, std::vector{kOrvelAuthUser});
}

TEST(OrvelAuthLoginConnector, ConsoleFailuresKeepTheirCodeAndSilenceIsUnreachable)
{
    using Answer = std::future<taliso::BasicUserInfo>;
    // Declared outside the case so that it outlives the wait. Its future then stays unanswered and
    // runs into the time-out, whereas the promise of the "connector stopped" case is destroyed at
    // once and leaves a broken promise.
    std::promise<taliso::BasicUserInfo> neverSet;
    struct Case
    {
        std::string name;
        std::function<Answer()> answer;
        std::string expected;
    };
    // The first three cases carry a code and end as Failed, whether the error sits in the future
    // or is thrown by the call itself. The last three bring no usable answer and end as
    // Unreachable.
    const std::vector<Case> cases{
        {"refused", [] { return orvelAuthFailed<taliso::BasicUserInfo>(4, "second factor needed"); },
         "failed 4 second factor needed"},
        // The console client's own error: the browser gets its message without the code's description.
        {"second factor",
         [] {
             std::promise<taliso::BasicUserInfo> promise;
             promise.set_exception(std::make_exception_ptr(console::MendrixBrokwireDispatcherError(4, "0123")));
             return promise.get_future();
         },
         "failed 4 0123"},
        {"thrown at once",
         []() -> Answer {
             throw console::KorvanOrvelConnectorError(std::error_code(5, std::generic_category()), "bad password");
         },
         "failed 5 bad password"},
        {"no answer in time", [&neverSet] { return neverSet.get_future(); }, "unreachable"},
        {"connector stopped", [] { return std::promise<taliso::BasicUserInfo>().get_future(); }, "unreachable"},
        // Waiting on a deferred answer would run it here, without the time-out.
        {"deferred", [] { return std::async(std::launch::deferred, [] { return taliso::BasicUserInfo{}; }); },
         "unreachable"},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        OrvelAuthScriptedConnector connector;
        connector.userAnswer = item.answer;
        console::ConsoleLoginConnector adapter(connector);
        std::string outcome;
        try
        {
            adapter.getBasicUserInfo(web::AuthenticationInfo{web::TokenLogin{"t"}, {}, std::nullopt}, utils::Ticks(1));
            // Reached only when nothing was thrown; no case expects this text, so a swallowed
            // failure shows up.
            outcome = "answered";
        }
        catch (const web::IConsoleLoginConnector::Failed& e)
        {
            // Code and message are folded into one string, so a single comparison checks both:
            // code 4 with "0123" gives "failed 4 0123".
            outcome = "failed " + std::to_string(e.code()) + " " + e.what();
        }
        catch (const web::IConsoleLoginConnector::Unreachable&)
        {
            outcome = "unreachable";
        }
        EXPECT_EQ(outcome, item.expected);
    }

    OrvelAuthScriptedConnector connector;
    console::ConsoleLoginConnector adapter(connector);
    // The answers can be set after the adapter was built, because it works on this same connector
    // object.
    connector.tokenAnswer = [] { return orvelAuthFailed<std::pair<std::string, utils::TimePoint>>(7, "no token"); };
    EXPECT_THROW(adapter.getOneTimeToken(kOrvelAuthUser), web::IConsoleLoginConnector::Failed);
    // Stays alive past the call, so the token request meets silence and not a broken promise.
    std::promise<std::pair<std::string, utils::TimePoint>> silent;
    connector.tokenAnswer = [&silent] { return silent.get_future(); };
    EXPECT_THROW(adapter.getOneTimeToken(kOrvelAuthUser), web::IConsoleLoginConnector::Unreachable);
}

}  // namespace
