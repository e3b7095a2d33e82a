#include "events/ingestion/BundleStorageManager.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IngestionTestSupport.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::BundleStorageLimits;
using events::BundleStorageManager;
using events::computeStorageLimits;
using events::IFullDiskNotifier;
using events::LocalDatabaseDirectories;
using events::SystemDiskSpaceApi;

namespace fs = std::filesystem;

namespace bundle_storage_manager_test
{

// Volumes named by the first path level ("/C/...", "/D/...").
struct FakeDiskSpace
{
    std::shared_ptr<std::map<std::string, SystemDiskSpaceApi::Space>> volumes =
        std::make_shared<std::map<std::string, SystemDiskSpaceApi::Space>>();
    std::shared_ptr<std::vector<std::string>> queries = std::make_shared<std::vector<std::string>>();

    fs::path rootOf(const fs::path& directory) const { return fs::path("/") / *std::next(directory.begin()); }
    SystemDiskSpaceApi::Space space(const fs::path& root) const
    {
        if (queries)
            queries->push_back(root.string());
        const auto found = volumes->find(root.string());
        if (found == volumes->end())
            throw fs::filesystem_error("space", root, std::make_error_code(std::errc::no_such_device));
        return found->second;
    }
};

struct RecordingNotifier : IFullDiskNotifier
{
    std::vector<std::pair<std::string, std::uint64_t>> calls;
    void onFullDisk(const std::string& rootName, std::uint64_t requiredBytes) override
    {
        calls.emplace_back(rootName, requiredBytes);
    }
};

constexpr std::uint64_t kMemoryMb = 16384;
constexpr std::uint64_t kMemoryBytes = kMemoryMb * 1'048'576;

TEST(StorageLimitsTest, DefaultsAndSettings)
{
    struct Case
    {
        const char* what;
        std::string ini;
        bool localDatabase;
        bool sameVolume;
        std::uint64_t maxSize;
        std::int64_t unprocessedPercent;
        std::int64_t temporaryPercent;
        std::int64_t dataPercent;
    };
    const std::vector<Case> cases{
        {"external database, defaults", "", false, false, kMemoryBytes / 2, 5, 0, 0},
        {"external database falls back on the local keys",
         "[Server]\nunprocessedBundlesMaxSize=1000\ndiscFreeSpaceRequiredPercentage=7\n", false, false, 1000, 7, 0, 0},
        {"external database keys win",
         "[Server]\nunprocessedBundlesMaxSize=1000\nunprocessedBundlesMaxSizeForExternalDb=2000\n"
         "discFreeSpaceRequiredPercentage=7\ndiscFreeSpaceRequiredPercentageExternalDb=9\n",
         false, false, 2000, 9, 0, 0},
        {"local database on the same volume, defaults", "", true, true, kMemoryBytes / 10, 10, 3, 3},
        {"local database elsewhere, defaults", "", true, false, kMemoryBytes / 10, 5, 3, 3},
        {"local database, settings",
         "[Server]\nunprocessedBundlesMaxSize=4096\ndiscFreeSpaceRequiredPercentage=8\n"
         "localDatabaseTempDiscFreeSpaceRequiredPercentage=4\nlocalDatabaseDataDiscFreeSpaceRequiredPercentage=6\n",
         true, false, 4096, 8, 4, 6},
    };
    for (const auto& c : cases)
    {
        vqtest::TempDir dir{"vq-limits"};
        vqtest::RecordingReporter reporter;
        ingestiontest::TestConfiguration configuration(dir.path(), c.ini, reporter);
        std::optional<LocalDatabaseDirectories> database;
        if (c.localDatabase)
            database = LocalDatabaseDirectories{"/D/tmp", "/D/data"};
        const auto limits =
            computeStorageLimits(*configuration.manager, "/C/unprocessed", database, 77, kMemoryMb, c.sameVolume);
        EXPECT_EQ(limits.maxSize, c.maxSize) << c.what;
        EXPECT_EQ(limits.unprocessedFreePercent, c.unprocessedPercent) << c.what;
        EXPECT_EQ(limits.initialUsed, 77u) << c.what;
        EXPECT_EQ(limits.unprocessedDirectory, fs::path("/C/unprocessed"));
        ASSERT_EQ(limits.localDatabase.has_value(), c.localDatabase) << c.what;
        if (c.localDatabase)
        {
            EXPECT_EQ(limits.localDatabase->temporaryFreePercent, c.temporaryPercent) << c.what;
            EXPECT_EQ(limits.localDatabase->dataFreePercent, c.dataPercent) << c.what;
            EXPECT_EQ(limits.localDatabase->temporaryDirectory, fs::path("/D/tmp"));
            EXPECT_EQ(limits.localDatabase->dataDirectory, fs::path("/D/data"));
        }
    }
}

TEST(BundleStorageManagerTest, EveryVolumeIsCheckedOnceWithTheLargestShareOfItsDirectories)
{
    using Volumes = std::vector<std::pair<fs::path, std::int64_t>>;
    struct Case
    {
        const char* what;
        const char* temporary;
        std::int64_t temporaryPercent;
        const char* data;
        std::int64_t dataPercent;
        std::int64_t unprocessedPercent;
        Volumes expected;
    };
    const std::vector<Case> cases{
        {"all on one volume", "/C/tmp", 3, "/C/data", 3, 10, {{"/C", 10}}},
        {"database on another volume", "/D/tmp", 3, "/D/data", 3, 5, {{"/C", 5}, {"/D", 3}}},
        {"database volumes differ", "/D/tmp", 4, "/E/data", 6, 5, {{"/C", 5}, {"/D", 4}, {"/E", 6}}},
        {"data shares the unprocessed volume", "/D/tmp", 4, "/C/data", 12, 5, {{"/C", 12}, {"/D", 4}}},
        {"temporary shares the unprocessed volume", "/C/tmp", 15, "/D/data", 6, 5, {{"/C", 15}, {"/D", 6}}},
        {"data share raises the temporary one too", "/C/tmp", 3, "/C/data", 20, 5, {{"/C", 20}}},
        {"temporary and data share a volume", "/D/tmp", 2, "/D/data", 9, 5, {{"/C", 5}, {"/D", 9}}},
    };
    for (const auto& c : cases)
    {
        BundleStorageLimits limits;
        limits.unprocessedDirectory = "/C/unprocessed";
        limits.unprocessedFreePercent = c.unprocessedPercent;
        limits.maxSize = 1000;
        limits.localDatabase =
            BundleStorageLimits::LocalDatabase{c.temporary, c.temporaryPercent, c.data, c.dataPercent};
        FakeDiskSpace api;
        for (const char* volume : {"/C", "/D", "/E"})
            (*api.volumes)[volume] = {1000, 500};
        BundleStorageManager<FakeDiskSpace> manager(limits, api);
        EXPECT_EQ(manager.checkedVolumes(), c.expected) << c.what;
        EXPECT_TRUE(manager.tryReserve(1, nullptr)) << c.what;
        EXPECT_EQ(api.queries->size(), c.expected.size()) << c.what;
    }
}

class ManagerFixture : public ::testing::Test
{
protected:
    ManagerFixture()
    {
        limits.unprocessedDirectory = "/C/unprocessed";
        limits.unprocessedFreePercent = 10;
        limits.maxSize = 100;
        (*api.volumes)["/C"] = {1000, 500};
    }
    BundleStorageLimits limits;
    FakeDiskSpace api;
    RecordingNotifier notifier;
};

TEST_F(ManagerFixture, BudgetBoundary)
{
    BundleStorageManager<FakeDiskSpace> manager(limits, api);
    EXPECT_FALSE(manager.tryReserve(100, &notifier));
    EXPECT_EQ(manager.used(), 0u);
    EXPECT_TRUE(manager.tryReserve(99, &notifier));
    EXPECT_EQ(manager.used(), 99u);
    EXPECT_FALSE(manager.tryReserve(1, &notifier));
    EXPECT_EQ(manager.release(10), 99u);
    EXPECT_TRUE(manager.tryReserve(1, &notifier));
    EXPECT_TRUE(notifier.calls.empty());
    EXPECT_EQ(manager.getMaxSize(), 100u);
}

TEST_F(ManagerFixture, FreeSpaceBoundaryAndNotification)
{
    struct Case
    {
        std::uint64_t free;
        bool accepted;
    };
    for (const auto& c : std::vector<Case>{{100, false}, {101, true}, {0, false}, {1000, true}})
    {
        (*api.volumes)["/C"] = {1000, c.free};
        RecordingNotifier calls;
        BundleStorageManager<FakeDiskSpace> manager(limits, api);
        EXPECT_EQ(manager.tryReserve(1, &calls), c.accepted) << c.free;
        EXPECT_EQ(manager.used(), c.accepted ? 1u : 0u);
        if (c.accepted)
            EXPECT_TRUE(calls.calls.empty());
        else
            EXPECT_EQ(calls.calls, (std::vector<std::pair<std::string, std::uint64_t>>{{"/C", 110}}));
        EXPECT_EQ(manager.tryReserve(1, nullptr), c.accepted);
    }
}

TEST_F(ManagerFixture, ReleaseNeverGoesBelowZeroAndAddIsUnchecked)
{
    limits.initialUsed = 30;
    BundleStorageManager<FakeDiskSpace> manager(limits, api);
    manager.add(500);
    EXPECT_EQ(manager.used(), 530u);
    EXPECT_EQ(manager.release(1000), 530u);
    EXPECT_EQ(manager.used(), 0u);
    EXPECT_EQ(manager.release(1), 0u);
}

TEST_F(ManagerFixture, InitialUseAboveBudgetRefusesUntilReleased)
{
    limits.initialUsed = 150;
    BundleStorageManager<FakeDiskSpace> manager(limits, api);
    EXPECT_FALSE(manager.tryReserve(1, nullptr));
    EXPECT_EQ(manager.used(), 150u);
    manager.release(60);
    EXPECT_TRUE(manager.tryReserve(1, nullptr));
}

TEST_F(ManagerFixture, VolumeThatCannotBeQueriedThrowsAndReservesNothing)
{
    limits.localDatabase = BundleStorageLimits::LocalDatabase{"/X/tmp", 3, "/C/data", 3};
    BundleStorageManager<FakeDiskSpace> manager(limits, api);
    EXPECT_THROW(manager.tryReserve(1, nullptr), fs::filesystem_error);
    EXPECT_EQ(manager.used(), 0u);
}

TEST_F(ManagerFixture, ConcurrentReservationsNeverPassTheBudget)
{
    limits.maxSize = 1000;
    BundleStorageManager<FakeDiskSpace> manager(
        limits, FakeDiskSpace{api.volumes, nullptr});  // no query log: it is not thread-safe
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (manager.tryReserve(1, nullptr))
                    ++accepted;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(accepted.load(), 999);
    EXPECT_EQ(manager.used(), static_cast<std::uint64_t>(accepted.load()));
}

TEST(SystemDiskSpaceApiTest, VolumesOfRealDirectories)
{
    vqtest::TempDir dir{"vq-space"};
    SystemDiskSpaceApi api;
    const fs::path root = api.rootOf(dir.path());
    EXPECT_EQ(api.rootOf(dir.path() / "not" / "yet" / "there"), root);
    EXPECT_EQ(api.rootOf("/proc/self"), fs::path("/proc"));
    const auto space = api.space(root);
    EXPECT_GT(space.capacity, 0u);
    EXPECT_LE(space.free, space.capacity);
    EXPECT_THROW(api.space(dir.path() / "missing"), fs::filesystem_error);
}

}  // namespace bundle_storage_manager_test
