#include "console/legacy/TALISOBrokwireDispatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/Eventually.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/console/legacy/FakeBrokwire.h"
#include "tests/console/legacy/TestCertificates.h"

namespace
{

using namespace std::chrono_literals;
using utils::Ticks;
using utils::TimePoint;
using vqtest::eventually;

const std::string kHost = "console.example.test";

taliso::UserUuid userUuid(std::uint8_t value)
{
    boost::uuids::uuid uuid{};
    uuid.data[15] = value;
    return taliso::UserUuid(uuid);
}

console::AuthenticationInfo userCredentials(const std::string& name, std::optional<std::string> code = std::nullopt)
{
    console::AuthenticationInfo info;
    info.credentials = console::UserNameCredentials{name, "password", false, std::move(code)};
    return info;
}

template <typename T>
void expectDispatcherError(std::future<T>& future, int code, const std::string& message)
{
    try
    {
        future.get();
        ADD_FAILURE() << "no error, expected " << message;
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        EXPECT_NE(dynamic_cast<const console::MendrixBrokwireDispatcherError*>(&e), nullptr);
        EXPECT_EQ(e.code().value(), code);
        EXPECT_EQ(&e.code().category(), &console::TALISOBrokwireErrorCategory::instance());
        EXPECT_EQ(std::string(e.what()), message + ": " + e.code().message());
    }
}

class TALISOBrokwireDispatcherTest : public ::testing::Test
{
protected:
    TALISOBrokwireDispatcherTest()
        : ca(vqtest::makeCertificate("Console Test CA", "", nullptr, true)),
          caDirectory("vq-console-ca"),
          systemDirectory("vq-console-roots")
    {
        vqtest::writePem(ca.certificate.get(), (caDirectory.path() / "ca.pem").string());
        vqtest::TestCertificate leaf = vqtest::makeCertificate(kHost, "DNS:" + kHost, &ca);
        console->certificateData = vqtest::certificateData({leaf.certificate.get(), ca.certificate.get()});
        console->users["svc"] = userUuid(1);
        console->users["alice"] = userUuid(2);
        console->now = time.now();
        settings.serverHostname = kHost;
        settings.username = "svc";
        settings.password = "secret";
        settings.certsPath = caDirectory.path().string();
        settings.requestTimeout = 20s;
    }

    std::unique_ptr<console::TALISOBrokwireDispatcher> start()
    {
        return std::make_unique<console::TALISOBrokwireDispatcher>(
            settings, log, std::make_unique<vqtest::FakeBrokwire>(console), time, systemDirectory.path().string());
    }

    // A console in its first state with the same certificate and users.
    void resetConsole()
    {
        auto fresh = std::make_shared<vqtest::FakeConsole>();
        fresh->certificateData = console->certificateData;
        fresh->users = console->users;
        fresh->now = console->now;
        console = fresh;
    }

    std::size_t count(const std::string& prefix)
    {
        const std::vector<std::string> calls = console->recorded();
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }

    // The calls that start with one of the prefixes, in the order they reached the console.
    std::vector<std::string> callsOf(const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> selected;
        for (const std::string& call : console->recorded())
            for (const std::string& prefix : prefixes)
                if (call.rfind(prefix, 0) == 0)
                    selected.push_back(call);
        return selected;
    }

    vqtest::RecordingReporter log;
    vqtest::TestCertificate ca;
    vqtest::TempDir caDirectory;
    vqtest::TempDir systemDirectory;
    std::shared_ptr<vqtest::FakeConsole> console = std::make_shared<vqtest::FakeConsole>();
    vqtest::FakeTimeSource time{TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16))};
    console::TalisoDispatcherSettings settings;
};

