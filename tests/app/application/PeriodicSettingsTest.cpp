/*
 * Checks how periods are read from the server's ini file. Each test writes a [Server] section into
 * a temporary directory, loads it through a real ConfigurationManager and compares the duration
 * read with the expected one. The default passed by the caller must come back when the setting is
 * missing, and for minutes or durations also when the text is not accepted.
 */
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/application/PeriodicSettings.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/reporting/IReporting.h"

namespace
{

class PeriodicSettingsTest : public ::testing::Test
{
protected:
    PeriodicSettingsTest() : locations((dir / "data").string(), (dir / "VqServer").string()) {}

    // Rewrites the ini file and replaces the manager, so a reference from an earlier call is
    // dangling after the next one.
    const utils::ConfigurationManager& withServer(const std::string& lines)
    {
        configtest::writeFile(dir / "VqServer.ini", "[Server]\n" + lines);
        manager = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server, nullptr,
                                                                std::nullopt, &environment, &locations);
        return *manager;
    }

    // Must stay declared before locations, whose constructor arguments are built from it; members
    // are initialised in declaration order.
    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    std::unique_ptr<utils::ConfigurationManager> manager;
};

TEST_F(PeriodicSettingsTest, PlainNumberCountsMinutesAndUnitsGiveDurations)
{
    using std::chrono::minutes;
    using std::chrono::seconds;
    // A bare 5 means minutes, while 30s and 2h carry their own unit. Zero is a valid value and not
    // a reason for the default. Text, a negative number and a spelled-out unit all give the
    // default of one minute.
    const struct
    {
        const char* value;
        utils::Ticks expected;
    } cases[] = {
        {"5", minutes(5)},    {"30s", seconds(30)}, {"2h", std::chrono::hours(2)}, {"0", minutes(0)},
        {"soon", minutes(1)}, {"-3", minutes(1)},   {"5 minutes", minutes(1)},
    };
    for (const auto& c : cases)
    {
        const auto& configuration = withServer(std::string("TALISOAuditExportInterval=") + c.value + "\n");
        EXPECT_EQ(application::readMinutesOrDuration(configuration, "Server.TALISOAuditExportInterval", minutes(1)),
                  c.expected)
            << c.value;
    }
    EXPECT_EQ(application::readMinutesOrDuration(withServer(""), "Server.TALISOAuditExportInterval", minutes(1)),
              minutes(1));
}

// Here the number counts hours, and the default is a plain number of hours too: 4 becomes four
// hours when the line is missing.
TEST_F(PeriodicSettingsTest, HoursSetting)
{
    EXPECT_EQ(application::readHours(withServer("LogDatabaseDebugMessagesPeriodInHours=2\n"),
                                     "Server.LogDatabaseDebugMessagesPeriodInHours", 4),
              std::chrono::hours(2));
    EXPECT_EQ(application::readHours(withServer(""), "Server.LogDatabaseDebugMessagesPeriodInHours", 4),
              std::chrono::hours(4));
}

}  // namespace
