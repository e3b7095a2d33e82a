/*
 * Exercises the credentials store and the clear-text configuration fallback against real files in
 * temporary folders. The fixture opens a store and a registry over the same folder, so a test can
 * write through one and inspect the raw values through the other. The configuration tests instead
 * build a manager from an INI text with a fake environment and fake locations, then check both the
 * values read and the messages a recording reporter collected. File modes are changed on disk
 * because access to the machine key and to secret files depends on them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ConfigTestFiles.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/CredentialsStore.h"
#include "platform/Registry.h"
#include "support/RecordingReporter.h"

using namespace configtest;
using Role = utils::ConfigurationManager::Role;

namespace
{
class CredentialsStoreTest : public ::testing::Test
{
protected:
    // Has to stay first: store and registry take their paths from dir, and members are initialised
    // in declaration order and destroyed in reverse, so dir outlives both.
    TempDir dir;
    utils::RegistryCredentialsStore store{dir.path()};
    platform::Registry registry{dir / "registry.dat"};
    // The role passed to the store picks one of these two keys; the tests look beneath them to see
    // what was really stored.
    const std::string serverKey = "Software\\Korvan\\Sentivar\\Server\\CurrentVersion\\Info";
    const std::string agentKey = "Software\\Korvan\\Sentivar\\Agent\\CurrentVersion\\Info";
};
TEST_F(CredentialsStoreTest, EveryKindRoundTripsWithTheSecretSealed)
{
    // Values 0 to 12 are the accepted kinds, and 13 is refused in the next test, so a new kind
    // means moving both bounds.
    for (int value = 0; value <= 12; ++value)
    {
        const auto kind = static_cast<utils::CredentialKind>(value);
        const auto* names = utils::credentialNames(kind);
        ASSERT_NE(names, nullptr);
        // The umlauts make sure text beyond ASCII survives sealing and reading, and the number
        // tells this kind's secret from one left by the previous round.
        const std::string secret = "s3cret-Grüße-" + std::to_string(value);
        ASSERT_TRUE(store.write(kind, std::string("user") + std::to_string(value), secret, Role::Server)) << value;
        std::string user;
        std::string readBack;
        ASSERT_TRUE(store.read(kind, user, readBack, Role::Server)) << value;
        EXPECT_EQ(readBack, secret);
        // A null storedUser marks a kind that keeps a secret without a user part; the user name
        // given to write is then not checked.
        if (names->storedUser)
        {
            EXPECT_EQ(user, "user" + std::to_string(value));
            EXPECT_EQ(registry.readString(serverKey, names->storedUser), user) << "user names are kept in clear";
        }
        const auto stored = registry.readString(serverKey, names->storedSecret);
        // Must be an ASSERT: the lines below dereference the optional, and substr would throw on a
        // text shorter than two characters because size() - 2 wraps around.
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->find("s3cret"), std::string::npos);
        EXPECT_EQ(stored->substr(stored->size() - 2), "\r\n") << "Base64 in lines, as stored blobs always were";
    }
    EXPECT_FALSE(registry.keyExists(agentKey));
}

TEST_F(CredentialsStoreTest, EdgesOfWritingAndReading)
{
    std::string user = "unchanged";
    std::string secret = "unchanged";

    // An empty secret is stored empty and reads back empty.
    ASSERT_TRUE(store.write(utils::CredentialKind::WebCertificate, std::nullopt, std::string(), Role::Server));
    // Comparing the raw value with "" also proves that the entry exists, since an absent one would
    // be an empty optional and not equal.
    EXPECT_EQ(registry.readString(serverKey, "ServerCertificatePasswordForWeb"), "");
    // Succeeds although no user was ever written, because this kind has no user part; Proxy below
    // fails in the same situation.
    EXPECT_TRUE(store.read(utils::CredentialKind::WebCertificate, user, secret, Role::Server));
    EXPECT_EQ(secret, "");

    // 256 UTF-16 units or more are refused and the stored secret stays; 255 fit.
    ASSERT_TRUE(store.write(utils::CredentialKind::MySql, std::string("root"), std::string("old"), Role::Server));
    // A false result does not mean nothing changed: root has already become admin while the old
    // secret stays, so the stored pair is now mixed.
    EXPECT_FALSE(store.write(utils::CredentialKind::MySql, std::string("admin"), std::string(256, 'x'), Role::Server));
    EXPECT_TRUE(store.read(utils::CredentialKind::MySql, user, secret, Role::Server));
    EXPECT_EQ(user, "admin") << "the user part was written before the secret was refused";
    EXPECT_EQ(secret, "old");
    const std::string astral = "\xF0\x9F\x94\x91";  // one code point, two UTF-16 units
    // Counts 252 + 2 + 2 = 256 units and is refused, while the next write counts 253 + 2 = 255 and
    // fits. That one is 257 bytes long in UTF-8, so a limit counted in bytes would wrongly refuse
    // it.
    EXPECT_FALSE(
        store.write(utils::CredentialKind::MySql, std::nullopt, std::string(252, 'x') + astral + astral, Role::Server));
    EXPECT_TRUE(store.write(utils::CredentialKind::MySql, std::nullopt, std::string(253, 'x') + astral, Role::Server));
    EXPECT_TRUE(store.write(utils::CredentialKind::MySql, std::nullopt, std::string(255, 'x'), Role::Server));
    EXPECT_TRUE(store.read(utils::CredentialKind::MySql, user, secret, Role::Server));
    EXPECT_EQ(secret, std::string(255, 'x'));

    // Only the secret stored: reading a kind with a user part fails.
    ASSERT_TRUE(store.write(utils::CredentialKind::Proxy, std::nullopt, std::string("p"), Role::Server));
    EXPECT_FALSE(store.read(utils::CredentialKind::Proxy, user, secret, Role::Server));

    // A hand-edited secret does not decode.
    ASSERT_TRUE(registry.writeString(serverKey, "TalisoUsername", "u"));
    ASSERT_TRUE(registry.writeString(serverKey, "TalisoPassword", "bm61HXVoBMeeNU==\r\n"));
    EXPECT_FALSE(store.read(utils::CredentialKind::TalisoServer, user, secret, Role::Server));

    // Removing works also when nothing is there; the agent role has a key of its own.
    EXPECT_TRUE(store.remove(utils::CredentialKind::GlobalProxy, Role::Server));
    EXPECT_TRUE(store.remove(utils::CredentialKind::MySql, Role::Server));
    EXPECT_FALSE(store.read(utils::CredentialKind::MySql, user, secret, Role::Server));
    // Nothing has been written for the agent yet, so the read fails; after the write below, the
    // value shows up under agentKey.
    EXPECT_FALSE(store.read(utils::CredentialKind::UninstallerPassword, user, secret, Role::Agent));
    ASSERT_TRUE(store.write(utils::CredentialKind::UninstallerPassword, std::nullopt, std::string("u"), Role::Agent));
    EXPECT_TRUE(registry.readString(agentKey, "ProtectedUninstallerPassword"));
    EXPECT_FALSE(store.write(static_cast<utils::CredentialKind>(13), std::nullopt, std::string("x"), Role::Server));
}

TEST_F(CredentialsStoreTest, MachineKeyIsPrivateToTheServiceUser)
{
    // Gives the final read something valid to find, so that its failure can come from nothing but
    // the changed file mode.
    ASSERT_TRUE(store.write(utils::CredentialKind::MySql, std::string("root"), std::string("pw"), Role::Server));
    struct stat info
    {
    };
    ASSERT_EQ(::stat((dir / "machine.key").c_str(), &info), 0);
    // The mask drops the file type bits that stat returns in st_mode, leaving the permissions to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string user;
    std::string secret;
    ::chmod((dir / "machine.key").c_str(), 0640);
    // Group read access alone is enough to refuse the key. The same store object wrote with it a
    // moment ago, so the mode is not checked just once at the start.
    EXPECT_FALSE(store.read(utils::CredentialKind::MySql, user, secret, Role::Server));
}

// Owns what the manager is given by address, so it has to outlive the manager; the tests declare
// it first for that reason.
struct ConfiguredCredentials
{
    TempDir dir;
    FakeEnvironment environment;
    FakeLocations locations{dir.path().string(), (dir / "VqServer").string()};
    vqtest::RecordingReporter reporting;

    // Writes the INI file before building the manager on its path. The nullptr leaves out the
    // policy unit, so values come from the INI text and the fake environment.
    std::unique_ptr<utils::ConfigurationManager> make(const std::string& ini)
    {
        writeFile(dir / "VqServer.ini", ini);
        return std::make_unique<utils::ConfigurationManager>(reporting, dir / "VqServer.ini", Role::Server, nullptr,
                                                             std::nullopt, &environment, &locations);
    }
};
}  // namespace

TEST(CredentialsFromConfiguration, ClearTextFallbackWarnsWithoutTheSecret)
{
    ConfiguredCredentials c;
    // Stands in for Proxy.Password, which the INI text lacks; the user still comes from the file,
    // so one read joins both sources.
    c.environment.variables["VQ_Proxy_Password"] = "env-secret-1";
    auto config = c.make("[Proxy]\nUser=proxyuser\n[MySql]\nUser=dbuser\nPassword=\n");
    std::string user;
    std::string secret;
    EXPECT_TRUE(utils::readCredentialsFromConfiguration(config.get(), utils::CredentialKind::Proxy, user, secret));
    EXPECT_EQ(user, "proxyuser");
    EXPECT_EQ(secret, "env-secret-1");
    EXPECT_TRUE(c.reporting.contains("Proxy.Password is read in clear text from the configuration"));

    // An empty Password= counts as missing, unlike the store, where an empty secret reads back
    // successfully.
    EXPECT_FALSE(utils::readCredentialsFromConfiguration(config.get(), utils::CredentialKind::MySql, user, secret));
    EXPECT_EQ(user, "dbuser") << "the user is filled in even when the secret is missing";
    EXPECT_FALSE(
        utils::readCredentialsFromConfiguration(config.get(), utils::CredentialKind::TalisoServer, user, secret));
    // A null manager is allowed and gives false.
    EXPECT_FALSE(utils::readCredentialsFromConfiguration(nullptr, utils::CredentialKind::Proxy, user, secret));

    // Runs last so that it covers the messages of the failed reads as well as the warning.
    for (const auto& [level, line] : c.reporting.lines())
        EXPECT_EQ(line.find("env-secret-1"), std::string::npos) << line;
}

TEST(CredentialsFromConfiguration, SecretFromAFileOnlyTheServiceUserCanRead)
{
    ConfiguredCredentials c;
    const auto secretFile = c.dir / "db.secret";
    writeFile(secretFile, "file-secret-2\n");
    ::chmod(secretFile.c_str(), 0600);
    auto config = c.make("[MySql]\nUser=dbuser\nPasswordFile=" + secretFile.string() + "\n");
    std::string user;
    std::string secret;
    EXPECT_TRUE(utils::readCredentialsFromConfiguration(config.get(), utils::CredentialKind::MySql, user, secret));
    // The line end in the file is not part of the secret.
    EXPECT_EQ(secret, "file-secret-2");

    ::chmod(secretFile.c_str(), 0644);
    // Emptied first, otherwise the secret from the successful read would hide whether the failing
    // one leaves anything behind.
    secret.clear();
    // The same manager is asked again after the mode was opened to group and others, so the
    // permissions are checked at each read and not remembered.
    EXPECT_FALSE(utils::readCredentialsFromConfiguration(config.get(), utils::CredentialKind::MySql, user, secret));
    EXPECT_EQ(secret, "");
    EXPECT_TRUE(c.reporting.contains("Secret file of MySql.PasswordFile is not used"));
    for (const auto& [level, line] : c.reporting.lines())
        EXPECT_EQ(line.find("file-secret-2"), std::string::npos) << line;
}

TEST(CredentialsStore, OneProcessWideStoreWhileSomeoneHoldsIt)
{
    auto first = utils::getCredentialsStore();
    auto second = utils::getCredentialsStore();
    EXPECT_EQ(first, second);
    first.reset();
    second.reset();
    // With both holders gone, a further request must still deliver a store; whether it is the same
    // object is left open.
    auto third = utils::getCredentialsStore();
    ASSERT_TRUE(third);
}
