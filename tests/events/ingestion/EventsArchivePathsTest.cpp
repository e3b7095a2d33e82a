#include "events/ingestion/EventsArchivePaths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IngestionTestSupport.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/EventsUploadBundle.h"
#include "events/ingestion/IBundleStorageManager.h"
#include "events/ingestion/IEventsBundleDataStorage.h"
#include "support/FakePeriodicScheduler.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::AzureBlobStorageBlobNotFoundException;
using events::AzureBlobStorageException;
using events::AzureBlobStorageServerBusyException;
using events::BundleListEntry;
using events::EventsArchivePaths;
using events::EventsUploadBundle;
using events::IEventsBundleDataStorage;

namespace fs = std::filesystem;

namespace events_archive_paths_test
{

const auto kUuid = utils::parseUuid(std::string_view("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
const auto kOtherUuid = utils::parseUuid(std::string_view("11111111-2222-3333-4444-555555555555"));

std::vector<fs::path> filesBelow(const fs::path& directory)
{
    std::vector<fs::path> files;
    if (!fs::exists(directory))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(directory));
    std::sort(files.begin(), files.end());
    return files;
}

std::string readStream(std::istream& stream)
{
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

class ArchivePathsTest : public ::testing::Test
{
protected:
    ArchivePathsTest()
        : configuration(dir.path() / "config", "[Server]\nAppDataDir=" + appData.string() + "\n", reporter)
    {
    }

    std::unique_ptr<EventsArchivePaths> make(EventsArchivePaths::Options options = {})
    {
        if (!options.physicalMemoryMb)
            options.physicalMemoryMb = [] { return std::uint64_t{4096}; };
        return std::make_unique<EventsArchivePaths>(reporter, *configuration.manager, scheduler, time, std::nullopt,
                                                    std::move(options));
    }

    std::unique_ptr<EventsUploadBundle> fresh(EventsArchivePaths& paths, const utils::MachineKey& machine,
                                              const std::string& body)
    {
        return std::make_unique<EventsUploadBundle>(machine, &paths.storage(), body.data(), body.size(), time.now());
    }

    // Admits a bundle the way the upload route does: reserve, then store.
    std::unique_ptr<EventsUploadBundle> admit(EventsArchivePaths& paths, const utils::MachineKey& machine,
                                              const std::string& body)
    {
        auto bundle = fresh(paths, machine, body);
        paths.storageManager().add(bundle->size());
        paths.storeBundle(*bundle, EventsArchivePaths::kUnprocessedTag);
        return bundle;
    }

    static std::uint64_t reserved(EventsArchivePaths& paths) { return paths.storageManager().release(0); }

    vqtest::TempDir dir{"vq-archive"};
    fs::path appData = dir.path() / "appdata";
    vqtest::RecordingReporter reporter;
    ingestiontest::TestConfiguration configuration;
    vqtest::FakePeriodicScheduler scheduler;
    utils::SystemTimeSource time;
    const utils::MachineKey pc17{u"pc17", kUuid};
};

TEST_F(ArchivePathsTest, DiskSetUpCreatesTheTagsAndTheEmptyDirectoryTask)
{
    auto paths = make();
    for (const char* tag : {"UnprocessedEvents", "EventsBackup", "CorruptedPackages"})
        EXPECT_TRUE(fs::is_directory(appData / tag)) << tag;
    ASSERT_EQ(scheduler.count(EventsArchivePaths::kEmptyDirectoryCleaningTask), 1u);
    EXPECT_EQ(scheduler.findTask(EventsArchivePaths::kEmptyDirectoryCleaningTask)->interval(),
              utils::Ticks(36'000'000'000LL));
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kBackupCleaningTask), 0u);
    EXPECT_EQ(paths->storageManager().getMaxSize(), 4096ull * 1'048'576 / 2);

    // The task removes the folders an archived bundle left.
    auto bundle = admit(*paths, pc17, "bytes");
    paths->archiveBundle(*bundle);
    EXPECT_TRUE(fs::exists(appData / "UnprocessedEvents" / "pc17"));
    scheduler.run(EventsArchivePaths::kEmptyDirectoryCleaningTask);
    EXPECT_FALSE(fs::exists(appData / "UnprocessedEvents" / "pc17"));

    paths.reset();
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kEmptyDirectoryCleaningTask), 0u);
}

TEST_F(ArchivePathsTest, RemoteStorageGetsNoEmptyDirectoryTask)
{
    struct MemoryStorage : IEventsBundleDataStorage
    {
        std::uint64_t usedSpace(std::string_view) override { return 321; }
        void save(const std::string&, std::string_view, const std::u16string&) override {}
        void remove(std::string_view, const std::u16string&) override {}
        void rename(const std::u16string&, std::string_view, std::string_view) override {}
        std::string load(std::string_view, const std::u16string&) override { return {}; }
        std::vector<BundleListEntry> list(std::string_view) override { return {}; }
        std::uint32_t removeOlderThan(std::int64_t, std::string_view) override { return 0; }
    };
    EventsArchivePaths::Options options;
    options.remoteStorage = [](const utils::ConfigurationManager&) { return std::make_unique<MemoryStorage>(); };
    auto paths = make(std::move(options));
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kEmptyDirectoryCleaningTask), 0u);
    EXPECT_EQ(reserved(*paths), 321u);
    EXPECT_FALSE(fs::exists(appData / "EventsBackup"));
    // The free-space check still looks at the local directory, which is on a real volume.
    EXPECT_NO_THROW(paths->storageManager().tryReserve(1, nullptr));
}

