#include "console/connector/ConsoleRightsConnector.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "console/connector/IKorvanOrvelConnector.h"

namespace
{

// A console that answers with the sign-on data it was asked with, so the test sees what the adapter sent.
class AuthzEchoConnector : public console::IKorvanOrvelConnector
{
public:
    std::vector<console::AuthenticationInfo> asked;
    std::vector<UserUuid> forgotten;

    std::optional<console::ConsoleVersion> getServerVersion() const override { return console::ConsoleVersion{8, 1}; }
    std::future<taliso::UserAuthorizationInfo>
    getUserAuthorizationInfo(console::AuthenticationInfo credentials) override
    {
        asked.push_back(credentials);
        std::promise<taliso::UserAuthorizationInfo> answer;
        taliso::UserAuthorizationInfo info;
        info.userUuid = UserUuid(utils::parseUuid("e0000000-0000-0000-0000-000000000001"));
        answer.set_value(info);
        return answer.get_future();
    }
    void forgetUserSession(UserUuid user) override { forgotten.push_back(user); }
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override { return {}; }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }
};

TEST(AuthzConsoleRightsConnector, HandsTheSignOnDataToTheConsoleConnector)
{
    AuthzEchoConnector console;
    console::ConsoleRightsConnector adapter(console);
    EXPECT_EQ(adapter.getExtendedAccessRightsSupport(), 2);
    EXPECT_EQ(adapter.getRequestTimeout(), console.getRequestTimeout());

    const web::IConsoleRightsConnector::UserUuid user(utils::parseUuid("e0000000-0000-0000-0000-000000000002"));
    web::SignOnInfo byName;
    byName.credentials = web::SignOnCredentials{"DOMAIN\\ann", "pw", true, std::string("123456")};
    byName.user = user;
    byName.language = 3;
    web::SignOnInfo byToken;
    byToken.credentials = web::SignOnToken{"one-time"};
    EXPECT_EQ(utils::toUuidString(adapter.getUserAuthorizationInfo(byName).get().userUuid),
              "e0000000-0000-0000-0000-000000000001");
    adapter.getUserAuthorizationInfo(byToken).get();

    ASSERT_EQ(console.asked.size(), 2u);
    const auto& name = std::get<console::UserNameCredentials>(console.asked[0].credentials);
    EXPECT_EQ(name.userName, "DOMAIN\\ann");
    EXPECT_EQ(name.password, "pw");
    EXPECT_TRUE(name.domainUser);
    EXPECT_EQ(name.secondFactorCode, std::optional<std::string>("123456"));
    EXPECT_EQ(console.asked[0].userUuid, user);
    EXPECT_EQ(console.asked[0].languageId, std::optional<std::int32_t>(3));
    EXPECT_EQ(std::get<console::OneTimeTokenCredentials>(console.asked[1].credentials).token, "one-time");

    adapter.forgetUserSession(user);
    EXPECT_EQ(console.forgotten, std::vector{user});
}

}  // namespace
