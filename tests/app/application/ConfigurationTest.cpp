/*
 * Loads a Configuration from small ini texts and checks the defaults, the settings that reach the
 * listeners, and the sources that take precedence over the ini file. The tests go through the
 * fixture's load(), which writes the text to a temporary file, builds a fresh ConfigurationManager
 * on it and passes that manager, the map-backed credentials store and a hardware thread count to
 * Configuration::load. The environment and the store belong to the fixture, so a test can fill
 * them around the call. Thread counts still follow the environment after loading.
 */
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/application/Configuration.h"
#include "app/application/ListenerConversion.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"

namespace
{

using application::Configuration;

// The credential store as a map; it is the project's seam over the sealed registry store.
class MapCredentialsStore : public utils::CredentialsStore
{
public:
    // A kind that is not in the map gives false and leaves user and secret as they were; a hit
    // empties user and fills only secret. The role is ignored, so an entry answers for whichever
    // role asks.
    bool read(utils::CredentialKind kind, std::string& user, std::string& secret, Role) override
    {
        auto it = secrets.find(kind);
        if (it == secrets.end())
            return false;
        user.clear();
        secret = it->second;
        return true;
    }
    // Storing is refused: write and remove return false and leave the map alone, so a test puts
    // its entries straight into secrets.
    bool write(utils::CredentialKind, const std::optional<std::string>&, const std::optional<std::string>&,
               Role) override
    {
        return false;
    }
    bool remove(utils::CredentialKind, Role) override { return false; }

    std::map<utils::CredentialKind, std::string> secrets;
};

class ConfigurationTest : public ::testing::Test
{
protected:
    ConfigurationTest() : locations((dir / "data").string(), (dir / "VqServer").string()) {}

    // Replaces the manager of an earlier load, so finish reading the thread counts of one
    // Configuration before loading the next. The hardware thread count is passed in and not taken
    // from the machine, which keeps the expected pool sizes the same everywhere; the default of 8
    // gives 12 pool threads.
    Configuration load(const std::string& ini, unsigned int hardwareThreads = 8)
    {
        // The ini file is rewritten first, so the new manager finds this text and not that of an
        // earlier load.
        configtest::writeFile(dir / "VqServer.ini", ini);
        manager = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server, nullptr,
                                                                std::nullopt, &environment, &locations);
        return Configuration::load(*manager, &store, hardwareThreads);
    }

    // The constructor builds locations from dir, so dir has to stay declared above it. Members are
    // destroyed in reverse order, so manager, declared last, goes before the environment and
    // locations it was given pointers to.
    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    MapCredentialsStore store;
    std::unique_ptr<utils::ConfigurationManager> manager;
};

TEST_F(ConfigurationTest, EmptyConfigurationGivesTheDefaultListeners)
{
    const Configuration config = load("[Server]\n");

    EXPECT_EQ(config.plainListener.port, 80);
    EXPECT_EQ(config.webConsoleListener.port, 443);
    EXPECT_EQ(config.agentsListener.port, 8093);
    EXPECT_EQ(config.plainListener.threadCount(), 1u);
    EXPECT_EQ(config.webConsoleListener.threadCount(), 5u);
    EXPECT_EQ(config.agentsListener.threadCount(), 32u);
    // A braced list in a range-for needs elements of one type, hence the casts of the other two
    // listeners to the common settings type.
    for (const application::ListenerSettings* listener :
         {&config.plainListener, static_cast<const application::ListenerSettings*>(&config.webConsoleListener),
          static_cast<const application::ListenerSettings*>(&config.agentsListener)})
    {
        EXPECT_EQ(listener->connectionTimeoutSeconds, 90);
        // 67108864 is 64 * 1024 * 1024, that is 64 MiB.
        EXPECT_EQ(listener->requestBufferLimit, 67108864u);
        EXPECT_EQ(listener->maintenancePeriod, std::chrono::seconds(60));
        EXPECT_FALSE(listener->connectionLogging);
    }
    // Pins the length, so an accidental edit of the long constant shows up here, while the two
    // comparisons below would still agree with it.
    EXPECT_EQ(std::string(application::kDefaultCipherList).size(), 225u);
    EXPECT_EQ(config.webConsoleListener.cipherList, application::kDefaultCipherList);
    EXPECT_EQ(config.agentsListener.cipherList, application::kDefaultCipherList);
    EXPECT_TRUE(config.webConsoleListener.certificatePassword.empty());
    EXPECT_FALSE(config.webConsoleListener.certificate.inlineData());
    EXPECT_FALSE(config.webConsoleListener.certificate.configuredPath());
    EXPECT_FALSE(config.agentsListener.clientCaStorePath);
    EXPECT_FALSE(config.cloud);
    EXPECT_EQ(config.queriesRoot, "FrontendQueries");
    EXPECT_EQ(config.tokenExpirationSeconds, 3600);
    EXPECT_EQ(config.receivedEventsThresholdPercentage, 10);
    EXPECT_EQ(config.databaseScheduleTime, std::chrono::hours(24));
    // No queueSizeLimit is set, and the largest unsigned value stands for no limit.
    EXPECT_EQ(config.serverPoolQueueSizeLimit(), std::numeric_limits<unsigned int>::max());
    EXPECT_EQ(config.serverPoolThreadCount, 12u);
    EXPECT_EQ(config.staffAccountTag, "Korvan ZOZ");
}