TEST_F(ArchivePathsTest, BackupModes)
{
    struct Case
    {
        const char* setting;  // null: unset
        bool kept;
        bool task;
    };
    const std::vector<Case> cases{
        {nullptr, false, false}, {"No", false, false},    {"Yes", true, true}, {"yes", true, true},
        {"Forced", false, true}, {"true", true, true},    {"1", true, true},   {"2", false, true},
        {"0", false, false},     {"false", false, false},
    };
    for (const auto& c : cases)
    {
        const std::string what = c.setting ? c.setting : "(unset)";
        configuration.set("VQ_Server_IsBackingUpUsed", c.setting ? c.setting : "");
        fs::remove_all(appData);
        auto paths = make();
        auto bundle = admit(*paths, pc17, "payload");
        const std::u16string name = bundle->name();
        ASSERT_FALSE(name.empty()) << what;
        EXPECT_EQ(reserved(*paths), 7u) << what;

        paths->archiveBundle(*bundle);

        EXPECT_EQ(reserved(*paths), 0u) << what;
        EXPECT_TRUE(filesBelow(appData / "UnprocessedEvents").empty()) << what;
        if (c.kept)
        {
            EXPECT_EQ(filesBelow(appData / "EventsBackup"), std::vector<fs::path>{utils::toUtf8(name)}) << what;
            EXPECT_EQ(bundle->tag(), "EventsBackup") << what;
            EXPECT_EQ(bundle->name(), name) << what;
        }
        else
        {
            EXPECT_TRUE(filesBelow(appData / "EventsBackup").empty()) << what;
            EXPECT_TRUE(bundle->name().empty()) << what;
        }
        EXPECT_EQ(scheduler.count(EventsArchivePaths::kBackupCleaningTask), c.task ? 1u : 0u) << what;
        paths.reset();
    }
}

TEST_F(ArchivePathsTest, TurningBackupsOffStopsTheCleaningTaskOnly)
{
    configuration.set("VQ_Server_IsBackingUpUsed", "Yes");
    auto paths = make();
    paths->archiveBundle(*admit(*paths, pc17, "a"));
    paths->archiveBundle(*admit(*paths, pc17, "b"));
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kBackupCleaningTask), 1u);
    EXPECT_TRUE(reporter.contains("Events backing up is turned on"));

    configuration.set("VQ_Server_IsBackingUpUsed", "No");
    paths->archiveBundle(*admit(*paths, pc17, "c"));
    EXPECT_TRUE(reporter.contains("Events backing up is turned off"));
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kBackupCleaningTask), 0u);
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kEmptyDirectoryCleaningTask), 1u);
    EXPECT_EQ(filesBelow(appData / "EventsBackup").size(), 2u);
}

TEST_F(ArchivePathsTest, BackupCleaningTaskRemovesOldHourFolders)
{
    configuration.set("VQ_Server_IsBackingUpUsed", "Yes");
    auto paths = make();
    auto old = admit(*paths, utils::MachineKey{u"old", {}}, "x");
    paths->archiveBundle(*old);
    paths->archiveBundle(*admit(*paths, pc17, "y"));
    const fs::path oldFile = appData / "EventsBackup" / utils::toUtf8(old->name());
    fs::last_write_time(oldFile.parent_path(), fs::file_time_type::clock::now() - std::chrono::hours(121));

    scheduler.run(EventsArchivePaths::kBackupCleaningTask);

    EXPECT_FALSE(fs::exists(oldFile.parent_path()));
    EXPECT_EQ(filesBelow(appData / "EventsBackup").size(), 1u);
    EXPECT_TRUE(reporter.contains("Backup files cleaning timer expired"));
    EXPECT_TRUE(reporter.contains("Performed deleting all backups older than 120 hours. Deleted 1 directories."));
}

