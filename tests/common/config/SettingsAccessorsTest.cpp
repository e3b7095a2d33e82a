#include <gtest/gtest.h>

#include "common/config/DbMigrationListener.h"
#include "common/config/SettingsAccessors.h"
#include "ConfigTestFiles.h"
#include "support/RecordingReporter.h"

using namespace configtest;

namespace
{
struct Settings
{
    TempDir dir;
    FakeEnvironment environment;
    FakeLocations locations{dir.path().string(), (dir / "VqServer").string()};

    std::unique_ptr<ConfigurationManager> make(const std::string& ini, const std::string& policy = "")
    {
        writeFile(dir / "VqServer.ini", ini);
        writeFile(dir / "policy.ini", policy);
        return std::make_unique<ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
            ConfigurationManager::Role::Server,
            std::make_unique<IniFileConfigurationUnit>(DummyIReporting::instance(), dir / "policy.ini",
                                                       ConfigurationUnit::Kind::Policy),
            std::nullopt, &environment, &locations);
    }
};
}  // namespace

TEST(SettingsAccessors, DefaultsWhenNothingIsConfigured)
{
    Settings settings;
    auto config = settings.make("");
    EXPECT_EQ(getFilterOutDatabaseEvents(config.get()), 0u);
    EXPECT_EQ(getMaxQueryExecutionHintTime(config.get()), utils::Ticks(3'000'000'000));
    EXPECT_FALSE(isEdrDataMigrated(config.get()));
    EXPECT_FALSE(isDatabaseIdRegenerationPending(config.get()));
    EXPECT_FALSE(isCloudServer(config.get()));
    EXPECT_TRUE(isRemovedMachinesExclusionEnabled(config.get()));
    EXPECT_FALSE(getServerIdentity(config.get()));
    EXPECT_FALSE(getConsoleServerUuid(config.get()));
}

TEST(SettingsAccessors, ConfiguredValues)
{
    Settings settings;
    auto config = settings.make("[Server]\nfilterOutDatabaseEvents=3\nMaxQueryExecutionHintTime=90s\nCloud=1\n"
                                "EdrDataMigrated=true\nExcludeRemovedMachinesObjects=false\nDatabaseId=db-id\n"
                                "[TalisoServer]\nUuid=console\n");
    EXPECT_EQ(getFilterOutDatabaseEvents(config.get()), 3u);
    EXPECT_EQ(getMaxQueryExecutionHintTime(config.get()), utils::Ticks(900'000'000));
    EXPECT_TRUE(isCloudServer(config.get()));
    EXPECT_TRUE(isEdrDataMigrated(config.get()));
    EXPECT_FALSE(isRemovedMachinesExclusionEnabled(config.get()));
    EXPECT_EQ(getServerIdentity(config.get()), "db-id");
    EXPECT_EQ(getConsoleServerUuid(config.get()), "console");

    Settings both;
    EXPECT_EQ(getServerIdentity(both.make("[Server]\nDatabaseId=db-id\n[TalisoServer]\nVqUuid=vq\n").get()), "vq");
    Settings empty;
    EXPECT_EQ(getServerIdentity(empty.make("[Server]\nDatabaseId=db-id\n[TalisoServer]\nVqUuid=\n").get()), "");
}

TEST(SettingsAccessors, ClearingTheRegenerationFlagGoesThroughThePolicyUnit)
{
    Settings settings;
    auto config = settings.make("", "[Server]\nOnetimeDbIdResetAfterMigration=true\n");
    EXPECT_TRUE(isDatabaseIdRegenerationPending(config.get()));
    clearDatabaseIdRegenerationPending(config.get());
    EXPECT_FALSE(isDatabaseIdRegenerationPending(config.get()));
    config->synchronize();
    EXPECT_EQ(readFile(settings.dir / "policy.ini"), "[Server]\nOnetimeDbIdResetAfterMigration=false\n");
}

TEST(DbMigrationListener, FlagFollowsTheSettingFromRegistrationOn)
{
    Settings settings;
    auto config = settings.make("", "[Database]\nMigration=true\n");
    vqtest::RecordingReporter reporting;
    DbMigrationListener task(reporting);
    EXPECT_FALSE(task.skipDueToMigration("DatabasePurge")) << "not registered yet";
    config->addListener(task.getListener());
    EXPECT_TRUE(task.skipDueToMigration("DatabasePurge")) << "a task created during a migration skips its first run";
    EXPECT_TRUE(reporting.contains("Task DatabasePurge is skipped due to database migration process"));

    config->policyUnit()->setValue("Database.Migration", false);
    config->synchronize();
    EXPECT_FALSE(task.skipDueToMigration("DatabasePurge"));
}
