#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/NullNotificationHandler.h"
#include "support/TempDir.h"
#include "tasks/maintenance/DbNotificationsToConsole.h"

namespace
{

// Records what reaches the console's handler.
class RecordingHandler : public vqtest::NullNotificationHandler
{
public:
    void onPurgeFailed(int value) override { calls.push_back("purgeFailed " + std::to_string(value)); }
    void onTooLargeEstimatedDbSize(const std::string& location, std::uint64_t bytes) override
    {
        calls.push_back("tooLarge " + location + " " + std::to_string(bytes));
    }
    void onDbSettingOn(const std::string& setting) override { calls.push_back("setting " + setting); }

    std::vector<std::string> calls;
};

// The mount point as df reports it.
std::string mountPointByDf(const std::string& path)
{
    std::string output;
    FILE* pipe = ::popen(("df --output=target '" + path + "' | tail -n 1").c_str(), "r");
    std::array<char, 512> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    if (pipe)
        ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

TEST(DbNotificationsToConsoleTest, TheDatabaseMaintenanceReachesTheConsoleNamingTheDiskByItsMountPoint)
{
    vqtest::TempDir dir("vq-dbnotif");
    std::filesystem::create_directories(dir.path() / "mysql" / "data");
    RecordingHandler handler;
    tasks::DbNotificationsToConsole notifications(&handler);
    const std::string disk = mountPointByDf((dir.path() / "mysql" / "data").string());
    ASSERT_FALSE(disk.empty());
    notifications.onTooLargeEstimatedDbSize(dir.path() / "mysql" / "data", 5000);
    notifications.onDbSettingOn("general_log ON");
    notifications.onPurgeFailed(17);
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"tooLarge " + disk + " 5000", "setting general_log ON", "purgeFailed 17"}));
    EXPECT_EQ(tasks::DbNotificationsToConsole::diskOf("/proc/self"), "/proc");
    EXPECT_EQ(tasks::DbNotificationsToConsole::diskOf("/no/such/folder"), "/no/such/folder");
}

}  // namespace
