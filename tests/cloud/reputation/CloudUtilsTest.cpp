/*
 * Drives the reputation client end to end against a fake service that records the requests it
 * gets. client() writes an INI file, loads it and builds the client; a test then queries by module
 * identifiers and checks the return code, the decoded records and the requests that arrived.
 * Modules with a SHA-256 are asked by it in requests of kind 35, the others by SHA-1 in kind 13,
 * and a failed SHA-256 pass falls back to SHA-1. Waits between attempts go to a callback that
 * returns at once, so retries cost no time.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeRepunet.h"
#include "cloud/reputation/CloudDataFunctions.h"
#include "cloud/reputation/CloudUtils.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/PeerProcess.h"
#include "common/utils/HexText.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using cloudutils::CloudData;
using vqtest::FakeRepunet;

// Builds a digest from one byte in hex: 20 pairs make the 40 digits of a SHA-1, 32 pairs the 64
// digits of a SHA-256.
std::string repeat(const std::string& pair, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += pair;
    return text;
}

// Each digest is parsed into an identifier of its own and one field is copied, so both can be set
// side by side. An empty text leaves its field unset.
utils::UniqueModuleIdentifier module(const std::string& sha1Hex, const std::string& sha256Hex)
{
    utils::UniqueModuleIdentifier id;
    if (!sha1Hex.empty())
        id.sha1 = utils::UniqueModuleIdentifier::fromHexString(sha1Hex).sha1;
    if (!sha256Hex.empty())
        id.sha256 = utils::UniqueModuleIdentifier::fromHexString(sha256Hex).sha256;
    return id;
}

// absoluteAgeTimestamp stays absent, so a comparison with this record also requires that the
// client set no time.
CloudData record(std::uint32_t status, std::uint32_t age, std::uint32_t reputation, std::uint64_t volume)
{
    CloudData data;
    data.status = status;
    data.age = age;
    data.reputation = reputation;
    data.volume = volume;
    return data;
}

class CloudUtilsTest : public ::testing::Test
{
protected:
    // The client for the fake service, with the extra INI lines given.
    std::unique_ptr<cloudutils::ICloudUtils> client(const FakeRepunet& service, const std::string& extra = "",
                                                    const std::string& host = "127.0.0.1")
    {
        // The path is the same on every call and configuration is replaced below, so tests let go
        // of an earlier client before they ask for a new one.
        const auto ini = dir / "VqServer.ini";
        // extra comes last: its lines belong to [RepunetConnection] until it opens a section of
        // its own, as the proxy test does.
        std::ofstream(ini) << "[RepunetConnection]\nPrivateServerName=" << host
                           << "\nPrivateServerPublicKey=" << FakeRepunet::kPublicKey
                           << "\nServerPort=" << service.port() << "\n"
                           << extra;
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // The callback stands where a sleep would be: it notes the ticks and returns at once. A
        // result of true tells the client to stop and ends the attempts. It captures this, so the
        // client must not be used once the fixture is gone.
        return cloudutils::createCloudUtils(false, *configuration, log, vqtest::realTime(), [this](std::int64_t ticks) {
            waits.push_back(ticks);
            return stopping;
        });
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::vector<std::int64_t> waits;
    bool stopping = false;
};

TEST_F(CloudUtilsTest, BatchIsAskedByTheRightDigestsAndDecoded)
{
    const std::string a256 = repeat("aa", 32), b1 = repeat("b1", 20), b256 = repeat("b2", 32), c1 = repeat("c1", 20),
                      d1 = repeat("d1", 20);
    // byte3 holds two values: its high four bits are the reputation, its low four an age step. 124
    // is 0x7C, giving reputation 7 and step 12, an age of 2555; 37 is 0x25, giving 2 and step 5,
    // an age of 15; 48 is 0x30, giving 3 and step 0, an age of 1. byte4 is the volume's power of
    // ten, so 3 gives 1000.
    FakeRepunet service("\"serverId\": 7, \"records\": {"
                        "\"" +
                        a256 +
                        "\": {\"status\": 5, \"byte3\": 124, \"byte4\": 3, \"firstSeen\": 9000},"
                        "\"" +
                        b256 +
                        "\": {\"status\": 1, \"byte3\": 37, \"byte4\": 2},"
                        "\"" +
                        c1 + "\": {\"status\": 0, \"byte3\": 48, \"byte4\": 0}}");
    auto cloud = client(service);
    // The batch mixes the forms: SHA-1 alone, SHA-256 alone, both, a SHA-1 the service has no
    // record of, and an identifier with no digest, which gets neither a request nor a result.
    const std::vector<utils::UniqueModuleIdentifier> modules = {module(c1, ""), module("", a256), module(b1, b256),
                                                                module(d1, ""), utils::UniqueModuleIdentifier{}};
    cloudutils::CloudDataMap results;
    ASSERT_EQ(cloud->getCloudData(modules, results), 0);

    CloudData a = record(5, 2555, 7, 1000);
    // firstSeen counts days from the start of 2000, which is day 10957 from 1970: 9000 + 10957 =
    // 19957 days, times 86400 seconds gives 1'724'284'800.
    a.absoluteAgeTimestamp = utils::TimePoint(utils::Ticks(1'724'284'800LL * 10'000'000));
    EXPECT_EQ(results.size(), 4u);
    EXPECT_EQ(results.at(modules[1]), a);
    EXPECT_EQ(results.at(modules[2]), record(1, 15, 2, 100));
    EXPECT_EQ(results.at(modules[0]), record(0, 1, 3, 1));
    EXPECT_EQ(results.at(modules[3]), cloudutils::defaultCloudData());  // answered without data fields
    // Digests sent, not modules given: a256, b256, c1 and d1. The SHA-1 of the module that has
    // both is not asked for.
    EXPECT_EQ(cloud->getQueriedHashesCount(), 4);
    EXPECT_TRUE(waits.empty());

    const auto requests = service.requests();
    // Each SHA-256 takes a request of its own, while the SHA-1 digests share one. The module
    // listed first has only a SHA-1 and so is asked last.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, 35);
    EXPECT_EQ(requests[0].items, std::vector<std::string>{a256});
    EXPECT_EQ(requests[1].kind, 35);
    EXPECT_EQ(requests[1].items, std::vector<std::string>{b256});
    EXPECT_EQ(requests[2].kind, 13);
    EXPECT_EQ(requests[2].items, (std::vector<std::string>{c1, d1}));
    for (const auto& request : requests)
    {
        EXPECT_EQ(request.path, "/");
        EXPECT_TRUE(request.tokenValid);
        EXPECT_TRUE(request.checksumsValid);
    }
    // The key index the service hands out is used from the next query on.
    EXPECT_EQ(requests[0].keyIndex, 0u);
    EXPECT_EQ(requests[1].keyIndex, 7u);

    // The single-module form, and an empty batch that sends nothing.
    std::optional<CloudData> single;
    EXPECT_EQ(cloud->getModuleCloudData(modules[0], single), 0);
    EXPECT_EQ(single, record(0, 1, 3, 1));
    cloudutils::CloudDataMap none;
    EXPECT_EQ(cloud->getCloudData({}, none), 0);
    EXPECT_EQ(service.requests().size(), 4u);
}

TEST_F(CloudUtilsTest, FailedSha256QueryIsAskedAgainBySha1)
{
    const std::string x1 = repeat("e1", 20), x256 = repeat("e2", 32), y1 = repeat("f1", 20), y256 = repeat("f2", 32);
    FakeRepunet service("\"failKinds\": [35], \"records\": {"
                        "\"" +
                        x1 + "\": {\"status\": 2, \"byte3\": 0, \"byte4\": 1}}");
    auto cloud = client(service);
    const std::vector<utils::UniqueModuleIdentifier> modules = {module(x1, x256), module(y1, y256)};
    cloudutils::CloudDataMap results;
    EXPECT_EQ(cloud->getCloudData(modules, results), 0);
    EXPECT_EQ(results.at(modules[0]), record(2, 1, 0, 10));
    EXPECT_EQ(results.at(modules[1]), cloudutils::defaultCloudData());
    // Two modules with two digests each make 4; the repeated attempts do not raise the count.
    EXPECT_EQ(cloud->getQueriedHashesCount(), 4);

    const auto requests = service.requests();
    // The attempts belong to the SHA-256 pass as a whole: two modules cost five requests, not ten,
    // before one SHA-1 request carries both.
    ASSERT_EQ(requests.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(requests[i].kind, 35);
    EXPECT_EQ(requests[5].kind, 13);
    EXPECT_EQ(requests[5].items, (std::vector<std::string>{x1, y1}));

    // Four waits between five attempts: about 1, 4, 10 and 10 s, each within half either way.
    ASSERT_EQ(waits.size(), 4u);
    const std::int64_t second = 10'000'000;
    // Ticks of 100 ns, ten million to the second. The first wait may thus lie between 0.5 and 1.5
    // s, the last two between 5 and 15 s.
    const std::int64_t nominal[] = {1 * second, 4 * second, 10 * second, 10 * second};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(waits[i], nominal[i] / 2) << i;
        EXPECT_LE(waits[i], nominal[i] * 3 / 2) << i;
    }
}

TEST_F(CloudUtilsTest, StoppingEndsTheRetriesAndTheErrorIsReturned)
{
    FakeRepunet service("\"failKinds\": [35]");
    auto cloud = client(service);
    // The client learns of this through the callback at its first wait, so one request goes out,
    // one wait is noted and no second attempt follows.
    stopping = true;
    const std::vector<utils::UniqueModuleIdentifier> modules = {module("", repeat("ab", 32))};
    cloudutils::CloudDataMap results;
    EXPECT_EQ(cloud->getCloudData(modules, results), 5000);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(waits.size(), 1u);
    // Starts with a value, so the check below shows that a failed query clears it.
    std::optional<CloudData> single = CloudData{};
    EXPECT_EQ(cloud->getModuleCloudData(modules[0], single), 5000);
    EXPECT_FALSE(single.has_value());
}

TEST_F(CloudUtilsTest, ConnectionCheckFollowsARefusedKeyIndex)
{
    {
        // The service refuses a key index other than 42 and names 42 in its answer. The client
        // starts from 0, so its first query costs two requests; the data query after it uses 42 at
        // once.
        FakeRepunet service("\"serverId\": 42, \"requireId\": 42");
        auto cloud = client(service);
        EXPECT_EQ(cloud->checkConnection(), 0);
        cloudutils::CloudDataMap results;
        const std::vector<utils::UniqueModuleIdentifier> modules = {module(repeat("11", 20), "")};
        EXPECT_EQ(cloud->getCloudData(modules, results), 0);
        EXPECT_EQ(cloud->getQueriedHashesCount(), 1);  // the check counts nothing

        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].kind, 11);
        EXPECT_EQ(requests[0].count, 0);
        EXPECT_EQ(requests[0].keyIndex, 0u);
        EXPECT_EQ(requests[1].keyIndex, 42u);  // the same query again with the index the service named
        EXPECT_TRUE(requests[1].tokenValid);
        EXPECT_EQ(requests[2].keyIndex, 42u);
        // Sending again with the named index does not count as a retry after a failure, so it
        // costs no wait.
        EXPECT_TRUE(waits.empty());
    }
    // More failures than the client has attempts, so it gives up after five.
    FakeRepunet down("\"failFirst\": 100");
    auto cloud = client(down);
    EXPECT_EQ(cloud->checkConnection(), 5000);
    EXPECT_EQ(down.requests().size(), 5u);
    EXPECT_TRUE(log.contains("Error while receiving Repunet data. Direct host: \"127.0.0.1\", Direct port: " +
                             std::to_string(down.port()) + ", Proxy host: \"\", Proxy port: 0. Error code: 8"));
}

TEST_F(CloudUtilsTest, RepliesThatDoNotHoldAreRefused)
{
    const std::vector<utils::UniqueModuleIdentifier> sha1Module = {module(repeat("21", 20), "")};
    // With no SHA-1 here, no second query can take the place of the error.
    const std::vector<utils::UniqueModuleIdentifier> sha256Module = {module("", repeat("22", 32))};
    {
        FakeRepunet service("\"badSignature\": true");
        auto cloud = client(service);
        cloudutils::CloudDataMap results;
        EXPECT_EQ(cloud->getCloudData(sha1Module, results), 7011);
        EXPECT_EQ(cloud->getCloudData(sha256Module, results), 7011);
        EXPECT_TRUE(results.empty());
    }
    {
        // Signed with the right key, but this client trusts only the built-in one.
        FakeRepunet service("");
        // client() would write the service's key into the file, so the settings are written by
        // hand here without that line.
        const auto ini = dir / "VqServer.ini";
        std::ofstream(ini) << "[RepunetConnection]\nPrivateServerName=127.0.0.1\nServerPort=" << service.port() << "\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        auto cloud = cloudutils::createCloudUtils(false, *configuration, log, vqtest::realTime(),
                                                  [](std::int64_t) { return false; });
        cloudutils::CloudDataMap results;
        EXPECT_EQ(cloud->getCloudData(sha1Module, results), 7011);
    }
    {
        FakeRepunet service("\"timeShift\": 7200");
        auto cloud = client(service);
        cloudutils::CloudDataMap results;
        EXPECT_EQ(cloud->getCloudData(sha256Module, results), 7011);
        EXPECT_EQ(cloud->getCloudData(sha1Module, results), 0);  // the time is carried by SHA-256 replies only
    }
}

TEST_F(CloudUtilsTest, OverTlsWithTheConfiguredTrust)
{
    vqtest::TempDir pki("vq-repunet-tls");
    // service gets a pointer to tls, and tls works from the pki directory. Declared in this order
    // they are destroyed in reverse, so neither goes away under its user.
    vqtest::LocalTlsFiles tls(pki.path());
    FakeRepunet service("", &tls);
    const std::vector<utils::UniqueModuleIdentifier> modules = {module(repeat("31", 20), "")};
    {
        auto cloud = client(service, "PrivateSslSupport=true\nTrustedCertificates=" + tls.ca() + "\n", "localhost");
        EXPECT_TRUE(log.contains("SSL communication option for Private Repunet was enabled"));
        cloudutils::CloudDataMap results;
        EXPECT_EQ(cloud->getCloudData(modules, results), 0);
        EXPECT_EQ(results.size(), 1u);
    }
    // The same service, but without TrustedCertificates in the settings. The failed handshake
    // yields code 3, as a refused connection does, with the transport status as the detail.
    auto untrusting = client(service, "PrivateSslSupport=true\n", "localhost");
    cloudutils::CloudDataMap results;
    EXPECT_EQ(untrusting->getCloudData(modules, results), 5000);
    // The peer is refused in the handshake: nothing reaches the service.
    EXPECT_TRUE(log.contains("Error code: 3. Transport status: 20027"));
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(CloudUtilsTest, ThroughTheConfiguredProxy)
{
    FakeRepunet service("");
    const std::vector<utils::UniqueModuleIdentifier> modules = {module(repeat("41", 20), "")};
    for (const bool withUser : {false, true})
    {
        // A new proxy in each round keeps the records apart; a single record also shows that the
        // request passed without being asked for credentials.
        vqtest::PeerProcess proxy("[{}]", nullptr, true);
        auto cloud = client(service, "[Proxy]\nEnabled=true\nAddress=127.0.0.1\nPort=" + std::to_string(proxy.port()) +
                                         (withUser ? "\nUser=alice\nPassword=pw\n" : "\n"));
        cloudutils::CloudDataMap results;
        EXPECT_EQ(cloud->getCloudData(modules, results), 0);
        const auto seen = proxy.records();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].bytes.rfind("POST http://127.0.0.1:" + std::to_string(service.port()) + "/ HTTP/1.1\r\n", 0),
                  0u);
        EXPECT_NE(seen[0].bytes.find("Proxy-Connection: Keep-Alive\r\n"), std::string::npos);
        // Credentials go to a proxy only when it asks for them.
        EXPECT_EQ(seen[0].bytes.find("Proxy-Authorization:"), std::string::npos);
    }
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(CloudUtilsTest, PrivateServerKeySettings)
{
    FakeRepunet service("");
    struct Case
    {
        std::string key;
        const char* line;
    };
    // The bad keys are one cut to 62 digits, one a byte too long and one whose first pair is not
    // hexadecimal. A key that fails to load does not stop the client: the server name and SSL
    // settings still apply and pings succeed, but data queries end in 7011.
    const std::vector<Case> cases = {
        {std::string(FakeRepunet::kPublicKey).substr(0, 62), "Failed to load custom key for Private Repunet"},
        {std::string(FakeRepunet::kPublicKey) + "00", "Failed to load custom key for Private Repunet"},
        {"zz" + std::string(FakeRepunet::kPublicKey).substr(2), "Failed to load custom key for Private Repunet"},
        {FakeRepunet::kPublicKey, "Custom key for Private Repunet was applied"},
    };
    for (const auto& c : cases)
    {
        log.clear();
        const auto ini = dir / "VqServer.ini";
        std::ofstream(ini) << "[RepunetConnection]\nPrivateServerName=127.0.0.1\nServerPort=" << service.port()
                           << "\nPrivateServerPublicKey=" << c.key << "\nPrivateSslSupport=false\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        auto cloud = cloudutils::createCloudUtils(false, *configuration, log, vqtest::realTime(),
                                                  [](std::int64_t) { return false; });
        EXPECT_TRUE(log.contains(c.line)) << c.key;
        EXPECT_TRUE(log.contains("Custom server name for Private Repunet was applied"));
        EXPECT_TRUE(log.contains("SSL communication option for Private Repunet was disabled"));
        // Only the applied key verifies the service's replies.
        const bool applied = c.key == FakeRepunet::kPublicKey;
        EXPECT_EQ(cloud->checkConnection(), 0);  // ping replies carry no signature
        cloudutils::CloudDataMap results;
        EXPECT_EQ(
            cloud->getCloudData(std::vector<utils::UniqueModuleIdentifier>{module(repeat("51", 20), "")}, results),
            applied ? 0 : 7011)
            << c.key;
    }
}

// Until the deployment names a service, the client says so once (below the error level: nothing is broken) and
// asks nobody; naming the public service's host alone is enough to query it.
TEST_F(CloudUtilsTest, OnlyANamedServiceIsQueried)
{
    FakeRepunet service("");
    struct Case
    {
        std::string settings;
        bool named;
    };
    // An absent name, an empty one and the .example host all count as unnamed.
    const std::vector<Case> cases = {
        {"", false},
        {"[RepunetConnection]\nServerName=query.repun1.example\n", false},
        {"[RepunetConnection]\nServerName=\n", false},
        {"[RepunetConnection]\nServerName=127.0.0.1\nServerPort=" + std::to_string(service.port()) + "\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        log.clear();
        waits.clear();
        const auto ini = dir / "VqServer.ini";
        std::ofstream(ini) << c.settings;
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // The cases share one service, so new requests are counted from here.
        const std::size_t asked = service.requests().size();
        auto cloud =
            cloudutils::createCloudUtils(false, *configuration, log, vqtest::realTime(), [this](std::int64_t ticks) {
                waits.push_back(ticks);
                return false;
            });
        cloudutils::CloudDataMap results;
        const std::vector<utils::UniqueModuleIdentifier> modules = {module(repeat("71", 20), repeat("72", 32))};
        if (c.named)
        {
            EXPECT_EQ(cloud->checkConnection(), 0);
            EXPECT_EQ(service.requests().size(), asked + 1);
            EXPECT_FALSE(log.contains("not configured"));
            continue;
        }
        EXPECT_EQ(cloud->checkConnection(), cloudutils::kReputationServiceNotConfigured);
        EXPECT_EQ(cloud->getCloudData(modules, results), cloudutils::kReputationServiceNotConfigured);
        EXPECT_TRUE(results.empty());
        EXPECT_TRUE(waits.empty()) << "nothing was sent, so nothing is retried";
        const auto lines = log.lines();
        // Two calls were refused above, yet the notice appears once.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, Info);
        EXPECT_EQ(lines[0].second.rfind("Warning: the reputation service is not configured", 0), 0u) << lines[0].second;
    }
}

TEST_F(CloudUtilsTest, OneClientServesManyThreadsAtOnce)
{
    const std::string known1 = repeat("61", 20), known256 = repeat("62", 32);
    // 17 is 0x11: reputation 1 and age step 1, an age of 2, and byte4 of 1 makes the volume 10. 34
    // is 0x22: reputation 2 and age step 2, an age of 3, with volume 100.
    FakeRepunet service("\"serverId\": 3, \"records\": {"
                        "\"" +
                        known1 +
                        "\": {\"status\": 4, \"byte3\": 17, \"byte4\": 1},"
                        "\"" +
                        known256 + "\": {\"status\": 6, \"byte3\": 34, \"byte4\": 2}}");
    auto cloud = client(service);
    const std::vector<utils::UniqueModuleIdentifier> modules = {module(known1, ""), module("", known256)};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i)
            {
                cloudutils::CloudDataMap results;
                // The size is tested before at(), which throws for a missing key; an exception
                // that leaves a thread's function would end the whole run.
                if (cloud->getCloudData(modules, results) != 0 || results.size() != 2 ||
                    results.at(modules[0]) != record(4, 2, 1, 10) || results.at(modules[1]) != record(6, 3, 2, 100))
                    ++wrong;
            }
        });
    // The threads use cloud, modules and wrong by reference, so they have to finish before the
    // count is read and before those locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // 6 threads times 4 rounds times 2 digests make 48. Requests come to the same number, since in
    // each round one digest goes by SHA-256 and the other by SHA-1.
    EXPECT_EQ(cloud->getQueriedHashesCount(), 48);
    EXPECT_EQ(service.requests().size(), 48u);
    EXPECT_TRUE(waits.empty());
}

}  // namespace
