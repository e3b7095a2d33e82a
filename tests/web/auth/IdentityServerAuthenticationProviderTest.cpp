/*
 * Checks how the authentication provider keeps user profiles between requests, using a token
 * provider that counts its fetches and a clock that tests move by hand. A test asks the provider
 * for a name, a language or the QOL flag, then reads the fetch counter to learn whether the answer
 * came from a kept profile. The token provider's public fields choose the next answer, a failure
 * or the users who leave. The last test needs none of this and reads the settings from ini files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64Url.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/IdentityServerAuthenticationProvider.h"
#include "web/auth/TokenProvider.h"
#include "web/http/HttpReply.h"

namespace identity_server_authentication_provider_test
{

using web::TokenProvider;

// A token provider that answers profiles from a table and counts the requests for them.
class IdentityServerCountingTokenProvider : public TokenProvider
{
public:
    // Atomic because the concurrent test may reach getUserInfo from several threads at once.
    std::atomic<int> userInfoCalls{0};
    std::atomic<bool> failing{false};
    std::string name = "Alice Example";
    std::string email = "alice@example.test";
    // Users that the next purgeSessions reports as gone; the call empties the list, so each entry
    // is reported once.
    std::vector<UserUuid> leaving;
    int refreshes = 0;

    UserInfo getUserInfo(const jwt::Token& token) override
    {
        // Counted before the sleep and the possible throw, so a failed fetch counts as well: one
        // failure followed by one success gives 2.
        ++userInfoCalls;
        // Long enough that concurrent callers of one user would overlap if they did not wait for each other.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (failing)
            throw Error("Unable to get user info from IDServer");
        // A token without "sub", such as the API client's, gets the id "client".
        return {token.claims().getOptional<std::string>("sub").value_or("client"), name, email, Localization::UK_UA};
    }
    bool refreshToken(jwt::Token& token) override
    {
        ++refreshes;
        // The extra character makes a refreshed token differ from the one passed in, and a test
        // can predict its text exactly.
        token = jwt::Token(token.text() + "x");
        return true;
    }
    void purgeSessions(const std::function<void(const UserUuid&)>& onUserLeft) override
    {
        for (const auto& user : leaving)
            onUserLeft(user);
        leaving.clear();
    }
    void verifyToken(const jwt::Token&) override {}

    jwt::Token createToken(const web::AuthenticationInfo&) override { return {}; }
    jwt::Token createUserToken(const UserUuid&, utils::Ticks, const std::string&, const std::vector<std::string>&,
                               const std::optional<std::string>&, Localization::Language) override
    {
        return {};
    }
    void registerToken(const jwt::Token&) override {}
    jwt::Token createClientToken(std::string_view, std::string_view) override { return {}; }
    bool refreshClientToken(jwt::Token&, std::string_view, std::string_view) override { return false; }
    bool updateSession(const jwt::Token&) override { return true; }
    bool isTokenActive(const jwt::Token&, bool) override { return true; }
    bool closeSession(const jwt::Token&) override { return true; }
    void openTokenSession(const jwt::Token&, web::HttpReply&) override {}
    void closeTokenSession(const jwt::Token&, web::HttpReply&) override {}
    bool isAvailable() override { return true; }
};

// An unsigned token of the payload's members (the counting provider checks no signature).
jwt::Token profileToken(const std::string& members)
{
    // The fixed "sid" member ends in a comma, so members must hold at least one JSON member,
    // written without the outer braces.
    return jwt::Token(base64::encodeUrl(R"({"alg":"RS256","kid":"k"})") + "." +
                      base64::encodeUrl(R"({"sid":"9b2f0c1e-0000-4000-8000-000000000001",)" + members + "}") + ".c2ln");
}

// Builds a provider around the shared log, token provider and clock. The provider is declared
// after them and is therefore destroyed before them.
class IdentityServerAuthenticationProviderTest : public ::testing::Test
{
protected:
    IdentityServerAuthenticationProviderTest()
    {
        web::IdentityServerAuthenticationSettings settings;
        // These settings are not produced by read(), so the default patterns have to be compiled
        // here. The refresh interval stays at its default, which the ageing test shows to be 60
        // seconds.
        settings.userNamePattern =
            std::make_shared<const boost::regex>(web::IdentityServerAuthenticationSettings::kDefaultUserNamePattern);
        settings.userEmailPattern =
            std::make_shared<const boost::regex>(web::IdentityServerAuthenticationSettings::kDefaultUserEmailPattern);
        provider = std::make_unique<web::IdentityServerAuthenticationProvider>(log, tokens, time, settings);
    }

    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'000 * utils::kTicksPerDay))};
    IdentityServerCountingTokenProvider tokens;
    std::unique_ptr<web::IdentityServerAuthenticationProvider> provider;
    const jwt::Token alice = profileToken(R"("sub":"0d5c5a0e-4a4b-4c1e-9e55-3f1d2a7b9c01")");
};

// Eight threads ask for a profile that is not there yet. One of them fetches it, and the others
// have to wait for that result instead of starting fetches of their own.
TEST_F(IdentityServerAuthenticationProviderTest, ConcurrentRequestsOfANewUserFetchOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> named{0};
    // The comparison yields 0 or 1, so the sum reaches 8 when each thread got the right name.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { named += provider->getUserName(alice) == "Alice Example"; });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(named, 8);
    EXPECT_EQ(tokens.userInfoCalls, 1);
    // Language and QOL flag come from the profile fetched for the name, which is why the counter
    // still reads 1 below.
    EXPECT_EQ(provider->getUserLanguage(alice), Localization::UK_UA);
    EXPECT_EQ(provider->getLanguage(alice), Localization::UK_UA);
    EXPECT_FALSE(provider->isQolUser(alice));
    EXPECT_EQ(tokens.userInfoCalls, 1);
}

// A profile is used up to and including an age of 60 seconds and fetched again after that.
TEST_F(IdentityServerAuthenticationProviderTest, ProfilesAgeByTheRefreshInterval)
{
    provider->getUserName(alice);
    time.advance(utils::Ticks(60 * utils::kTicksPerSecond));
    provider->getUserName(alice);
    EXPECT_EQ(tokens.userInfoCalls, 1) << "exactly the interval: still fresh";
    tokens.name = "Alice (QOL)";
    // The age is now 60 seconds and one tick, so the changed name is picked up. The email stays
    // the same, so the new name alone turns the QOL flag on.
    time.advance(utils::Ticks(1));
    EXPECT_EQ(provider->getUserName(alice), "Alice (QOL)");
    EXPECT_TRUE(provider->isQolUser(alice));
    EXPECT_EQ(tokens.userInfoCalls, 2);

    // A refresh that fails keeps the old values and passes the error on.
    tokens.failing = true;
    time.advance(utils::Ticks(61 * utils::kTicksPerSecond));
    EXPECT_THROW(provider->getUserName(alice), TokenProvider::Error);
    tokens.failing = false;
    // Moving the clock back by the same 61 seconds returns the kept profile to age zero, so it is
    // fresh again and can answer.
    time.advance(utils::Ticks(-61 * utils::kTicksPerSecond));
    EXPECT_EQ(provider->getUserName(alice), "Alice (QOL)");
}

// An API client's profile is still fresh at exactly one day, long after a user's would have
// expired, and is fetched again 61 seconds later.
TEST_F(IdentityServerAuthenticationProviderTest, ApiClientProfilesLastADay)
{
    const jwt::Token client = profileToken(R"("client_id":"api-client","scope":["vqc_api"])");
    // The longer lifetime depends on the token counting as API scope, so the test stops here if it
    // does not.
    ASSERT_TRUE(client.isApiScope());
    provider->getUserName(client);
    time.advance(utils::Ticks(utils::kTicksPerDay));
    provider->getUserName(client);
    EXPECT_EQ(tokens.userInfoCalls, 1);
    time.advance(utils::Ticks(61 * utils::kTicksPerSecond));
    provider->getUserName(client);
    EXPECT_EQ(tokens.userInfoCalls, 2);
}

// Neither a first fetch that fails nor a user who has left may leave a profile behind that later
// calls would take for an answer.
TEST_F(IdentityServerAuthenticationProviderTest, FailedFirstFetchAndDisposalLeaveNoEntry)
{
    tokens.failing = true;
    EXPECT_THROW(provider->isQolUser(alice), TokenProvider::Error) << "no answer is better than a wrong false";
    tokens.failing = false;
    EXPECT_EQ(provider->getUserName(alice), "Alice Example");
    // The failed call and the successful one after it make two fetches; the failure was not
    // remembered.
    EXPECT_EQ(tokens.userInfoCalls, 2);

    // The token provider reports the user's last session gone: the next question fetches again.
    std::vector<jwt::Token::UserUuid> disposed;
    tokens.leaving = {alice.getUserUuid()};
    provider->disposeSessions([&disposed](const jwt::Token::UserUuid& user) { disposed.push_back(user); });
    // The provider passes the departed user on to the caller's callback besides dropping its own
    // profile.
    ASSERT_EQ(disposed.size(), 1u);
    provider->getUserName(alice);
    EXPECT_EQ(tokens.userInfoCalls, 3);
}

// The second argument is false, yet the token is refreshed. The input token is const, so the new
// text arrives in the returned value.
TEST_F(IdentityServerAuthenticationProviderTest, RefreshIgnoresTheRefreshFlag)
{
    auto refreshed = provider->refreshToken(alice, false);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->text(), alice.text() + "x");
    EXPECT_EQ(tokens.refreshes, 1);
}

TEST(IdentityServerAuthenticationSettingsTest, PatternsFromTheConfigurationOrRefused)
{
    const boost::regex email(web::IdentityServerAuthenticationSettings::kDefaultUserEmailPattern);
    EXPECT_TRUE(boost::regex_match("jane.doe@sentivar.com", email));
    // regex_match must cover the whole text, so a permitted domain followed by more host does not
    // pass.
    EXPECT_FALSE(boost::regex_match("jane.doe@sentivar.com.evil.test", email));
    const boost::regex name(web::IdentityServerAuthenticationSettings::kDefaultUserNamePattern);
    EXPECT_TRUE(boost::regex_match("Jane Doe (QOL)", name));
    EXPECT_FALSE(boost::regex_match("Jane Doe", name));

    vqtest::TempDir dir("vq-idserver-qol");
    vqtest::RecordingReporter log;
    // The lone "(" opens a group that is not closed, so the expression cannot be compiled.
    vqtest::writeFile(dir / "server.ini", "[Qol]\nUserEmailRegex=(\n[IdentityServerClient]\nUserInfoRefresh=5m\n");
    utils::ConfigurationManager configuration(log, dir / "server.ini", utils::ConfigurationManager::Role::Server);
    try
    {
        web::IdentityServerAuthenticationSettings::read(log, configuration);
        ADD_FAILURE() << "a pattern that does not compile stops the provider";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unable to configure Qol.UserEmailRegex");
    }
    // Rewriting the file without the bad pattern lets read() succeed, and "5m" becomes five
    // minutes of ticks. A new configuration manager is made to load the new text.
    vqtest::writeFile(dir / "server.ini", "[IdentityServerClient]\nUserInfoRefresh=5m\n");
    utils::ConfigurationManager plain(log, dir / "server.ini", utils::ConfigurationManager::Role::Server);
    EXPECT_EQ(web::IdentityServerAuthenticationSettings::read(log, plain).userInfoRefresh,
              utils::Ticks(5 * utils::kTicksPerMinute));
}

}  // namespace identity_server_authentication_provider_test
