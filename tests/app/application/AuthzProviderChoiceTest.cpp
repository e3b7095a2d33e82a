/*
 * Checks which provider chooseAuthorizationProvider returns for combinations of cloud mode, the
 * switch asking for Taliso users and the presence of a connector. Users come from the ini file
 * unless the switch is on and a connector is given; only then does the cloud flag pick between the
 * two connector-backed providers. The test tells the results apart by dynamic_cast, and also
 * queries an ini provider and the on-premises one to show that the configuration and the connector
 * really reach them.
 */
#include "app/application/AuthorizationProviderChoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "support/FakeGroupsManager.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"
#include "web/auth/IConsoleRightsConnector.h"
#include "web/auth/IniFileAuthorizationProvider.h"
#include "web/auth/KorvanOrvelAuthorizationProvider.h"
#include "web/auth/KorvanOrvelCloudAuthorizationProvider.h"

namespace
{

// Plays a connected console. The 2 is what supportLevel() has to give back below. The empty
// futures have no shared state, so this class only suits tests in which the provider does not wait
// for an answer.
class AuthzChoiceConnector : public web::IConsoleRightsConnector
{
public:
    std::optional<int> getExtendedAccessRightsSupport() const override { return 2; }
    utils::Ticks getRequestTimeout() const override { return utils::Ticks(utils::kTicksPerSecond); }
    std::future<std::vector<UserUuid>> getEnabledUsers() override { return {}; }
    std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(const web::SignOnInfo&) override { return {}; }
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(const UserUuid&) override { return {}; }
    void forgetUserSession(const UserUuid&) override {}
};

TEST(AuthzProviderChoice, TheConsoleProvidesTheUsersOnlyWhenAskedToAndConnected)
{
    vqtest::TempDir dir("vq-authz-choice");
    vqtest::RecordingReporter reporter;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the manager gets its path.
    std::ofstream(dir / "VqServer.ini") << "[MockUsers]\nann=pw,f0000000-0000-0000-0000-000000000001,admin\n";
    utils::ConfigurationManager configuration(reporter, dir / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    vqtest::FakeGroupsManager groupsManager;
    AuthzChoiceConnector connector;
    const auto choose = [&](bool cloud, bool talisoUsers, web::IConsoleRightsConnector* withConnector) {
        return application::chooseAuthorizationProvider(reporter, configuration, cloud, talisoUsers, withConnector,
                                                        groupsManager, vqtest::realTime());
    };
    const web::AuthorizationProvider::UserUuid ann(utils::parseUuid("f0000000-0000-0000-0000-000000000001"));

    // Two ways to end at the ini file, whatever cloud says: not asked for while connected, and
    // asked for without a connector.
    for (bool cloud : {false, true})
    {
        auto ini = choose(cloud, false, &connector);
        EXPECT_NE(dynamic_cast<web::IniFileAuthorizationProvider*>(ini.get()), nullptr) << cloud;
        EXPECT_TRUE(ini->isUserKnown(ann));
        EXPECT_NE(dynamic_cast<web::IniFileAuthorizationProvider*>(choose(cloud, true, nullptr).get()), nullptr);
    }
    auto premises = choose(false, true, &connector);
    auto* onPremises = dynamic_cast<web::KorvanOrvelAuthorizationProvider*>(premises.get());
    ASSERT_NE(onPremises, nullptr);
    // A cast to a base class succeeds for derived objects too, so this second cast is what rules
    // out the cloud provider.
    EXPECT_EQ(dynamic_cast<web::KorvanOrvelCloudAuthorizationProvider*>(premises.get()), nullptr);
    EXPECT_EQ(onPremises->supportLevel(), 2);
    EXPECT_NE(dynamic_cast<web::KorvanOrvelCloudAuthorizationProvider*>(choose(true, true, &connector).get()), nullptr);
}

}  // namespace
