#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/runtime/RegistryStore.h"
#include "modules/updater/BackupSettings.h"
#include "modules/updater/BackupStore.h"
#include "support/FakeTimeSource.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using updater::BackupModule;
using updater::BackupStore;
using updatertest::writeText;

class BackupStoreTest : public ::testing::Test
{
protected:
    std::unique_ptr<BackupStore> open()
    {
        return BackupStore::open(temp.path() / "backup" / "db.xml", temp.path() / "backup", modules,
                                 temp.path() / "registry", clock);
    }

    static BackupModule module(const std::string& name, std::uint64_t build)
    {
        BackupModule m;
        m.build = build;
        m.type.assign(name.begin(), name.end());
        const std::string folder = name + "\\" + std::to_string(build);
        m.file.assign(folder.begin(), folder.end());
        m.orig = m.file;
        return m;
    }

    vqtest::TempDir temp{"vq-backup-store"};
    std::filesystem::path modules = temp.path() / "modules";
    vqtest::FakeTimeSource clock{utils::TimePoint(std::chrono::seconds(1'800'000'000))};
};

// Texts read back from db.xml name a build folder only as two plain names below the modules folder.
TEST_F(BackupStoreTest, OnlyPlainBuildFoldersBelowTheModulesFolderAreNamed)
{
    std::filesystem::create_directories(modules);
    std::filesystem::create_directories(temp.path() / "elsewhere" / "1");
    std::filesystem::create_symlink(temp.path() / "elsewhere", modules / "modlink");
    const auto store = open();
    EXPECT_EQ(store->buildFolderOf(u"modtest\\7"), modules / "modtest" / "7");
    EXPECT_EQ(store->buildFolderOf(u"modtest/7"), modules / "modtest" / "7");
    for (const char16_t* text : {u"..\\7", u"modtest\\..", u"modtest\\.", u"\\modtest\\7", u"modtest\\7\\x", u"modtest",
                                 u"", u"/etc\\passwd", u"C:\\7", u"modtest\\\\7", u"modlink\\1", u"mod\u00e9\\1"})
        EXPECT_FALSE(store->buildFolderOf(text)) << std::string(text, text + std::char_traits<char16_t>::length(text));
}

TEST_F(BackupStoreTest, SnapshotsAreRemovedByTimestampAndDroppedByTheBuildTheyName)
{
    for (const auto& folder : {"modtest/5", "modtest/6", "modtest/7", "modother/1"})
        writeText(modules / folder / "file.dll", "x");
    auto store = open();
    EXPECT_TRUE(store->isSnapshotDue(30));
    store->createSnapshot({module("modtest", 5), module("modother", 1)}, 10);
    clock.advance(std::chrono::seconds(10));
    store->createSnapshot({module("modtest", 6), module("modother", 1)}, 10);
    clock.advance(std::chrono::seconds(10));
    store->createSnapshot({module("modtest", 7)}, 10);
    // The last snapshot is recent: none is due within the interval, one is after it.
    EXPECT_FALSE(store->isSnapshotDue(30));
    clock.advance(std::chrono::hours(24 * 31));
    EXPECT_TRUE(store->isSnapshotDue(30));

    EXPECT_EQ(store->removeSnapshot(12345, false), BackupStore::kUnknownSnapshot);
    // Removing the first deletes modtest 5, which only it names; modother 1 is still named by the second.
    EXPECT_EQ(store->removeSnapshot(1'800'000'000u, false), 0u);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "5"));
    EXPECT_TRUE(std::filesystem::exists(modules / "modother" / "1"));
    EXPECT_TRUE(store->referencesFolder(modules / "MODTEST" / "6"));

    // A set-aside build takes the snapshots naming it along, keeping every folder.
    store->dropSnapshotsWith(modules / "modtest" / "6" / "modtest.dll");
    const auto left = store->listSnapshots();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].timestamp, 1'800'000'020u);
    EXPECT_TRUE(std::filesystem::exists(modules / "modtest" / "6"));
    EXPECT_FALSE(store->referencesFolder(modules / "modtest" / "6"));

    // What was saved is what a new session reads.
    store.reset();
    store = open();
    ASSERT_EQ(store->listSnapshots().size(), 1u);
    EXPECT_EQ(store->listSnapshots()[0].modules[0].file, u"modtest\\7");
    EXPECT_EQ(store->listSnapshots()[0].modules[0].build, 7u);
    {
        corelib::RegistryStore registry(temp.path() / "registry");
        EXPECT_EQ(updater::loadBackupSettings(registry).lastBackupTime, 1'800'000'020u);
        updater::BackupSettings forced;
        forced.lastBackupTime = 0xFFFFFFFFu;
        ASSERT_TRUE(updater::storeBackupSettings(registry, forced));
    }
    EXPECT_TRUE(store->isSnapshotDue(100000));
}

// Snapshots written before the kind and platform were read from the headers (ID and PLATFORM 0) and those written
// since keep each other's build folders, and a folder another snapshot names stays whatever kind it gives.
TEST_F(BackupStoreTest, SnapshotsOfEitherAgeKeepTheFoldersTheOthersName)
{
    for (const auto& folder : {"modtest/4", "modtest/5", "modtest/9"})
        writeText(modules / folder / "modtest.dll", "x");
    const auto described = [](std::uint64_t build, std::int32_t kind, std::int32_t platform) {
        BackupModule m = module("modtest", build);
        m.id = kind;
        m.platform = platform;
        return m;
    };
    auto store = open();
    store->createSnapshot({described(4, 0, 0)}, 10);
    clock.advance(std::chrono::seconds(10));
    store->createSnapshot({described(4, 1, 1), described(5, 1, 1)}, 10);
    clock.advance(std::chrono::seconds(10));
    store->createSnapshot({described(5, 2, 1)}, 10);

    store.reset();
    store = open();
    const auto snapshots = store->listSnapshots();
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].modules[0].id, 0);
    EXPECT_EQ(snapshots[0].modules[0].platform, 0);
    EXPECT_EQ(snapshots[2].modules[0].id, 2);
    EXPECT_EQ(snapshots[2].modules[0].platform, 1);

    EXPECT_EQ(store->removeSnapshot(1'800'000'000u, false), 0u);
    EXPECT_TRUE(std::filesystem::exists(modules / "modtest" / "4"));
    EXPECT_EQ(store->removeSnapshot(1'800'000'010u, false), 0u);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "4"));
    EXPECT_TRUE(std::filesystem::exists(modules / "modtest" / "5"));
    EXPECT_EQ(store->removeSnapshot(1'800'000'020u, false), 0u);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "5"));
    EXPECT_TRUE(std::filesystem::exists(modules / "modtest" / "9"));
}

}  // namespace
