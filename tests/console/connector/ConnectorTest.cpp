#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "console/connector/ConnectorSelection.h"
#include "console/connector/ConsoleVersion.h"
#include "console/connector/GrpcChannelSettings.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/connector/KorvanOrvelGrpcSettings.h"
#include "console/connector/TalisoDispatcherSettings.h"
#include "console/legacy/TALISOBrokwireDispatcher.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/console/legacy/FakeBrokwire.h"
#include "tests/console/legacy/TestCertificates.h"

namespace
{

TEST(ConsoleVersionTest, ParsesUpToFourPartsAndCountsUnreadablePartsAsZero)
{
    struct Case
    {
        const char* text;
        console::ConsoleVersion expected;
    };
    const Case cases[] = {
        {"10.1.17.0", {10, 1, 17, 0}}, {"7.2", {7, 2, 0, 0}}, {"8.x.5.1", {8, 0, 5, 1}}, {"70000.1.2.3", {0, 1, 2, 3}},
        {"1.2.3.4.5", {1, 2, 3, 4}},   {"", {0, 0, 0, 0}},    {"9.1b.2", {9, 0, 2, 0}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(console::ConsoleVersion::parse(item.text), item.expected);
    }
    EXPECT_EQ(console::ConsoleVersion::fromPacked(console::ConsoleVersion{1, 2, 3, 4}.packed()),
              (console::ConsoleVersion{1, 2, 3, 4}));
    EXPECT_EQ((console::ConsoleVersion{1, 2, 3, 4}.packed()), 0x0004000300020001u);
}

// A connector that only knows a console version: the interface's own answers are what is tested.
class VersionOnlyConnector : public console::IKorvanOrvelConnector
{
public:
    explicit VersionOnlyConnector(std::optional<console::ConsoleVersion> version) : m_version(version) {}
    std::optional<console::ConsoleVersion> getServerVersion() const override { return m_version; }
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override { return {}; }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }

private:
    std::optional<console::ConsoleVersion> m_version;
};

TEST(IKorvanOrvelConnectorTest, VersionAnswersFollowTheConsoleVersion)
{
    struct Case
    {
        console::ConsoleVersion version;
        int level;
        bool atLeast_7_1_248;
        bool atLeast_10_1_17;
    };
    const Case cases[] = {
        {{7, 1, 247, 9}, 0, false, false}, {{7, 1, 248, 0}, 0, true, false},  {{8, 0, 1257, 0}, 0, true, false},
        {{8, 0, 1258, 0}, 1, true, false}, {{8, 1, 0, 0}, 2, true, false},    {{8, 9, 0, 0}, 2, true, false},
        {{9, 0, 0, 0}, 3, true, false},    {{10, 1, 16, 99}, 3, true, false}, {{10, 1, 17, 0}, 3, true, true},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.version.toString());
        VersionOnlyConnector connector(item.version);
        EXPECT_EQ(connector.extendedAccessRightsLevel(), item.level);
        EXPECT_EQ(connector.serverAtLeast_7_1_248(), item.atLeast_7_1_248);
        EXPECT_EQ(connector.serverAtLeast_10_1_17(), item.atLeast_10_1_17);
        EXPECT_EQ(connector.supportsExtendedUserAccessRights(), item.level > 0);
    }

    VersionOnlyConnector unknown(std::nullopt);
    EXPECT_FALSE(unknown.extendedAccessRightsLevel());
    EXPECT_FALSE(unknown.serverAtLeast_7_0_182());
    EXPECT_FALSE(unknown.serverAtLeast_9_0());
    EXPECT_FALSE(unknown.supportsExtendedUserAccessRights());
}

TEST(IKorvanOrvelConnectorTest, ExchangesAConnectorDoesNotCarryFailInTheirFuture)
{
    VersionOnlyConnector connector(std::nullopt);
    auto future = connector.getAlerts();
    try
    {
        future.get();
        FAIL() << "no error";
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        EXPECT_EQ(e.code(), std::errc::function_not_supported);
    }
    EXPECT_FALSE(
        connector.isTransientError(console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out), "")));
}