TEST_F(TALISOBrokwireDispatcherTest, PingOpensTheSessionAndReadsTheConsoleVersion)
{
    auto dispatcher = start();
    EXPECT_FALSE(dispatcher->getServerVersion());
    EXPECT_FALSE(dispatcher->extendedAccessRightsLevel());
    EXPECT_TRUE(dispatcher->ping());
    EXPECT_EQ(
        callsOf({"configure", "start", "createConnection", "acceptServerCertificate", "authLogin", "getServerInfo"}),
        (std::vector<std::string>{"configure", "start", "createConnection console.example.test:2223",
                                  "acceptServerCertificate", "authLogin svc EN_US", "getServerInfo"}));
    EXPECT_EQ(dispatcher->getServerVersion(), (console::ConsoleVersion{10, 1, 17, 0}));
    EXPECT_EQ(dispatcher->extendedAccessRightsLevel(), 3);
    EXPECT_TRUE(log.contains("Korvan Orvel: server version 10.1.17"));

    // The session is reused while the console says it is alive.
    EXPECT_TRUE(dispatcher->ping());
    EXPECT_EQ(count("authLogin"), 1u);
    EXPECT_FALSE(dispatcher->isGrpcConnector());
}

TEST_F(TALISOBrokwireDispatcherTest, PriorityTasksOvertakeBoundedOnesNewestFirst)
{
    console->holdAlerts = true;
    auto dispatcher = start();
    auto holding = dispatcher->getAlerts();
    console->waitHeld();
    auto bounded1 = dispatcher->getDyvaultReport(1);
    auto bounded2 = dispatcher->getDyvaultReport(2);
    auto priority1 = dispatcher->getProbelogLog(11, std::nullopt);
    auto priority2 = dispatcher->getProbelogLog(12, std::nullopt);
    console->release();
    holding.get();
    bounded1.get();
    bounded2.get();
    EXPECT_EQ(priority1.get(), "log 11");
    EXPECT_EQ(priority2.get(), "log 12");
    EXPECT_EQ(callsOf({"getDyvaultReport", "getBlobFromLog"}),
              (std::vector<std::string>{"getBlobFromLog 12", "getBlobFromLog 11", "getDyvaultReport 1",
                                        "getDyvaultReport 2"}));
}

TEST_F(TALISOBrokwireDispatcherTest, FullQueueBlocksBulkCallersButNotPriorityOnes)
{
    console->holdAlerts = true;
    auto dispatcher = start();
    auto holding = dispatcher->getAlerts();
    console->waitHeld();
    std::vector<std::future<std::vector<taliso::DyvaultInfo>>> queued;
    for (std::size_t index = 0; index < console::TALISOBrokwireDispatcher::kQueueLimit; ++index)
        queued.push_back(dispatcher->getDyvaultReport(static_cast<std::int64_t>(index)));
    EXPECT_FALSE(log.contains("Mendrix task queue is full"));

    std::atomic<bool> returned{false};
    std::future<std::vector<taliso::DyvaultInfo>> overflow;
    std::thread blocked([&] {
        overflow = dispatcher->getDyvaultReport(9999);
        returned = true;
    });
    ASSERT_TRUE(eventually([&] { return log.contains("Mendrix task queue is full"); }));
    EXPECT_FALSE(returned.load());

    auto priority = dispatcher->getProbelogLog(5, std::nullopt);  // never waits for room
    console->release();
    EXPECT_EQ(priority.get(), "log 5");
    blocked.join();
    overflow.get();
    for (auto& future : queued)
        future.get();
    const std::vector<std::string> order = callsOf({"getDyvaultReport", "getBlobFromLog"});
    ASSERT_EQ(order.size(), console::TALISOBrokwireDispatcher::kQueueLimit + 2);
    EXPECT_EQ(order.front(), "getBlobFromLog 5");
    EXPECT_EQ(order.back(), "getDyvaultReport 9999");
}

