/*
 * Checks which servers are planned from the listener settings. Each case writes its lines to a
 * temporary ini file, loads the configuration from it and compares the resulting layout: whether
 * there is a redirection, the web console's name and security, and whether it also serves the
 * agents' data.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/application/Configuration.h"
#include "app/application/ServerLayout.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/reporting/IReporting.h"

namespace
{

class ServerLayoutTest : public ::testing::Test
{
protected:
    ServerLayoutTest() : locations((dir / "data").string(), (dir / "VqServer").string()) {}

    // The manager is kept in the fixture and used twice, to load the Configuration and directly by
    // planServers. Each call overwrites the file and replaces the manager, so cases do not affect
    // each other.
    application::ServerLayout plan(const std::string& lines)
    {
        configtest::writeFile(dir / "VqServer.ini", "[Server]\n" + lines);
        manager = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server, nullptr,
                                                                std::nullopt, &environment, &locations);
        return application::planServers(*manager, application::Configuration::load(*manager, nullptr, 4));
    }

    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    std::unique_ptr<utils::ConfigurationManager> manager;
};

TEST_F(ServerLayoutTest, ListenerSettingsDecideTheServers)
{
    // With no settings the console is secure and separate from the data server. Giving both HTTPS
    // ports the value 9000 makes them one server.
    const struct
    {
        const char* lines;
        bool redirection;
        const char* webConsole;
        bool shared;
    } cases[] = {
        {"", true, "SecureFrontendServer", false},
        {"PortForSecureWeb=9000\nPortForAgents=9000\n", true, "SecureFrontendServer", true},
        {"useUnsecureConnection=true\n", false, "UnsecureFrontendServer", false},
        // The plain console serves the agents too when the two HTTPS ports agree, whatever the plain port.
        {"useUnsecureConnection=true\nPortForWeb=8080\nPortForSecureWeb=8093\n", false, "UnsecureFrontendServer", true},
    };
    for (const auto& c : cases)
    {
        const application::ServerLayout layout = plan(c.lines);
        EXPECT_EQ(layout.redirection, c.redirection) << c.lines;
        EXPECT_EQ(layout.webConsoleName, c.webConsole) << c.lines;
        // Compared with the redirection column on purpose: in these cases a redirection is planned
        // exactly when the console is secure.
        EXPECT_EQ(layout.webConsoleSecure, c.redirection) << c.lines;
        EXPECT_EQ(layout.dataServerIsWebConsole, c.shared) << c.lines;
    }
}

}  // namespace
