// The remote connector's switch on a real listener on 127.0.0.1, with the real connector handler running
// the project's stand-in for the connector program.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/routing/ServerSettingsRoutes.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "support/Eventually.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/remlink/RemlinkHandler.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/server/AsioServer.h"
#include "web/settings/RemlinkRestHandler.h"

namespace
{

constexpr const char* kFunctionUri = "https://fn.example/api";
constexpr const char* kFunctionKey = "function-key-0123";

// bob holds no right that a route asks for.
class AliceOnly : public web::IAuthorizationProvider
{
public:
    bool authorize(const jwt::Token::UserUuid& user, const std::string&,
                   std::span<const taliso::AccessRight> rights) override
    {
        return rights.empty() || utils::toUuidString(user.uuid()) != webtest::bobUuid;
    }
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

class RemlinkRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path() / "data");
        std::ofstream(folder.path() / "VqServer.ini")
            << "[Server]\nAppDataDir=" << (folder.path() / "data").string()
            << "\nPortForSecureWeb=8443\n[Remlink]\nPath=" << VQ_SOURCE_DIR "/scripts/remlink-standin"
            << "\nTimeoutInSeconds=20\n";
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, folder.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(log, folder.path() / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy));
        std::filesystem::create_directories(folder.path() / "credentials");
        credentials = std::make_shared<utils::RegistryCredentialsStore>(folder.path() / "credentials");
        ASSERT_TRUE(credentials->write(utils::CredentialKind::RemlinkFunction, std::string(kFunctionUri),
                                       std::string(kFunctionKey), utils::CredentialsStore::Role::Server));
        connector = std::make_unique<tasks::RemlinkHandler>(log, *configuration, vqtest::realTime(), credentials);

        gate =
            std::make_shared<web::RequestAuthHandler>(log, &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        web::ListenerConfiguration listener;
        listener.threadCount = [] { return 2u; };
        listener.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(log, listener, nullptr, vqtest::realTime(), "ConsoleServer");
        application::ServerSettingsHandlers handlers;
        handlers.remlink = std::make_shared<web::RemlinkRestHandler>(nullptr, *connector);
        application::addServerSettingsRoutes(*server, *gate, audit, nullptr, handlers);
        ASSERT_TRUE(server->start());
    }

    void TearDown() override
    {
        server->stop();
        connector.reset();
    }

    httptest::RawReply post(const char* path, const char* user = webtest::aliceUuid)
    {
        return httptest::roundTrip(server->localPort(),
                                   fmt::format("POST {} HTTP/1.1\r\nHost: console\r\nAuthorization: Bearer {}\r\n"
                                               "Content-Length: 0\r\n\r\n",
                                               path, webtest::userToken(user)));
    }

    vqtest::TempDir folder{"vq-remlink-routes"};
    vqtest::RecordingReporter log{0};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::shared_ptr<utils::RegistryCredentialsStore> credentials;
    std::unique_ptr<tasks::RemlinkHandler> connector;
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);
    webtest::FakeAuthentication authentication;
    AliceOnly authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::unique_ptr<web::AsioServer> server;
};

TEST_F(RemlinkRoutesTest, EnablingRegistersAndDisablingSwitchesOff)
{
    EXPECT_EQ(post("/FRONTEND/REMLINK/ENABLE", webtest::bobUuid).status(), 403);
    EXPECT_FALSE(configuration->findValue("Remlink.Enabled"));

    // The registration answers the request itself once the program has told its status; the audit record of
    // that answer follows it.
    const httptest::RawReply enabled = post("/FRONTEND/REMLINK/ENABLE");
    ASSERT_EQ(enabled.status(), 200) << enabled.bytes;
    const std::string address =
        utils::JsonValue::parseTextDefault(enabled.body())->asObject().find("message")->asString();
    EXPECT_EQ(address.rfind(std::string(kFunctionUri) + "/relay/", 0), 0u) << address;
    EXPECT_EQ(configuration->findValue("Remlink.Enabled"), "true");
    EXPECT_TRUE(vqtest::eventually([&] {
        const auto records = auditStore.records();
        return !records.empty() && records.back().status == 0;
    })) << "the last audit record is of the successful registration";

    EXPECT_EQ(post("/FRONTEND/REMLINK/DISABLE", webtest::bobUuid).status(), 403);
    EXPECT_EQ(configuration->findValue("Remlink.Enabled"), "true");
    const httptest::RawReply disabled = post("/FRONTEND/REMLINK/DISABLE");
    EXPECT_EQ(disabled.status(), 200);
    EXPECT_EQ(configuration->findValue("Remlink.Enabled"), "false");
    EXPECT_EQ(configuration->findValue("Remlink.Uri"), "");
    // Disabling what no longer runs still switches it off.
    EXPECT_EQ(post("/FRONTEND/REMLINK/DISABLE").status(), 200);
    EXPECT_FALSE(log.contains(kFunctionKey));
}

TEST_F(RemlinkRoutesTest, EnablingWithoutCredentialsAnswers500AtOnce)
{
    ASSERT_TRUE(credentials->write(utils::CredentialKind::RemlinkFunction, std::string(kFunctionUri), std::string(),
                                   utils::CredentialsStore::Role::Server));
    EXPECT_EQ(post("/FRONTEND/REMLINK/ENABLE").status(), 500);
    EXPECT_FALSE(configuration->findValue("Remlink.Enabled"));
    ASSERT_TRUE(vqtest::eventually([&] { return !auditStore.records().empty(); }));
    EXPECT_EQ(auditStore.records().back().status, 2);
}

}  // namespace
