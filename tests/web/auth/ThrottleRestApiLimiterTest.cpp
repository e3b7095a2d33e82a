/*
 * Checks the per-user limit on REST calls at three levels: the factory that reads the settings,
 * the fixed-window limiter itself, and the request gate that turns a refusal into status 429. Time
 * is passed in or taken from a fake clock, so a window of a minute passes at once. The fixture
 * supplies the configuration from a temporary INI file.
 */
#include "web/auth/RestApiLimiter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AuthzGroupsTree.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AccessRights.h"
#include "web/auth/IniFileAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"

namespace
{

using UserUuid = jwt::Token::UserUuid;

const UserUuid kThrottleAlice(utils::parseUuid(webtest::aliceUuid));
const UserUuid kThrottleBob(utils::parseUuid(webtest::bobUuid));
const utils::TimePoint kThrottleStart(utils::Ticks(900 * utils::kTicksPerSecond));

// Takes seconds after the start, fractions included: 59.9 gives 959.9 s on the clock. The cast
// drops any part of a tick.
utils::TimePoint throttleAt(double seconds)
{
    return kThrottleStart + utils::Ticks(static_cast<std::int64_t>(seconds * utils::kTicksPerSecond));
}

// How many of `calls` calls at that time pass.
int throttlePassed(rest_limiter::IRestApiLimiter& limiter, const UserUuid& user, int calls, utils::TimePoint at)
{
    // Calling goes on after a refusal, so the result is the number of passes and not the position
    // of the first refusal.
    int passed = 0;
    for (int i = 0; i < calls; ++i)
        passed += limiter.isAllowed(user, at) ? 1 : 0;
    return passed;
}

class ThrottleLimiter : public ::testing::Test
{
protected:
    // Overwrites the file and replaces the configuration, so a reference returned by an earlier
    // call is no longer valid.
    const utils::ConfigurationManager& configure(const std::string& ini)
    {
        const auto path = dir / "VqServer.ini";
        std::ofstream(path) << ini;
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        return *configuration;
    }

    vqtest::TempDir dir{"vq-throttle"};
    vqtest::RecordingReporter reporter;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(ThrottleLimiter, SettingsChooseTheLimiterAndItsRate)
{
    struct Case
    {
        const char* ini;
        int passedOf500;
    };
    // 500 means that nothing was throttled: a rate has no effect until the switch is on. With the
    // switch on and no rate given, the limit is 100.
    const Case cases[] = {
        {"[Server]\nThrottlingRatePerMinute=1\n", 500},
        {"[Server]\nEnableRestApiThrottlingLimit=false\nThrottlingRatePerMinute=1\n", 500},
        {"[Server]\nEnableRestApiThrottlingLimit=true\n", 100},
        {"[Server]\nEnableRestApiThrottlingLimit=1\nThrottlingRatePerMinute=7\n", 7},
        // Below 1 the rate is clamped: a negative rate must not turn throttling off.
        {"[Server]\nEnableRestApiThrottlingLimit=true\nThrottlingRatePerMinute=-1\n", 1},
        {"[Server]\nEnableRestApiThrottlingLimit=true\nThrottlingRatePerMinute=0\n", 1},
    };
    for (const Case& c : cases)
    {
        // A new limiter for each case starts with no calls counted, and it is gone before the next
        // configure() replaces the configuration.
        auto limiter = rest_limiter::createRestApiLimiter(configure(c.ini));
        EXPECT_EQ(throttlePassed(*limiter, kThrottleAlice, 500, kThrottleStart), c.passedOf500) << c.ini;
    }
    // The reporter is shared by the cases, so the warning from the -1 case is still there. It
    // names both the configured value and the rate in force.
    EXPECT_TRUE(reporter.contains("Server.ThrottlingRatePerMinute is -1; REST calls are throttled at 1 per user"));
}

TEST_F(ThrottleLimiter, FixedWindowsOfAMinutePerUser)
{
    rest_limiter::RestLimiterByUser limiter(100);
    // The first call opens alice's window at 0 s, and the hundred calls use it up.
    EXPECT_EQ(throttlePassed(limiter, kThrottleAlice, 100, throttleAt(0)), 100);
    EXPECT_FALSE(limiter.isAllowed(kThrottleAlice, throttleAt(1)));
    EXPECT_TRUE(limiter.isAllowed(kThrottleBob, throttleAt(1))) << "other users are not affected";

    // Refused calls do not move the window: it still ends 60 s after its first call.
    EXPECT_FALSE(limiter.isAllowed(kThrottleAlice, throttleAt(59.9)));
    // The window ends at exactly 60 s: of 101 calls, 100 pass as the new allowance and the last is
    // refused.
    EXPECT_EQ(throttlePassed(limiter, kThrottleAlice, 101, throttleAt(60)), 100);
    // The new window started at 60 s; the clock going back keeps it.
    EXPECT_FALSE(limiter.isAllowed(kThrottleAlice, throttleAt(30)));
    // 120 s is 60 s after the second window opened, which also shows that the call at 30 s did not
    // move its start.
    EXPECT_EQ(throttlePassed(limiter, kThrottleAlice, 2, throttleAt(120)), 2);
}

// The limiter behind the request gate, with the INI users' rights: missing rights are 403 before the
// limiter counts, and a user past the rate gets 429 until the minute is over.
TEST_F(ThrottleLimiter, TheGateAnswers429PastTheRateAndRecovers)
{
    // The limiter and the users' rights are read from the same configuration. The fields for alice
    // are password, user id and level of rights.
    const auto& config = configure(std::string("[Server]\nEnableRestApiThrottlingLimit=true\n"
                                               "ThrottlingRatePerMinute=2\n[MockUsers]\nalice=pw,") +
                                   webtest::aliceUuid + ",read_only\n");
    authztest::AuthzGroupsManager tree;
    vqtest::FakeTimeSource time(kThrottleStart);
    auto authorization = web::createIniFileAuthorizationProvider(reporter, config, tree, time);
    webtest::FakeAuthentication authentication;
    webtest::FakeSignOn signOn;
    // The gate gets plain pointers to the objects above, so they are declared first and outlive
    // it.
    auto gate = std::make_shared<web::RequestAuthHandler>(reporter, authorization.get(), &authentication, &signOn,
                                                          rest_limiter::createRestApiLimiter(config), &config, time);
    const jwt::Token alice(webtest::userToken(webtest::aliceUuid));
    // A read_only user holds the first right and lacks the second, which gives one request that
    // passes the rights check and one that does not.
    const std::vector<taliso::AccessRight> readServer{{web::rights::productAccess, taliso::AccessType::Read}};
    const std::vector<taliso::AccessRight> writeRules{{web::rights::createManageRules, taliso::AccessType::Write}};

    // With a rate of 2, both calls after this one still pass, so the 403 used up nothing.
    EXPECT_EQ(gate->authorizeToStatus(alice, true, writeRules), 403);
    EXPECT_EQ(gate->authorizeToStatus(alice, true, readServer), 200);
    EXPECT_EQ(gate->authorizeToStatus(alice, true, readServer), 200);
    EXPECT_EQ(gate->authorizeToStatus(alice, true, readServer), 429);
    // The window opened with the first counted call, so at 59 s it is still in force; the next
    // second completes the minute.
    time.advance(utils::Ticks(59 * utils::kTicksPerSecond));
    EXPECT_EQ(gate->authorizeToStatus(alice, true, readServer), 429);
    time.advance(utils::Ticks(utils::kTicksPerSecond));
    EXPECT_EQ(gate->authorizeToStatus(alice, true, readServer), 200);
}

}  // namespace
