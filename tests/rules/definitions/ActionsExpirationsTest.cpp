#include "rules/definitions/ActionsExpirations.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "support/RecordingReporter.h"

namespace
{

constexpr std::uint32_t kill = 0x400;
constexpr std::uint32_t killParent = 0x800;
constexpr std::uint32_t all = 0x1DBED78;
constexpr std::int64_t minute = 600'000'000;

// Sorted for comparison, in minutes.
std::map<std::uint32_t, std::int64_t> minutes(const rulez::ActionsExpirations& expirations)
{
    std::map<std::uint32_t, std::int64_t> result;
    for (const auto& [flag, duration] : expirations)
        result[flag] = duration.count() / minute;
    return result;
}

std::string failure(const std::string& text)
{
    try
    {
        rulez::parseActionsExpirations(text);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "parsed";
}

TEST(ParseActionsExpirations, PairsOfActionAndDuration)
{
    EXPECT_TRUE(rulez::parseActionsExpirations("").empty());
    EXPECT_EQ(minutes(rulez::parseActionsExpirations("KillProcess,2h,All,1d")),
              (std::map<std::uint32_t, std::int64_t>{{kill, 120}, {all, 1440}}));
    EXPECT_EQ(minutes(rulez::parseActionsExpirations(" killprocess ,1h,KillProcess,3m")),
              (std::map<std::uint32_t, std::int64_t>{{kill, 3}}));
    EXPECT_EQ(rulez::parseActionsExpirations("KillProcess,0").at(kill).count(), 0);
    EXPECT_EQ(rulez::parseActionsExpirations("SubmitModuleToSandvault,90s").at(0x1000000).count(), 900'000'000);

    struct Case
    {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"KillProcess", "Invalid Rules Actions Expirations: KillProcess "},
        {"KillProcess,1h,All", "Invalid Rules Actions Expirations: KillProcess,1h,All "},
        {"all,1h", "Invalid Rule Action Expiration, rule: all, expiration time: 1h"},
        {"KillProcess, 1h", "Invalid Rule Action Expiration, rule: KillProcess, expiration time:  1h"},
        {"TriggerDetection,1h", "Invalid Rule Action Expiration, rule: TriggerDetection, expiration time: 1h"},
        {"KillProcess,5", "Invalid Rule Action Expiration, rule: KillProcess, expiration time: 5"},
        {",", "Invalid Rule Action Expiration, rule: , expiration time: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.text), c.message) << c.text;
}

struct Configured
{
    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations{dir.path().string(), (dir / "VqServer").string()};
    vqtest::RecordingReporter reporter;

    rulez::ActionsExpirations load(const std::string& ini,
                                   utils::ConfigurationManager::Role role = utils::ConfigurationManager::Role::Server)
    {
        configtest::writeFile(dir / "VqServer.ini", ini);
        utils::ConfigurationManager configuration(DummyIReporting::instance(), dir / "VqServer.ini", role, nullptr,
                                                  std::nullopt, &environment, &locations);
        return rulez::loadActionsExpirations(configuration, reporter);
    }
};

TEST(LoadActionsExpirations, DefaultsFillWhatTheSettingLeavesOpen)
{
    const std::map<std::uint32_t, std::int64_t> defaults{{kill, 30}, {killParent, 30}, {all, 60}};
    Configured empty;
    EXPECT_EQ(minutes(empty.load("")), defaults);

    Configured one;
    EXPECT_EQ(minutes(one.load("[Server]\nActionsExpirations=KillProcess,10m\n")),
              (std::map<std::uint32_t, std::int64_t>{{kill, 10}, {killParent, 30}, {all, 60}}));

    Configured withAll;
    EXPECT_EQ(minutes(withAll.load("[Server]\nActionsExpirations=All,2h\n")),
              (std::map<std::uint32_t, std::int64_t>{{all, 120}}));

    Configured agent;
    EXPECT_EQ(minutes(agent.load("[Server]\nActionsExpirations=All,2h\n[Agent]\nActionsExpirations=All,3h\n",
                                 utils::ConfigurationManager::Role::Agent)),
              (std::map<std::uint32_t, std::int64_t>{{all, 180}}));
    EXPECT_TRUE(agent.reporter.lines().empty());
}

TEST(LoadActionsExpirations, BadSettingIsReportedAndTheDefaultsApply)
{
    Configured bad;
    EXPECT_EQ(minutes(bad.load("[Server]\nActionsExpirations=KillProcess,2h,Reboot\n")),
              (std::map<std::uint32_t, std::int64_t>{{kill, 30}, {killParent, 30}, {all, 60}}));
    const auto lines = bad.reporter.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().first, 2);
    EXPECT_EQ(lines.front().second,
              "Failed to load Rules Actions Expirations. Invalid Rules Actions Expirations: KillProcess,2h,Reboot ");
}

}  // namespace