TEST_F(ConfigurationTest, ServerPoolThreadsFollowTheHardware)
{
    // The expected counts fit n + n / 2 in whole numbers: 1 gives 1 + 0 = 1 and 5 gives 5 + 2 = 7.
    // A count of 0, which std::thread::hardware_concurrency may return when it cannot tell, gives
    // 32.
    EXPECT_EQ(load("", 0).serverPoolThreadCount, 32u);
    EXPECT_EQ(load("", 1).serverPoolThreadCount, 1u);
    EXPECT_EQ(load("", 5).serverPoolThreadCount, 7u);
    // An explicit queueThreadCount wins over the hardware: 3, where 8 hardware threads alone would
    // give 12.
    EXPECT_EQ(load("[Server]\nqueueThreadCount=3\n", 8).serverPoolThreadCount, 3u);
}

TEST_F(ConfigurationTest, TheServerPoolQueueIsUnlimitedUnlessAPositiveLimitIsSet)
{
    constexpr unsigned int unlimited = std::numeric_limits<unsigned int>::max();
    // Zero and negative values mean no limit, so the smallest real limit is 1. 99999999999 is
    // above 4294967295, the largest 32-bit unsigned value, and has to end as unlimited; cut down
    // to 32 bits it would become a limit of 1215752191.
    const std::pair<const char*, unsigned int> cases[] = {
        {"queueSizeLimit=1\n", 1u},
        {"queueSizeLimit=500\n", 500u},
        {"queueSizeLimit=0\n", unlimited},
        {"queueSizeLimit=-3\n", unlimited},
        {"queueSizeLimit=99999999999\n", unlimited},
    };
    for (const auto& [setting, limit] : cases)
        EXPECT_EQ(load(std::string("[Server]\n") + setting, 4).serverPoolQueueSizeLimit(), limit) << setting;
}

TEST_F(ConfigurationTest, SettingsReachEveryListenerThatHasThem)
{
    // The key suffixes need care: for ports ForWeb means the plain listener and ForSecureWeb the
    // web console one, yet CertificateFileForWeb belongs to the web console listener. Keys without
    // a suffix, such as CipherList, are shared between listeners.
    const Configuration config = load("[Server]\nPortForWeb=8080\nPortForSecureWeb=9443\nPortForAgents=9443\n"
                                      "ConnectionTimeout=15\nConnectionBufferMaxSize=1024\nCipherList=AES128-SHA\n"
                                      "ThreadsForAgents=4\nConnectionLoggingForAgents=true\n"
                                      "ThreadpoolMaintainPeriodForSecureWeb=5m\nDhParamsFile=dh.pem\n"
                                      "AgentCertificateForServerConnectionCaStorePath=/etc/ca\n"
                                      "CertificateFileForWeb=base64:aGVsbG8=\nCertificateFileForAgents=agents.pfx\n"
                                      "Cloud=true\nTokenExpirationTime=60\n"
                                      "[Common]\nOpenSslSecurityLevel=Level2WithSha1\n");

    EXPECT_EQ(config.plainListener.port, 8080);
    // Both settings say 9443, and loading keeps equal ports as they are; it neither rejects nor
    // changes one of them.
    EXPECT_EQ(config.webConsoleListener.port, config.agentsListener.port);
    EXPECT_EQ(config.agentsListener.connectionTimeoutSeconds, 15);
    EXPECT_EQ(config.plainListener.requestBufferLimit, 1024u);
    EXPECT_EQ(config.webConsoleListener.cipherList, "AES128-SHA");
    EXPECT_EQ(config.agentsListener.cipherList, "AES128-SHA");
    EXPECT_EQ(config.agentsListener.threadCount(), 4u);
    EXPECT_TRUE(config.agentsListener.connectionLogging);
    EXPECT_FALSE(config.webConsoleListener.connectionLogging);
    EXPECT_EQ(config.webConsoleListener.maintenancePeriod, std::chrono::minutes(5));
    EXPECT_EQ(config.agentsListener.dhParamsFile, "dh.pem");
    EXPECT_EQ(config.webConsoleListener.dhParamsFile, "dh.pem");
    EXPECT_EQ(config.agentsListener.clientCaStorePath, "/etc/ca");
    EXPECT_FALSE(config.webConsoleListener.clientCaStorePath);
    // The base64: prefix puts the certificate's bytes into the setting itself, here decoded to
    // hello, whereas the plain name agents.pfx is taken as a path.
    EXPECT_EQ(config.webConsoleListener.certificate.inlineData(), "hello");
    ASSERT_TRUE(config.agentsListener.certificate.configuredPath());
    EXPECT_EQ(config.webConsoleListener.securityLevel, 1026);
    EXPECT_EQ(config.agentsListener.securityLevel, 1026);
    EXPECT_TRUE(config.cloud);
    EXPECT_EQ(config.tokenExpirationSeconds, 60);
}