TEST(ConnectorSelectionTest, MendrixConnectorLogsItsSettingsWithoutThePassword)
{
    vqtest::TempDir folder("vq-console-settings");
    const std::filesystem::path ini = folder.path() / "server.ini";
    std::ofstream(ini) << "[TalisoServer]\nHost=console.example.test\nPort=2300\nUser=operator\nPassword=hunter2\n"
                          "MaxWaitUntilReady=7\nCaStorePath=certs\nDomainAuth=true\nMaxDisconnnectWait=3s\n"
                          "DisconnnectWaitStep=50ms\nVerifyCert=false\n";
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);

    console::TalisoDispatcherSettings seen;
    auto console = std::make_shared<vqtest::FakeConsole>();
    auto connector =
        console::createMendrixConnector(log, configuration, "https://vq.example.test:8443", time,
                                        [&](const console::TalisoDispatcherSettings& settings, IReporting&) {
                                            seen = settings;
                                            return std::make_unique<vqtest::FakeBrokwire>(console);
                                        });
    ASSERT_NE(connector, nullptr);
    const std::string expected =
        "Creating Mendrix Connector with serverHostname='console.example.test' serverPort=2300 "
        "serverConsoleUrl='https://console.example.test:443/taliso/webconsole/' username='operator' requestTimeout=7s  "
        "enableLogging=false vqServerDetectionEndpoint='https://vq.example.test:8443/console/detection' "
        "vqServerUuid='" +
        boost::uuids::to_string(seen.vqServerUuid) + "' verifyCerts=false certsPath='" +
        (folder.path() / "certs").string() + "' isDomainUser=true maxDisconnnectWait=3s disconnnectWaitStep=50ms";
    EXPECT_TRUE(log.contains(expected)) << expected;
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_EQ(seen.password, "hunter2");
    EXPECT_EQ(seen.vqServerIncidentEndpoint, "https://vq.example.test:8443/console/incident");
    EXPECT_EQ(connector->getConsoleUrl(), "https://console.example.test:443/taliso/webconsole/");
    EXPECT_EQ(connector->getRequestTimeout(), std::chrono::seconds(7));
}

TEST(ConnectorSelectionTest, DefaultsWithoutSettings)
{
    vqtest::TempDir folder("vq-console-settings");
    const std::filesystem::path ini = folder.path() / "server.ini";
    std::ofstream(ini) << "[Server]\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
    const console::TalisoDispatcherSettings settings =
        console::TalisoDispatcherSettings::read(configuration, "https://vq", {});
    EXPECT_EQ(settings.serverHostname, "localhost");
    EXPECT_EQ(settings.serverPort, 2223);
    EXPECT_EQ(settings.serverConsoleUrl, "https://localhost:443/taliso/webconsole/");
    EXPECT_EQ(settings.requestTimeout, std::chrono::seconds(30));
    EXPECT_TRUE(settings.verifyCerts);
    EXPECT_EQ(settings.certsPath, (folder.path() / "ca").string());
    EXPECT_EQ(settings.maxDisconnnectWait, std::chrono::seconds(10));
    EXPECT_EQ(settings.disconnnectWaitStep, std::chrono::milliseconds(200));
    EXPECT_FALSE(settings.libraryLogDirectory);
}

TEST(ConnectorSelectionTest, MissingConsoleLibraryStopsTheConnectorsCreation)
{
    vqtest::TempDir folder("vq-console-settings");
    const std::filesystem::path ini = folder.path() / "server.ini";
    std::ofstream(ini) << "[Server]\n";
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
    try
    {
        console::createMendrixConnector(log, configuration, "https://vq", time);
        FAIL() << "created without the console library";
    }
    catch (const std::system_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("failed to load library 'Brokwire'", 0), 0u) << e.what();
    }
}

TEST(GrpcSettingsTextTest, KeyIsShownOnlyAsItsDigest)
{
    console::GrpcChannelSettings channel;
    channel.targetUri = "console.example.test:443";
    channel.serviceConfigJson = "{}";
    console::KorvanOrvelGrpcSettings settings;
    settings.serverHostname = "console.example.test";
    settings.channel = channel;
    EXPECT_NE(settings.toString().find("grpcChannelConfig='{uri='console.example.test:443' credentials='{INSECURE}' "
                                       "serviceConfigJson='{}'}' transientErrorThreshold='600s'"),
              std::string::npos)
        << settings.toString();

    vqtest::TestCertificate root = vqtest::makeCertificate("Console Root", "", nullptr, true, "Korvan");
    const std::string key = "-----BEGIN PRIVATE KEY-----\nsecret\n-----END PRIVATE KEY-----\n";
    channel.credentials =
        console::GrpcChannelCredentials{vqtest::pemOf(root.certificate.get()), key, "not a certificate"};
    channel.maxReceiveMessageSize = 4096;
    const std::string text = channel.toString();
    // Digest from Python: hashlib.sha1(key).hexdigest().upper()
    EXPECT_EQ(text, "uri='console.example.test:443' credentials='{rootCertificates='CN=Console Root;O=Korvan' "
                    "privateKey='5C1D09B3050228A89C332F0FDEB7C63837F9EA36' certificateChain='not a certificate'}' "
                    "serviceConfigJson='{}' maxReceiveMessageSize='4096'");
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

}  // namespace
