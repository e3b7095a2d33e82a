/*
 * Checks the typed accessors over a configuration manager and the listener that tells tasks to
 * pause during a database migration. A shared helper writes a main and a policy INI file and
 * builds the manager on them, so each test states its settings as text. Changes go through the
 * policy unit, and synchronize carries them to the policy file and on to the listener.
 */
#include <gtest/gtest.h>

#include "ConfigTestFiles.h"
#include "common/config/DbMigrationListener.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/config/SettingsAccessors.h"
#include "support/RecordingReporter.h"

using namespace configtest;

namespace
{
// The manager gets the addresses of environment and locations, so an object of this type must
// outlive the managers it makes.
struct Settings
{
    TempDir dir;
    FakeEnvironment environment;
    FakeLocations locations{dir.path().string(), (dir / "VqServer").string()};

    // Both files are written before the manager is built, because the units are opened on these
    // paths. Without a policy argument the policy file exists but is empty.
    std::unique_ptr<utils::ConfigurationManager> make(const std::string& ini, const std::string& policy = "")
    {
        writeFile(dir / "VqServer.ini", ini);
        writeFile(dir / "policy.ini", policy);
        return std::make_unique<utils::ConfigurationManager>(
            DummyIReporting::instance(), dir / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(DummyIReporting::instance(), dir / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy),
            std::nullopt, &environment, &locations);
    }
};
}  // namespace

TEST(SettingsAccessors, DefaultsWhenNothingIsConfigured)
{
    Settings settings;
    auto config = settings.make("");
    EXPECT_EQ(utils::getFilterOutDatabaseEvents(config.get()), 0u);
    // Ticks are 100 ns, so this default is 300 seconds.
    EXPECT_EQ(utils::getMaxQueryExecutionHintTime(config.get()), utils::Ticks(3'000'000'000));
    EXPECT_FALSE(utils::isEdrDataMigrated(config.get()));
    EXPECT_FALSE(utils::isDatabaseIdRegenerationPending(config.get()));
    EXPECT_FALSE(utils::isCloudServer(config.get()));
    EXPECT_TRUE(utils::isRemovedMachinesExclusionEnabled(config.get()));
    EXPECT_FALSE(utils::getServerIdentity(config.get()));
    EXPECT_FALSE(utils::getConsoleServerUuid(config.get()));
}

TEST(SettingsAccessors, ConfiguredValues)
{
    Settings settings;
    // 1 and true both switch a flag on. 90s carries its unit: 90 * 10,000,000 gives the
    // 900,000,000 ticks expected below.
    auto config = settings.make("[Server]\nfilterOutDatabaseEvents=3\nMaxQueryExecutionHintTime=90s\nCloud=1\n"
                                "EdrDataMigrated=true\nExcludeRemovedMachinesObjects=false\nDatabaseId=db-id\n"
                                "[TalisoServer]\nUuid=console\n");
    EXPECT_EQ(utils::getFilterOutDatabaseEvents(config.get()), 3u);
    EXPECT_EQ(utils::getMaxQueryExecutionHintTime(config.get()), utils::Ticks(900'000'000));
    EXPECT_TRUE(utils::isCloudServer(config.get()));
    EXPECT_TRUE(utils::isEdrDataMigrated(config.get()));
    EXPECT_FALSE(utils::isRemovedMachinesExclusionEnabled(config.get()));
    EXPECT_EQ(utils::getServerIdentity(config.get()), "db-id");
    EXPECT_EQ(utils::getConsoleServerUuid(config.get()), "console");

    Settings both;
    // VqUuid wins over DatabaseId when both are set. The temporary manager lives until the end of
    // the full expression, long enough for the call.
    EXPECT_EQ(utils::getServerIdentity(both.make("[Server]\nDatabaseId=db-id\n[TalisoServer]\nVqUuid=vq\n").get()),
              "vq");
    Settings empty;
    // An empty VqUuid still wins: what counts is that the key is present, so the result is "" and
    // not db-id.
    EXPECT_EQ(utils::getServerIdentity(empty.make("[Server]\nDatabaseId=db-id\n[TalisoServer]\nVqUuid=\n").get()), "");
}

TEST(SettingsAccessors, ClearingTheRegenerationFlagGoesThroughThePolicyUnit)
{
    Settings settings;
    auto config = settings.make("", "[Server]\nOnetimeDbIdResetAfterMigration=true\n");
    EXPECT_TRUE(utils::isDatabaseIdRegenerationPending(config.get()));
    // The new value is visible at once through the manager, before anything is saved; synchronize
    // then writes it. The key stays in the file as false and is not removed.
    utils::clearDatabaseIdRegenerationPending(config.get());
    EXPECT_FALSE(utils::isDatabaseIdRegenerationPending(config.get()));
    config->synchronize();
    EXPECT_EQ(readFile(settings.dir / "policy.ini"), "[Server]\nOnetimeDbIdResetAfterMigration=false\n");
}

TEST(DbMigrationListener, FlagFollowsTheSettingFromRegistrationOn)
{
    Settings settings;
    auto config = settings.make("", "[Database]\nMigration=true\n");
    vqtest::RecordingReporter reporting;
    utils::DbMigrationListener task(reporting);
    EXPECT_FALSE(task.skipDueToMigration("DatabasePurge")) << "not registered yet";
    // Registration itself hands over the current value: the answer turns true with no change to
    // the setting in between.
    config->addListener(task.getListener());
    EXPECT_TRUE(task.skipDueToMigration("DatabasePurge")) << "a task created during a migration skips its first run";
    EXPECT_TRUE(reporting.contains("Task DatabasePurge is skipped due to database migration process"));

    // The flag is lowered by the same route, a policy change followed by synchronize, after which
    // the task may run again.
    config->policyUnit()->setValue("Database.Migration", false);
    config->synchronize();
    EXPECT_FALSE(task.skipDueToMigration("DatabasePurge"));
}