TEST_F(ArchivePathsTest, CorruptedBundles)
{
    auto paths = make();
    auto stored = admit(*paths, pc17, "bad");
    const std::u16string name = stored->name();
    EXPECT_EQ(paths->handleCorruptedBundle(*stored), utils::toUtf8(name));
    EXPECT_EQ(filesBelow(appData / "CorruptedPackages"), std::vector<fs::path>{utils::toUtf8(name)});
    EXPECT_EQ(reserved(*paths), 0u);

    // Never stored but in memory: saved there under a new name.
    auto unstored = fresh(*paths, utils::MachineKey{u"pc18", {}}, "worse");
    const std::string where = paths->handleCorruptedBundle(*unstored);
    EXPECT_EQ(where.rfind("pc18/", 0), 0u) << where;
    EXPECT_EQ(paths->storage().load("CorruptedPackages", utils::toWide(where)), "worse");

    // Never stored and no body: nothing to keep.
    auto gone = fresh(*paths, utils::MachineKey{u"pc19", {}}, "lost");
    gone->releaseBody();
    EXPECT_EQ(paths->handleCorruptedBundle(*gone), "");
}

TEST_F(ArchivePathsTest, FailedMoveDropsTheBundleAndReleasesItsReservation)
{
    configuration.set("VQ_Server_IsBackingUpUsed", "Yes");
    auto paths = make();
    auto bundle = admit(*paths, pc17, "12345");
    // The destination cannot take a directory: a file stands where the computer's folder should be.
    std::ofstream(appData / "EventsBackup" / "pc17") << "in the way";
    paths->archiveBundle(*bundle);

    EXPECT_TRUE(reporter.contains("An error occurred while archive events file. "));
    EXPECT_TRUE(filesBelow(appData / "UnprocessedEvents").empty());
    EXPECT_TRUE(bundle->name().empty());
    EXPECT_EQ(reserved(*paths), 0u);
}

TEST_F(ArchivePathsTest, UnprocessedBundlesComeBackAfterARestart)
{
    const utils::MachineKey noUuid{u"pc17", {}};
    const utils::MachineKey noName{u"", kOtherUuid};
    const utils::MachineKey pc2{u"PC2", kOtherUuid};
    std::vector<std::pair<utils::MachineKey, std::string>> admitted;
    {
        auto paths = make();
        for (int i = 0; i < 3; ++i)
        {
            for (const auto& machine : {pc17, noUuid, noName, pc2})
            {
                const std::string body = utils::toUtf8(machine.name) + "#" + std::to_string(i);
                admit(*paths, machine, body).release();  // the process "crashes" with the bundles queued
                admitted.emplace_back(machine, body);
            }
        }
        // A save that was interrupted by the crash.
        std::ofstream(appData / "UnprocessedEvents" / "pc17" / ".half.pbd.Zz9Zz9.partial") << "half";
    }

    std::uint64_t total = 0;
    for (const auto& [machine, body] : admitted)
        total += body.size();
    auto paths = make();
    EXPECT_GE(reserved(*paths), total);
    auto restored = paths->readUnprocessedBundles();

    const utils::MachineKey noNameRestored{u"11111111-2222-3333-4444-555555555555", {}};
    ASSERT_EQ(restored.size(), 4u);
    for (const auto& [key, machine] : std::vector<std::pair<utils::MachineKey, utils::MachineKey>>{
             {pc17, pc17}, {noUuid, noUuid}, {noNameRestored, noName}, {pc2, pc2}})
    {
        ASSERT_TRUE(restored.count(key)) << utils::toUtf8(key.name);
        const auto& bundles = restored.at(key);
        ASSERT_EQ(bundles.size(), 3u) << utils::toUtf8(key.name);
        for (std::size_t i = 0; i < bundles.size(); ++i)
        {
            // Oldest first: the order they were admitted in.
            const std::string expected = utils::toUtf8(machine.name) + "#" + std::to_string(i);
            EXPECT_TRUE(bundles[i]->isRestored());
            EXPECT_EQ(bundles[i]->machine(), key);
            EXPECT_EQ(bundles[i]->size(), expected.size());
            EXPECT_EQ(readStream(bundles[i]->getStream()), expected);
        }
    }
    EXPECT_FALSE(fs::exists(appData / "UnprocessedEvents" / "pc17" / ".half.pbd.Zz9Zz9.partial"));
    EXPECT_TRUE(reporter.contains("Reading unprocessed events"));
    EXPECT_TRUE(reporter.contains("Unprocessed file events (12) has been loaded in "));

    // Processing them empties the store.
    for (auto& [key, bundles] : restored)
        for (auto& bundle : bundles)
            paths->archiveBundle(*bundle);
    EXPECT_TRUE(filesBelow(appData / "UnprocessedEvents").empty());
    EXPECT_EQ(reserved(*paths), 0u);
}