TEST_F(TALISOBrokwireDispatcherTest, FailuresReachTheCallerAsConnectionErrors)
{
    struct Case
    {
        const char* name;
        std::set<std::string> failing;
        std::string password;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"library does not start", {"configure"}, "secret", 1, "Cannot start Korvan Orvel integration."},
        {"no connection",
         {"createConnection"},
         "secret",
         1,
         "Cannot connect to Korvan Orvel server console.example.test:2223."},
        {"certificate not acknowledged",
         {"acceptServerCertificate"},
         "secret",
         1,
         "Cannot connect to Korvan Orvel server console.example.test:2223 - wrong credentials."},
        {"wrong password", {}, "wrong", 5, "Invalid username or password. (User=svc)."},
        {"console refuses the request", {"getEnabledUsers"}, "secret", 1, "Console refused getEnabledUsers."},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        resetConsole();
        console->failing = item.failing;
        settings.password = item.password;
        auto dispatcher = start();
        auto users = dispatcher->getEnabledUsers();
        expectDispatcherError(users, item.code, item.message);
        // The worker goes on after a failed task.
        EXPECT_EQ(dispatcher->ping(), item.failing.count("getEnabledUsers") != 0);
    }
}

TEST_F(TALISOBrokwireDispatcherTest, WrongPasswordIsTriedTwiceWithACloseBetween)
{
    settings.password = "wrong";
    auto dispatcher = start();
    EXPECT_FALSE(dispatcher->ping());
    EXPECT_EQ(callsOf({"authLogin", "closeConnection"}),
              (std::vector<std::string>{"authLogin svc EN_US", "closeConnection", "authLogin svc EN_US"}));
}

TEST_F(TALISOBrokwireDispatcherTest, OneTimeCodeIsNeverSentTwice)
{
    auto dispatcher = start();
    console::AuthenticationInfo caller = userCredentials("mallory", "123456");
    caller.languageId = 3;
    auto result = dispatcher->sendWakeUpCall(taliso::NodeUuid{}, caller);
    EXPECT_THROW(result.get(), console::MendrixBrokwireDispatcherError);
    EXPECT_EQ(callsOf({"authLogin"}), (std::vector<std::string>{"authLogin mallory JA_JP otp=123456"}));
}

TEST_F(TALISOBrokwireDispatcherTest, RemediationsCreateTaskTriggerAndTarget)
{
    using Operation = std::future<boost::uuids::uuid> (console::TALISOBrokwireDispatcher::*)(
        taliso::NodeUuid, utils::TimePoint, console::IKorvanOrvelConnector::OptionalAuthentication);
    struct Case
    {
        Operation operation;
        std::string task;
        std::string trigger;
    };
    const Case cases[] = {
        {&console::TALISOBrokwireDispatcher::shutdownClient,
         "VQ Remediation Shutdown|Shutdown clients upon request of an VQ Administrator|35|false|false|false",
         "VQ Remediation Shutdown, trigger"},
        {&console::TALISOBrokwireDispatcher::rebootClient,
         "VQ Remediation Reboot|Reboots clients upon request of an VQ Administrator|35|true|false|false",
         "VQ Remediation Reboot, trigger"},
        {&console::TALISOBrokwireDispatcher::scanClient,
         "VQ Remediation Scan|Scan clients upon request of an VQ Administrator|2|false|true|false",
         "VQ Remediation Scan, trigger"},
        {&console::TALISOBrokwireDispatcher::createProbelogLogOnClient,
         "VQ Remediation Probelog Log|Generate Probelog log upon request of an VQ Administrator|8|false|false|false",
         "VQ Remediation Probelog Log, trigger"},
        {&console::TALISOBrokwireDispatcher::isolateClient,
         "VQ Remediation Network Isolation|Isolate computer from network|43|false|false|false",
         "VQ Remediation Network Isolation, trigger"},
        {&console::TALISOBrokwireDispatcher::reintegrateClient,
         "VQ Remediation End Network Isolation|End computer isolation from network|44|false|false|false",
         "VQ Remediation End Network Isolation, trigger"},
        {&console::TALISOBrokwireDispatcher::logOutUser,
         "VQ Remediation Log Out User|Log out currently logged in user|49|false|false|false",
         "VQ Remediation Log Out User, trigger"},
    };
    auto dispatcher = start();
    boost::uuids::uuid computer{};
    computer.data[3] = 0x42;
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.task);
        console->clearCalls();
        auto result = ((*dispatcher).*item.operation)(taliso::NodeUuid(computer), TimePoint{}, std::nullopt);
        boost::uuids::uuid expected = computer;
        expected.data[0] ^= 0xff;
        EXPECT_EQ(result.get(), expected);
        EXPECT_EQ(callsOf({"createClientTask", "createClientTrigger", "setClientTriggerTargets"}),
                  (std::vector<std::string>{"createClientTask " + item.task, "createClientTrigger " + item.trigger,
                                            "setClientTriggerTargets 2"}));
    }
}

