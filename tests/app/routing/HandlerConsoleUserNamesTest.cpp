#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/routing/ConsoleUserNameSource.h"
#include "common/utils/UuidText.h"
#include "console/connector/IKorvanOrvelConnector.h"

namespace
{

// A connector that answers only what the handlers ask of it; the interface's own bodies answer the rest.
class HandlerConsoleUserNamesBare : public console::IKorvanOrvelConnector
{
public:
    std::optional<console::ConsoleVersion> getServerVersion() const override { return std::nullopt; }
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override { return {}; }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }
};

class HandlerConsoleUserNamesConnector : public HandlerConsoleUserNamesBare
{
public:
    std::future<std::string> getUserName(UserUuid user) override
    {
        std::promise<std::string> answer;
        answer.set_value("name of " + utils::toUuidString(user));
        return answer.get_future();
    }
};

TEST(HandlerConsoleUserNamesTest, TheConnectorAnswersForTheUser)
{
    HandlerConsoleUserNamesConnector connector;
    application::ConsoleUserNameSource source(connector);
    const auto user = utils::parseUuid("aaaaaaaa-0000-0000-0000-000000000001");
    EXPECT_EQ(source.getUserName(user).get(), "name of aaaaaaaa-0000-0000-0000-000000000001");

    // A connector that cannot ask answers with its error, which the caller sees through the future.
    HandlerConsoleUserNamesBare bare;
    application::ConsoleUserNameSource unsupported(bare);
    auto failed = unsupported.getUserName(user);
    EXPECT_THROW(failed.get(), std::exception);
}

}  // namespace