// A remote store whose renames fail the way the test says.
struct FailingStorage : IEventsBundleDataStorage
{
    std::function<void()> failure;
    std::vector<std::u16string> removed;
    std::uint64_t usedSpace(std::string_view) override { return 0; }
    void save(const std::string&, std::string_view, const std::u16string&) override {}
    void remove(std::string_view, const std::u16string& name) override { removed.push_back(name); }
    void rename(const std::u16string&, std::string_view, std::string_view) override { failure(); }
    std::string load(std::string_view, const std::u16string&) override { return {}; }
    std::vector<BundleListEntry> list(std::string_view) override { return {}; }
    std::uint32_t removeOlderThan(std::int64_t, std::string_view) override { return 0; }
};

TEST_F(ArchivePathsTest, StorageFailuresWhileMovingAreLoggedByKind)
{
    struct Case
    {
        const char* what;
        std::function<void()> failure;
        int level;
        std::string text;
        bool dropped;
    };
    const std::vector<Case> cases{
        {"busy", [] { throw AzureBlobStorageServerBusyException("busy now"); }, Debug,
         "Azure storage error occurred while handling corrupted events file. busy now", true},
        {"not found", [] { throw AzureBlobStorageBlobNotFoundException("no blob"); }, Debug,
         "Azure storage error occurred while handling corrupted events file. no blob", true},
        {"other", [] { throw AzureBlobStorageException("denied"); }, Error,
         "Azure storage error occurred while handling corrupted events file. denied", true},
        {"filesystem", [] { throw fs::filesystem_error("move", std::make_error_code(std::errc::permission_denied)); },
         Error, "An error occurred while handling corrupted events file. ", true},
        {"stream", [] { throw std::ios_base::failure("stream broke"); }, Error,
         "An error occurred while handling corrupted events file. stream broke", false},
    };
    for (const auto& c : cases)
    {
        reporter.clear();
        FailingStorage* storage = nullptr;
        EventsArchivePaths::Options options;
        options.remoteStorage = [&](const utils::ConfigurationManager&) {
            auto made = std::make_unique<FailingStorage>();
            storage = made.get();
            return made;
        };
        auto paths = make(std::move(options));
        storage->failure = c.failure;
        auto bundle = admit(*paths, pc17, "12345");
        const std::u16string name = bundle->name();

        EXPECT_EQ(paths->handleCorruptedBundle(*bundle), "") << c.what;

        bool logged = false;
        for (const auto& [level, text] : reporter.lines())
            logged = logged || (level == c.level && text.rfind(c.text, 0) == 0);
        EXPECT_TRUE(logged) << c.what;
        EXPECT_EQ(storage->removed, c.dropped ? std::vector<std::u16string>{name} : std::vector<std::u16string>{})
            << c.what;
        EXPECT_EQ(reserved(*paths), c.dropped ? 0u : 5u) << c.what;
        EXPECT_EQ(bundle->name().empty(), c.dropped) << c.what;
    }
}

TEST(ArchivePathsMessageTest, LoadedMessage)
{
    EXPECT_EQ(EventsArchivePaths::loadedMessage(0, std::chrono::milliseconds(1002)),
              "Unprocessed file events (0) has been loaded in 1s2ms.");
    EXPECT_EQ(EventsArchivePaths::loadedMessage(12, std::chrono::milliseconds(999)),
              "Unprocessed file events (12) has been loaded in 0s999ms.");
}

// Listener threads store and pool threads archive for many computers at once.
TEST_F(ArchivePathsTest, ConcurrentComputers)
{
    configuration.set("VQ_Server_IsBackingUpUsed", "Yes");
    auto paths = make();
    constexpr int kComputers = 6;
    constexpr int kBundles = 20;
    std::vector<std::thread> threads;
    for (int c = 0; c < kComputers; ++c)
        threads.emplace_back([&, c] {
            const utils::MachineKey machine{utils::toWide("pc" + std::to_string(c)), {}};
            for (int i = 0; i < kBundles; ++i)
            {
                auto bundle = admit(*paths, machine, std::string(100, 'x'));
                paths->archiveBundle(*bundle);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(filesBelow(appData / "EventsBackup").size(), static_cast<std::size_t>(kComputers * kBundles));
    EXPECT_EQ(scheduler.count(EventsArchivePaths::kBackupCleaningTask), 1u);
    EXPECT_EQ(reserved(*paths), 0u);
    EXPECT_FALSE(reporter.contains("An error occurred"));
    const auto lines = reporter.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line.second == "Events backing up is turned on"; }),
              1);
}

}  // namespace events_archive_paths_test