TEST_F(TALISOBrokwireDispatcherTest, ActingForAnotherUserLogsInAgainAsThatUser)
{
    auto dispatcher = start();
    ASSERT_TRUE(dispatcher->ping());
    console->clearCalls();
    auto result = dispatcher->isolateClient(taliso::NodeUuid{}, TimePoint{}, userCredentials("alice"));
    result.get();
    EXPECT_EQ(callsOf({"closeConnection", "authLogin", "createClientTask"}).front(), "closeConnection");
    EXPECT_EQ(callsOf({"authLogin"}), (std::vector<std::string>{"authLogin alice EN_US"}));

    // The service user's next call logs the service user in again.
    console->clearCalls();
    EXPECT_TRUE(dispatcher->ping());
    EXPECT_EQ(callsOf({"authLogin"}), (std::vector<std::string>{"authLogin svc EN_US"}));
}

TEST_F(TALISOBrokwireDispatcherTest, StoppingDropsQueuedTasksWithBrokenPromises)
{
    console->holdAlerts = true;
    auto dispatcher = start();
    auto holding = dispatcher->getAlerts();
    console->waitHeld();
    auto bounded = dispatcher->getDyvaultReport(1);
    auto priority = dispatcher->getProbelogLog(2, std::nullopt);
    std::thread stopping([&] { dispatcher.reset(); });
    // The queued tasks are dropped before the worker is let go.
    ASSERT_EQ(bounded.wait_for(20s), std::future_status::ready);
    console->release();
    stopping.join();
    holding.get();
    for (auto* future : {&priority})
    {
        try
        {
            future->get();
            ADD_FAILURE() << "dropped task ran";
        }
        catch (const std::future_error& e)
        {
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
        }
    }
    EXPECT_THROW(bounded.get(), std::future_error);
    EXPECT_EQ(count("getDyvaultReport") + count("getBlobFromLog"), 0u);
    EXPECT_EQ(count("stop"), 1u);  // the worker's last act: a forced disconnect
}

TEST_F(TALISOBrokwireDispatcherTest, SessionsCloseToExpiryAreRenewed)
{
    struct Case
    {
        Ticks lifetime;
        int renewals;
    };
    for (const Case& item : {Case{299s, 1}, Case{301s, 0}})
    {
        SCOPED_TRACE(item.lifetime.count());
        resetConsole();
        console->sessionLifetime = item.lifetime;
        auto dispatcher = start();
        ASSERT_TRUE(dispatcher->ping());
        ASSERT_TRUE(dispatcher->ping());  // a second wake-up: the first one's refresh has run
        EXPECT_EQ(console->renewals, item.renewals);
    }
}

TEST_F(TALISOBrokwireDispatcherTest, OneTimeTokenNeedsTheUsersSession)
{
    console->sessionLifetime = 1h;
    auto dispatcher = start();
    auto early = dispatcher->getOneTimeToken(userUuid(1));
    expectDispatcherError(early, 1, "Mendrix: attempted sso generation without a valid user session");
    EXPECT_TRUE(console->recorded().empty());  // the console was not asked

    ASSERT_TRUE(dispatcher->ping());
    auto token = dispatcher->getOneTimeToken(userUuid(1));
    EXPECT_EQ(token.get().first, "sso-session-svc");
    EXPECT_TRUE(log.contains("Mendrix: credentials fetched for"));

    dispatcher->forgetUserSession(userUuid(1));
    auto forgotten = dispatcher->getOneTimeToken(userUuid(1));
    expectDispatcherError(forgotten, 1, "Mendrix: attempted sso generation without a valid user session");
}

