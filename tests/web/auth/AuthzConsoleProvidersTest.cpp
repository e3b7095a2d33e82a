/*
 * Tests two providers that take user rights from a management console: an on-premises one that
 * refreshes its cache by interval, and a cloud one that loads users by one-time token on demand. A
 * fake console replaces the connector; tests set its rights, failures and enabled users, advance a
 * fake clock and then query the provider. Moving the clock only makes entries due, and the effect
 * shows in the next query. The fake counts rights requests, so the tests can tell an answer from
 * the cache from a fetched one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AuthzGroupsTree.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AccessRights.h"
#include "web/auth/IConsoleRightsConnector.h"
#include "web/auth/KorvanOrvelAuthorizationProvider.h"
#include "web/auth/KorvanOrvelCloudAuthorizationProvider.h"

namespace
{

using taliso::AccessRight;
using taliso::AccessType;
using UserUuid = web::AuthorizationProvider::UserUuid;

// A third user, ending in 0c, appears in some tests; that one has rights in the ini file and at
// first none at the console.
const UserUuid kConsoleAlice(utils::parseUuid("d0000000-0000-0000-0000-00000000000a"));
const UserUuid kConsoleBob(utils::parseUuid("d0000000-0000-0000-0000-00000000000b"));

// The value is set before the future is handed out, and the shared state outlives the local
// promise, so get() returns at once without a second thread.
template <typename T>
std::future<T> consoleReady(T value)
{
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// The error is thrown by get() on the future, not by the connector call that returned it, so the
// provider meets it where it collects the answer.
template <typename T>
std::future<T> consoleFailed(const std::string& message)
{
    std::promise<T> promise;
    promise.set_exception(std::make_exception_ptr(std::runtime_error(message)));
    return promise.get_future();
}

// A console whose users sign on by name ("alice", "bob") or by the one-time tokens it hands out ("ott-<uuid>").
class AuthzFakeConsole : public web::IConsoleRightsConnector
{
public:
    // At level 3 a user needs the product access right to be let in.
    std::optional<int> level = 3;
    std::map<UserUuid, std::vector<AccessRight>> rights;
    std::map<UserUuid, std::string> failures;  // the console's error per user
    // No value means that the console cannot be reached. An empty list is something else: the
    // console answers, and nobody is enabled.
    std::optional<std::vector<UserUuid>> enabled;
    // Makes a rights request look like one that does not finish in time.
    bool slow = false;
    std::vector<UserUuid> forgotten;
    int rightsCalls = 0;
    int enabledCalls = 0;

    std::optional<int> getExtendedAccessRightsSupport() const override { return level; }
    utils::Ticks getRequestTimeout() const override { return utils::Ticks(utils::kTicksPerSecond); }

    std::future<std::vector<UserUuid>> getEnabledUsers() override
    {
        ++enabledCalls;
        if (!enabled)
            return consoleFailed<std::vector<UserUuid>>("console unreachable");
        return consoleReady(*enabled);
    }

    std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(const web::SignOnInfo& info) override
    {
        // Counted before the branches below, so slow and failed requests count as well.
        ++rightsCalls;
        // A deferred task does not start until get() or wait() is called, so wait_for() reports it
        // as deferred at once and never as ready. That plays a timeout without spending real time.
        // This check comes first, so slow wins over a failure set for the same user.
        if (slow)
            return std::async(std::launch::deferred, [] { return taliso::UserAuthorizationInfo{}; });
        const UserUuid user = userOf(info);
        if (const auto failure = failures.find(user); failure != failures.end())
            return consoleFailed<taliso::UserAuthorizationInfo>(failure->second);
        taliso::UserAuthorizationInfo delivered;
        delivered.userUuid = user;
        delivered.groups = {utils::parseUuid("b1000000-0000-0000-0000-000000000001")};
        // operator[] adds an empty entry for a user without rights, so such a user is delivered
        // with none and no error is raised.
        delivered.accessRights = rights[user];
        return consoleReady(delivered);
    }

    // The token contains the user's UUID, which lets userOf() find the user again when the
    // provider signs on with it.
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(const UserUuid& user) override
    {
        return consoleReady(std::make_pair("ott-" + utils::toUuidString(user), utils::TimePoint{}));
    }

    void forgetUserSession(const UserUuid& user) override { forgotten.push_back(user); }

    // Any name other than "alice" means Bob. In a token the UUID follows the four characters of
    // "ott-", hence substr(4). A shorter token such as "api", used for registered users, would
    // throw here, so a refresh has to ask for a one-time token first.
    static UserUuid userOf(const web::SignOnInfo& info)
    {
        if (const auto* credentials = std::get_if<web::SignOnCredentials>(&info.credentials))
            return credentials->userName == "alice" ? kConsoleAlice : kConsoleBob;
        const std::string& token = std::get<web::SignOnToken>(info.credentials).token;
        return UserUuid(utils::parseUuid(token.substr(4)));
    }
};

// Leaves info.user unset. Some tests fill it in; the others show that the provider takes the user
// from the console's answer.
web::SignOnInfo consoleLogin(const std::string& name)
{
    web::SignOnInfo info;
    info.credentials = web::SignOnCredentials{name, "pw", false, std::nullopt};
    return info;
}

// Builds the token in the form the fake hands out. Token and info.user have to name the same user,
// since the fake answers for the one in the token.
web::SignOnInfo consoleTokenLogin(const UserUuid& user)
{
    web::SignOnInfo info;
    info.credentials = web::SignOnToken{"ott-" + utils::toUuidString(user)};
    info.user = user;
    return info;
}

// Returns the message so that tests can compare it in full; "(no error)" makes a missing exception
// show up as a mismatch. An exception not derived from std::runtime_error passes through and fails
// the test.
std::string consoleFailure(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no error)";
}

// Product access gets the user admitted, and the audit right is what the tests then ask for.
// Taking away one or the other separates losing admission from losing a single right.
const std::vector<AccessRight> kConsoleUserRights{{web::rights::productAccess, AccessType::Read},
                                                  {web::rights::auditLog, AccessType::Read}};
const std::vector<AccessRight> kConsoleAudit{{web::rights::auditLog, AccessType::Read}};
// Has to agree with UpdateInterval=60 in the fixture's ini: the on-premises provider gets this
// value as an argument, the cloud one gets only the configuration.
constexpr utils::Ticks kConsoleInterval{60 * utils::kTicksPerSecond};

class AuthzConsoleProviders : public ::testing::Test
{
protected:
    AuthzConsoleProviders()
    {
        const auto path = dir / "VqServer.ini";
        std::ofstream(path) << "[TalisoServer]\nUpdateInterval=60\nMaxRetryCount=5\n"
                               "[ClientAccessRights]\nd0000000-0000-0000-0000-00000000000c="
                               "00000000-0000-0000-7022-000000000030:Read\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        // Both users are admitted by default; tests take rights away or add failures from here.
        console.rights[kConsoleAlice] = kConsoleUserRights;
        console.rights[kConsoleBob] = kConsoleUserRights;
    }

    // Interval and retry limit go in as arguments, so a test can choose a lower limit than the
    // ini's five. The provider works with the fixture's own console and clock, which tests go on
    // changing after it is created.
    std::unique_ptr<web::KorvanOrvelAuthorizationProvider> onPremises(std::int32_t maxRetries = 5)
    {
        return std::make_unique<web::KorvanOrvelAuthorizationProvider>(reporter, *configuration, console, &tree, time,
                                                                       kConsoleInterval, maxRetries);
    }

    vqtest::TempDir dir{"vq-authz-console"};
    vqtest::RecordingReporter reporter{Debug};
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(7'000'000'000))};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    authztest::AuthzGroupsManager tree;
    AuthzFakeConsole console;
};

TEST_F(AuthzConsoleProviders, SignOnFetchesOncePerIntervalAndRefusesWithoutProductAccess)
{
    auto provider = onPremises();
    web::SignOnInfo alice = consoleLogin("alice");
    alice.user = kConsoleAlice;
    provider->authorizeSignOn(alice);
    provider->authorizeSignOn(alice);
    EXPECT_EQ(console.rightsCalls, 1) << "a current entry is not fetched again";
    EXPECT_TRUE(provider->authorize(kConsoleAlice, "t", kConsoleAudit));
    EXPECT_TRUE(provider->isDeviceVisible(kConsoleAlice, tree.pcS->getKey().uuid) == false);

    // At level 3 "Audit Log" alone does not admit anyone to the server.
    console.rights[kConsoleBob] = kConsoleAudit;
    web::SignOnInfo bob = consoleLogin("bob");
    bob.user = kConsoleBob;
    EXPECT_EQ(consoleFailure([&] { provider->authorizeSignOn(bob); }),
              "This user does not have sufficient permissions to access Korvan Sentivar.");
    EXPECT_TRUE(reporter.contains("Korvan Orvel: failure during assisted login. This user does not have"));
    // A refused sign-on leaves no entry in the cache.
    EXPECT_FALSE(provider->isUserKnown(kConsoleBob));

    // The console's own message reaches the caller unchanged, while a timeout gets the provider's
    // text. The failure is still set when slow is switched on, but the fake looks at slow first.
    console.failures[kConsoleBob] = "wrong password";
    EXPECT_EQ(consoleFailure([&] { provider->authorizeSignOn(bob); }), "wrong password");
    console.slow = true;
    EXPECT_EQ(consoleFailure([&] { provider->authorizeSignOn(bob); }),
              "Unable to connect to Korvan Orvel server, operation took too long to complete");

    // Forgetting a user also ends the session at the console, not just the cached entry.
    provider->forgetUser(kConsoleAlice);
    EXPECT_EQ(console.forgotten, std::vector{kConsoleAlice});
    EXPECT_FALSE(provider->isUserKnown(kConsoleAlice));
}

TEST_F(AuthzConsoleProviders, RefreshFollowsTheConsolesRightsAndEnabledUsers)
{
    auto provider = onPremises();
    for (const char* name : {"alice", "bob"})
        provider->authorizeSignOn(consoleLogin(name));
    ASSERT_TRUE(provider->isUserKnown(kConsoleAlice));
    console.enabled = std::vector{kConsoleAlice};
    // Reset so that the counts below leave out the two sign-ons.
    console.rightsCalls = 0;

    // One tick short of the interval the entries are still current, so Bob passes although the
    // enabled list no longer names him.
    time.advance(kConsoleInterval - utils::Ticks(1));
    EXPECT_TRUE(provider->authorize(kConsoleBob, "t", kConsoleAudit));
    EXPECT_EQ(console.rightsCalls, 0);

    // An entry exactly one interval old is refreshed, through a one-time token of its user.
    time.advance(utils::Ticks(1));
    EXPECT_FALSE(provider->authorize(kConsoleBob, "t", kConsoleAudit));
    // A query about Bob refreshes Alice's entry too, since both are due, hence two calls.
    EXPECT_EQ(console.rightsCalls, 2);
    EXPECT_TRUE(reporter.contains("User unauthorized: the user is disabled [d0000000-0000-0000-0000-00000000000b]"));
    EXPECT_TRUE(provider->authorize(kConsoleAlice, "t", kConsoleAudit));

    // Rights the console took away reach the cache at the next refresh; losing product access removes the user.
    console.rights[kConsoleAlice] = {{web::rights::productAccess, AccessType::Read}};
    // The two users lose opposite halves: Alice keeps product access and stays known without the
    // audit right, while Bob keeps the audit right and is dropped.
    console.rights[kConsoleBob] = kConsoleAudit;
    time.advance(kConsoleInterval);
    EXPECT_FALSE(provider->authorize(kConsoleAlice, "t", kConsoleAudit));
    EXPECT_FALSE(provider->isUserKnown(kConsoleBob));
    EXPECT_TRUE(reporter.contains("User unauthorized: no sufficient permissions to access "
                                  "[d0000000-0000-0000-0000-00000000000b]"));

    // A console that fails keeps the last rights, with the new timestamp.
    console.failures[kConsoleAlice] = "console down";
    time.advance(kConsoleInterval);
    EXPECT_TRUE(provider->hasRights(kConsoleAlice, std::vector<AccessRight>{{web::rights::productAccess, 1}}));
    EXPECT_TRUE(reporter.contains("Korvan Orvel: failure during user info refresh. console down"));
    const int calls = console.rightsCalls;
    EXPECT_TRUE(provider->isUserEnabled(kConsoleAlice));
    EXPECT_EQ(console.rightsCalls, calls) << "asked once per interval, not once per check";
}

// With a limit of 2, two failed fetches of the enabled list keep the last known states. The third
// throws the console's error and disables the entries, including the one registered from the ini.
TEST_F(AuthzConsoleProviders, AnUnreachableEnabledListDisablesEveryoneAfterTheRetries)
{
    auto provider = onPremises(2);
    provider->authorizeSignOn(consoleLogin("alice"));
    web::SignOnInfo registered;
    registered.credentials = web::SignOnToken{"api"};
    registered.user = UserUuid(utils::parseUuid("d0000000-0000-0000-0000-00000000000c"));
    provider->registerUser(registered);

    for (int failure = 1; failure <= 2; ++failure)
    {
        // console.enabled has no value yet, so the first query after each step runs into one more
        // failure.
        time.advance(kConsoleInterval);
        EXPECT_TRUE(provider->isUserEnabled(kConsoleAlice)) << failure;
        EXPECT_TRUE(provider->isUserEnabled(registered.user)) << "a fixed entry keeps its state " << failure;
    }
    time.advance(kConsoleInterval);
    EXPECT_EQ(consoleFailure([&] { provider->isUserEnabled(kConsoleAlice); }), "console unreachable");
    // Only the query that goes past the limit throws. The next one, at the same time, answers from
    // the state stored by then.
    EXPECT_FALSE(provider->isUserEnabled(kConsoleAlice));
    EXPECT_FALSE(provider->isUserEnabled(registered.user)) << "fixed entries too";

    // The console back: states follow its list again, also for the formerly fixed entry that the failures
    // disabled.
    console.enabled = std::vector{kConsoleAlice};
    time.advance(kConsoleInterval);
    EXPECT_TRUE(provider->isUserEnabled(kConsoleAlice));
    EXPECT_FALSE(provider->isUserEnabled(registered.user));
    // Being in the ini no longer helps this user; the entry is enabled again only once the
    // console's list names it.
    console.enabled = std::vector{kConsoleAlice, registered.user};
    time.advance(kConsoleInterval);
    EXPECT_TRUE(provider->isUserEnabled(registered.user));
}

TEST_F(AuthzConsoleProviders, AFixedEntryBecomesAnOrdinaryOneOnceTheConsoleAnswersForIt)
{
    auto provider = onPremises();
    web::SignOnInfo registered;
    registered.credentials = web::SignOnToken{"api"};
    registered.user = UserUuid(utils::parseUuid("d0000000-0000-0000-0000-00000000000c"));
    provider->registerUser(registered);
    // An empty list and not a missing one: the console answers and enables nobody, so only a fixed
    // entry can still count as enabled.
    console.enabled = std::vector<UserUuid>{};
    console.failures[registered.user] = "not a console user";

    // Registered entries count as loaded an hour ahead; after that they are re-fetched like any other.
    time.advance(utils::Ticks(utils::kTicksPerHour));
    EXPECT_TRUE(provider->isUserEnabled(registered.user));
    // The entry was stamped an hour ahead, so its age is zero at this point and it falls due one
    // interval later.
    EXPECT_EQ(console.rightsCalls, 0);
    time.advance(kConsoleInterval);
    EXPECT_TRUE(provider->isUserEnabled(registered.user)) << "a failed re-fetch keeps it fixed";
    EXPECT_EQ(console.rightsCalls, 1);

    console.failures.clear();
    console.rights[registered.user] = kConsoleUserRights;
    time.advance(kConsoleInterval);
    EXPECT_FALSE(provider->isUserEnabled(registered.user)) << "re-fetched, the console's list governs it";
    // The user is disabled by now, but hasRights() does not look at the state and can still show
    // which rights are stored. The ini gave only 0x7022/0x30, so the audit right must come from
    // the console.
    EXPECT_TRUE(provider->hasRights(registered.user, kConsoleAudit)) << "with the console's rights";
}

TEST_F(AuthzConsoleProviders, CloudLoadsOnDemandAndRefusesAfterRepeatedFailures)
{
    auto provider = web::createKorvanOrvelCloudAuthorizationProvider(reporter, *configuration, console, &tree, time);
    EXPECT_EQ(consoleFailure([&] { provider->authorizeSignOn(consoleLogin("alice")); }),
              "Sign on by credentials is not supported by this version");
    provider->authorizeSignOn(consoleTokenLogin(kConsoleAlice));
    // One call in all: the refused sign-on by credentials did not ask the console for rights.
    EXPECT_EQ(console.rightsCalls, 1);
    EXPECT_TRUE(provider->authorize(kConsoleAlice, "ott-" + utils::toUuidString(kConsoleAlice), kConsoleAudit));

    // Unlike the on-premises refresh, an entry exactly one interval old is still current.
    time.advance(kConsoleInterval);
    const std::string token = "ott-" + utils::toUuidString(kConsoleAlice);
    EXPECT_TRUE(provider->authorize(kConsoleAlice, token, kConsoleAudit));
    EXPECT_EQ(console.rightsCalls, 1);

    // Five failures fall back to the cached rights; the sixth is refused; a success starts the count again.
    console.failures[kConsoleAlice] = "grpc unavailable";
    // One tick past the interval the entry is stale. Unlike the on-premises refresh, a failure
    // does not renew it, so each authorize() below tries the console again although the clock
    // stands still.
    time.advance(utils::Ticks(1));
    for (int failure = 1; failure <= 5; ++failure)
        EXPECT_TRUE(provider->authorize(kConsoleAlice, token, kConsoleAudit)) << failure;
    EXPECT_EQ(consoleFailure([&] { provider->authorize(kConsoleAlice, token, kConsoleAudit); }),
              "This user does not have sufficient permissions to access Korvan Sentivar.");
    EXPECT_TRUE(reporter.contains("KorvanOrvelConnectorGrpcError. grpc unavailable"));
    console.failures.clear();
    // The refusal is not final: once the console answers, the next call loads the rights and
    // admits Alice.
    EXPECT_TRUE(provider->authorize(kConsoleAlice, token, kConsoleAudit));
    console.failures[kConsoleAlice] = "grpc unavailable";
    // The success renewed the entry, so an interval and one tick must pass before the console is
    // asked again. Without a reset count, the failure that follows would be the seventh and would
    // be refused.
    time.advance(kConsoleInterval + utils::Ticks(1));
    EXPECT_TRUE(provider->authorize(kConsoleAlice, token, kConsoleAudit)) << "the count started again";

    // A user the console cannot load at sign-on is refused at once.
    console.failures[kConsoleBob] = "grpc unavailable";
    EXPECT_EQ(consoleFailure([&] { provider->authorizeSignOn(consoleTokenLogin(kConsoleBob)); }),
              "This user does not have sufficient permissions to access Korvan Sentivar.");
    // The failed sign-on cached nothing, so even an empty list of wanted rights is refused, with
    // the message for unknown users.
    EXPECT_EQ(consoleFailure([&] { provider->authorize(kConsoleBob, "ott-" + utils::toUuidString(kConsoleBob), {}); }),
              "User d0000000-0000-0000-0000-00000000000b is unknown or session expired");
}

}  // namespace