TEST_F(ConfigurationTest, RequestLimitsAndBindAddressesReachTheListeners)
{
    // The pointers lead into the Configuration passed in, so it has to outlive the loop over them;
    // both callers pass a named local and not the temporary that load() returns.
    const auto listeners = [](const Configuration& config) {
        return std::vector<const application::ListenerSettings*>{&config.plainListener, &config.webConsoleListener,
                                                                 &config.agentsListener};
    };
    const Configuration defaults = load("[Server]\n");
    for (const auto* listener : listeners(defaults))
    {
        EXPECT_EQ(listener->bindAddress, "");
        EXPECT_EQ(listener->requestLineMaxSize, 8192u);
        EXPECT_EQ(listener->requestHeadMaxSize, 65536u);
        EXPECT_EQ(listener->requestHeaderMaxCount, 100u);
        EXPECT_EQ(listener->requestBodiesMaxMemory, 268435456u);
        EXPECT_EQ(listener->maxConnections, 20000u);
    }

    const Configuration config =
        load("[Server]\nBindAddressForWeb=127.0.0.1\nBindAddressForSecureWeb=::1\n"
             "BindAddressForAgents=10.0.0.5\nRequestLineMaxSize=4096\nRequestHeadMaxSize=16384\n"
             "RequestHeaderMaxCount=50\nRequestBodiesMaxMemory=1048576\n"
             "MaxConnectionsPerListener=300\n");
    EXPECT_EQ(config.plainListener.bindAddress, "127.0.0.1");
    EXPECT_EQ(config.webConsoleListener.bindAddress, "::1");
    EXPECT_EQ(config.agentsListener.bindAddress, "10.0.0.5");
    for (const auto* listener : listeners(config))
    {
        EXPECT_EQ(listener->requestLineMaxSize, 4096u);
        EXPECT_EQ(listener->requestHeadMaxSize, 16384u);
        EXPECT_EQ(listener->requestHeaderMaxCount, 50u);
        EXPECT_EQ(listener->requestBodiesMaxMemory, 1048576u);
        EXPECT_EQ(listener->maxConnections, 300u);
        // Checked after the conversion as well, since a limit lost there would still pass the
        // checks above.
        EXPECT_EQ(application::toListenerConfiguration(*listener).maxConnections, 300u);
    }

    // Zero or a negative size would refuse every request: the default stays.
    const Configuration odd = load("[Server]\nRequestLineMaxSize=0\nRequestHeaderMaxCount=-3\n");
    EXPECT_EQ(odd.plainListener.requestLineMaxSize, 8192u);
    EXPECT_EQ(odd.agentsListener.requestHeaderMaxCount, 100u);
}

TEST_F(ConfigurationTest, ThreadCountsAreReadAtEveryCall)
{
    const Configuration config = load("[Server]\nThreadsForSecureWeb=7\n");
    EXPECT_EQ(config.webConsoleListener.threadCount(), 7u);
    // The variable's name is made of VQ_, the section and the key. It is set after loading, and
    // its 9 has to win over the 7 in the ini file, so a count remembered at load time would fail
    // here.
    environment.variables["VQ_Server_ThreadsForSecureWeb"] = "9";
    EXPECT_EQ(config.webConsoleListener.threadCount(), 9u);
}

TEST_F(ConfigurationTest, StoredCertificatePasswordWinsOverTheSetting)
{
    // Only the web certificate has a stored secret, so stored-web beats ini-web. The store answers
    // false for any other kind, which leaves the agents listener with ini-agents.
    store.secrets[utils::CredentialKind::WebCertificate] = "stored-web";
    const Configuration config =
        load("[Server]\nCertificatePasswordForWeb=ini-web\nCertificatePasswordForAgents=ini-agents\n");
    EXPECT_EQ(config.webConsoleListener.certificatePassword, "stored-web");
    EXPECT_EQ(config.agentsListener.certificatePassword, "ini-agents");
}

TEST_F(ConfigurationTest, DatabaseScheduleTimeFallsBackToTheMySqlSection)
{
    // With only [MySql] set, its 3h replaces the 24h default; once [Database] has the key too, its
    // 90m wins.
    EXPECT_EQ(load("[MySql]\nDBScheduleLocalTime=3h\n").databaseScheduleTime, std::chrono::hours(3));
    EXPECT_EQ(load("[MySql]\nDBScheduleLocalTime=3h\n[Database]\nDBScheduleLocalTime=90m\n").databaseScheduleTime,
              std::chrono::minutes(90));
}

}  // namespace