TEST_F(TALISOBrokwireDispatcherTest, AuditExportStopsAtTheFirstRefusal)
{
    console->failAuditAt = 2;
    auto dispatcher = start();
    std::vector<audit_log::AuditInfo> audits(4);
    for (std::size_t index = 0; index < audits.size(); ++index)
        audits[index].id = static_cast<std::int64_t>(index + 1);
    auto result = dispatcher->publishAudits(audits);
    expectDispatcherError(result, 1, "Audit refused.");
    EXPECT_EQ(callsOf({"publishAudit"}),
              (std::vector<std::string>{"publishAudit 1", "publishAudit 2", "publishAudit 3 refused"}));
    EXPECT_TRUE(log.contains("Mendrix: failure during audit export. Audit refused.: Error"));
}

TEST_F(TALISOBrokwireDispatcherTest, VersionDependentChoices)
{
    struct Case
    {
        std::string version;
        bool pingFirst;
        std::string groups;
        std::string machines;
        bool policySent;
    };
    const Case cases[] = {
        {"13.0.0.0", true, "getGroups 2", "getMachines true", true},
        {"7.1.18.0", true, "getGroups 1", "getMachines false", false},
        {"7.1.17.0", true, "getGroups 0", "getMachines false", false},
        {"10.1.16.0", true, "getGroups 1", "getMachines true", false},
        {"13.0.0.0", false, "getGroups 0", "getMachines false", false},  // version not read yet
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.version + (item.pingFirst ? "" : " unread"));
        resetConsole();
        console->productVersion = item.version;
        auto dispatcher = start();
        if (item.pingFirst)
        {
            ASSERT_TRUE(dispatcher->ping());
        }
        dispatcher->configureVqGlobalPolicy("<policy/>").get();
        dispatcher->getDevicesInventory().get();
        EXPECT_EQ(callsOf({"getGroups", "getMachines"}), (std::vector<std::string>{item.groups, item.machines}));
        EXPECT_EQ(count("configureGlobalPolicy"), item.policySent ? 1u : 0u);
    }
}

TEST_F(TALISOBrokwireDispatcherTest, TagRequestsOnlyForNonEmptyLists)
{
    auto dispatcher = start();
    dispatcher->assignDevicesTags({boost::uuids::uuid{}}, {}, {}).get();
    EXPECT_EQ(count("assignTags") + count("unassignTags"), 0u);
    EXPECT_EQ(count("authLogin"), 1u);  // the session is still obtained
    dispatcher->assignDevicesTags({boost::uuids::uuid{}}, {"a", "b"}, {"c"}).get();
    EXPECT_EQ(callsOf({"assignTags", "unassignTags"}), (std::vector<std::string>{"assignTags a,b", "unassignTags c"}));
}

TEST_F(TALISOBrokwireDispatcherTest, PingGivesUpAfterTheRequestTimeout)
{
    settings.requestTimeout = 50ms;
    console->holdAlerts = true;
    auto dispatcher = start();
    auto holding = dispatcher->getAlerts();
    console->waitHeld();
    EXPECT_FALSE(dispatcher->ping());
    console->release();
    holding.get();
}

TEST_F(TALISOBrokwireDispatcherTest, UserNameNeverAsksTheConsole)
{
    auto dispatcher = start();
    EXPECT_EQ(dispatcher->getUserName(userUuid(1)).get(), "");
    EXPECT_TRUE(console->recorded().empty());
}

TEST_F(TALISOBrokwireDispatcherTest, RejectedCertificateIsLoggedWithItsData)
{
    console->certificateData = utils::encodeBase64(vqtest::recordOf("not a certificate"));
    auto dispatcher = start();
    EXPECT_FALSE(dispatcher->ping());
    EXPECT_TRUE(log.contains(fmt::format("Mendrix: cannot validate Mendrix certificate: ({}) {}. ",
                                         console->certificateData.size(), console->certificateData)));
    EXPECT_EQ(count("acceptServerCertificate"), 0u);
}

