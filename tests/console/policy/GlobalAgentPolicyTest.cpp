/*
 * Checks how the connection data for the global agent policy is read, how it is masked for the
 * log, and what the job reports about its outcome. The fixture writes an ini file into a temporary
 * directory, builds a ConfigurationManager on it with a fake environment and fake locations, and
 * passes that to the reader together with a store holding one secret. The log tests need no
 * configuration: they work on a connection filled by hand and on a recording reporter.
 */
#include <map>
#include <memory>
#include <string>

#include <stdexcept>

#include <gtest/gtest.h>

#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/CredentialsStore.h"
#include "console/policy/GlobalAgentPolicy.h"
#include "support/RecordingReporter.h"

namespace
{

using console::GlobalPolicyConnection;

// Answers for the agent certificate alone, so a reader that asks for another kind of credential
// gets no password. Writing and removing report failure.
class OneSecretStore : public utils::CredentialsStore
{
public:
    bool read(utils::CredentialKind kind, std::string& user, std::string& secret, Role) override
    {
        if (kind != utils::CredentialKind::AgentCertificate || !stored)
            return false;
        // The secret has no user name, so whatever the caller left in the variable is cleared.
        user.clear();
        secret = *stored;
        return true;
    }
    bool write(utils::CredentialKind, const std::optional<std::string>&, const std::optional<std::string>&,
               Role) override
    {
        return false;
    }
    bool remove(utils::CredentialKind, Role) override { return false; }

    // Unset means that read reports failure, which differs from a stored empty secret.
    std::optional<std::string> stored;
};

class GlobalAgentPolicyTest : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, so dir exists by the time its paths are
    // taken here.
    GlobalAgentPolicyTest() : locations((dir / "data").string(), (dir / "VqServer").string()) {}

    std::optional<GlobalPolicyConnection> read(const std::string& section, bool cloud)
    {
        // Callers pass the keys alone, as the section header is added here. Each call writes the
        // file and builds a new manager, so one test can try several configurations in turn.
        configtest::writeFile(dir / "VqServer.ini", "[GlobalAgentPolicy]\n" + section);
        manager = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server, nullptr,
                                                                std::nullopt, &environment, &locations);
        return console::readGlobalPolicyConnection(*manager, &store, cloud);
    }

    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    OneSecretStore store;
    // Declared last and so destroyed first, before the environment and locations whose addresses
    // it was given.
    std::unique_ptr<utils::ConfigurationManager> manager;
};

TEST_F(GlobalAgentPolicyTest, NothingToPushWithoutCertificateAddressOrPort)
{
    // Five ways to be incomplete: no certificate, an empty one, no address, no port, and port 0,
    // which counts as no port.
    EXPECT_FALSE(read("ServerAddress=srv\nServerDataPort=8093\n", false));
    EXPECT_FALSE(read("AgentCert=\nServerAddress=srv\nServerDataPort=8093\n", false));
    EXPECT_FALSE(read("AgentCert=base64:QUJD\nServerDataPort=8093\n", false));
    EXPECT_FALSE(read("AgentCert=base64:QUJD\nServerAddress=srv\n", false));
    EXPECT_FALSE(read("AgentCert=base64:QUJD\nServerAddress=srv\nServerDataPort=0\n", false));
}

TEST_F(GlobalAgentPolicyTest, PasswordComesFromTheStoreOnThePremisesAndFromSettingsInTheCloud)
{
    // Store and ini file hold different passwords, so the result shows which source was read.
    store.stored = "from-store";
    const std::string section =
        "AgentCert=base64:QUJD\nServerAddress=srv.example\nServerDataPort=8093\nAgentCertPassword=from-ini\n";

    auto premises = read(section, false);
    ASSERT_TRUE(premises);
    EXPECT_EQ(premises->serverAddress, "srv.example");
    EXPECT_EQ(premises->serverDataPort, 8093);
    EXPECT_EQ(premises->agentCertificate, "base64:QUJD");
    EXPECT_EQ(premises->certificatePassword, "from-store");

    // The store still has its secret here, so the cloud case must prefer the setting and not
    // merely fall back to it.
    auto cloud = read(section, true);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->certificatePassword, "from-ini");
}

TEST(GlobalAgentPolicyLogTest, LoggedPolicyCarriesNeitherCertificateNorPassword)
{
    GlobalPolicyConnection connection;
    connection.serverAddress = "srv.example";
    connection.serverDataPort = 8093;
    connection.agentCertificate = "base64:MIIKcert";
    // Five characters, of which the quote and the backslash are escaped in JSON. The document
    // therefore holds seven, and masking has to look for that escaped form.
    connection.certificatePassword = "p\"w\\d";
    const std::string document = R"({"server":"srv.example","port":8093,"cert":"base64:MIIKcert",)"
                                 R"("password":"p\"w\\d","again":"p\"w\\d"})";

    const std::string logged = console::policyForLog(document, connection);
    // Both occurrences of the password are masked, while server and port stay readable.
    EXPECT_EQ(logged, R"({"server":"srv.example","port":8093,"cert":"***","password":"***","again":"***"})");
}

TEST(GlobalAgentPolicyLogTest, JobLogsItsOutcome)
{
    vqtest::RecordingReporter reporter;
    EXPECT_TRUE(console::runGlobalPolicyJob(reporter, [] { return true; }));
    EXPECT_TRUE(reporter.contains("Global Policy: Successfully configured Global Policy in Korvan Orvel"));
    EXPECT_FALSE(console::runGlobalPolicyJob(reporter, [] { return false; }));
    // Taking the last line requires that there is one, so the test stops here otherwise.
    ASSERT_FALSE(reporter.lines().empty());
    EXPECT_EQ(
        reporter.lines().back(),
        std::make_pair(int(Critical), std::string("Global Policy: failed configuring Global Policy in Korvan Orvel")));

    // A console call that throws is one more failed attempt, not the end of the retries.
    EXPECT_FALSE(console::runGlobalPolicyJob(reporter, []() -> bool { throw std::runtime_error("console gone"); }));
    // The exception's text is appended to the usual failure message after a full stop.
    EXPECT_EQ(
        reporter.lines().back(),
        std::make_pair(int(Critical),
                       std::string("Global Policy: failed configuring Global Policy in Korvan Orvel. console gone")));
}

}  // namespace