TEST_F(TALISOBrokwireDispatcherTest, DisabledVerificationStillConnects)
{
    vqtest::TestCertificate foreign = vqtest::makeCertificate("other.example.test", "DNS:other.example.test");
    console->certificateData = vqtest::certificateData({foreign.certificate.get()});
    settings.verifyCerts = false;
    auto dispatcher = start();
    EXPECT_TRUE(dispatcher->ping());
    EXPECT_TRUE(log.contains("Certificate validation has failed and is disabled, check configuration if is intended"));
}

TEST_F(TALISOBrokwireDispatcherTest, StatisticsGoOneMessagePerDay)
{
    auto dispatcher = start();
    taliso::DeviceDetectionStatistics device;
    device.value = 9;
    device.days.resize(2);
    taliso::DeviceDetectionStatisticsTotal total;
    dispatcher->exportDetectionStatistics({device}).get();
    dispatcher->exportDetectionStatisticsTotal({total, total}).get();
    EXPECT_EQ(callsOf({"publishStatisticsRow"}),
              (std::vector<std::string>{"publishStatisticsRow 242 9 4948", "publishStatisticsRow 242 9 4948",
                                        "publishStatisticsRow 244 3 5003", "publishStatisticsRow 244 3 5003"}));
}

TEST_F(TALISOBrokwireDispatcherTest, UserDetailsSurviveRefusedPartsButNeedASession)
{
    struct Case
    {
        std::string consoleVersion;
        std::set<std::string> failing;
        bool matrixAsked;
        bool machinesAsked;
        std::size_t rights;
    };
    const Case cases[] = {
        {"10.1.1059.0", {}, true, false, 1},
        {"10.1.1058.0", {}, false, true, 1},
        {"10.1.1058.0", {"getUserAccessRights", "getAccessibleGroups"}, false, true, 0},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.consoleVersion);
        resetConsole();
        console->productVersion = item.consoleVersion;
        auto dispatcher = start();
        ASSERT_TRUE(dispatcher->ping());
        console->failing = item.failing;
        const taliso::UserAuthorizationInfo info = dispatcher->getUserAuthorizationInfo(userCredentials("alice")).get();
        EXPECT_EQ(info.userUuid, userUuid(2));
        EXPECT_EQ(info.accessRights.size(), item.rights);
        EXPECT_EQ(info.matrix.has_value(), item.matrixAsked && item.failing.empty());
        EXPECT_EQ(count(item.matrixAsked ? "getUserAccessRights true" : "getUserAccessRights false"), 1u);
        EXPECT_EQ(count("getAccessibeMachines"), item.machinesAsked ? 1u : 0u);
    }

    resetConsole();
    auto dispatcher = start();
    console->failing = {"getBasicInfo"};
    const taliso::BasicUserInfo basic = dispatcher->getBasicUserInfo(userCredentials("alice"), 5min).get();
    EXPECT_EQ(basic.name, "Console User");  // what the console wrote before refusing is kept
    EXPECT_EQ(basic.uuid, userUuid(2));
    EXPECT_EQ(basic.deviceToken, "device-alice");

    auto nobody = dispatcher->getBasicUserInfo(userCredentials("nobody"), 5min);
    expectDispatcherError(nobody, 5, "Invalid username or password. (User=nobody).");
}

TEST_F(TALISOBrokwireDispatcherTest, KnownUserWithLiveSessionIsNotLoggedInAgain)
{
    auto dispatcher = start();
    console::AuthenticationInfo alice = userCredentials("alice");
    alice.userUuid = userUuid(2);
    dispatcher->sendWakeUpCall(taliso::NodeUuid{}, alice).get();
    dispatcher->sendWakeUpCall(taliso::NodeUuid{}, alice).get();
    EXPECT_EQ(count("authLogin"), 1u);
    EXPECT_EQ(count("sendWakeUpCall"), 2u);
}

}  // namespace
