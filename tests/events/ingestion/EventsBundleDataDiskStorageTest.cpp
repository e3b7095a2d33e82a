/*
 * Checks a disk store that keeps named byte blobs in one directory per tag, driving it through its
 * public calls and then looking at the real files below a temporary directory. Names are
 * slash-separated paths relative to the tag, so saving creates directory levels, and removing or
 * renaming can leave them empty for the clean-up calls to collect. The fixture runs the store in
 * the mode where age-based removal counts whole folders; two tests outside it build their own
 * store for the per-file mode. Ages are set by rewriting modification times or by shifting the
 * time source, so no test has to wait.
 */
#include "events/ingestion/EventsBundleDataDiskStorage.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::BundleListEntry;
using events::EventsBundleDataDiskStorage;

namespace fs = std::filesystem;

namespace events_bundle_data_disk_storage_test
{

// The flag says whether a tag records the directories its entries leave. The rename tests need one
// tag of each kind: "UnprocessedEvents" records them, "EventsBackup" does not.
const EventsBundleDataDiskStorage::TagDeclarations kTags{
    {"EventsBackup", false}, {"CorruptedPackages", false}, {"UnprocessedEvents", true}};

using vqtest::readFile;
using vqtest::writeFile;

// Call this after the last change inside a directory: creating or removing an entry there sets the
// directory's own modification time back to now.
void makeOld(const fs::path& path, std::chrono::hours age)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Sorts because directory iteration has no defined order; comparing the listed names directly
// could fail from one file system to the next.
std::vector<std::u16string> sortedNames(std::vector<BundleListEntry> entries)
{
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

class DiskStorageTest : public ::testing::Test
{
protected:
    // Declared first, so destroyed last: the directory outlives the storage and the other members
    // that are built after it.
    vqtest::TempDir dir{"vq-bundles"};
    vqtest::RecordingReporter reporter;
    // Not created here, so the storage's constructor has to make this level as well as the tag
    // directories below it.
    fs::path base = dir.path() / "data";
    utils::SystemTimeSource time;
    // The members passed in are declared above, so they exist before the storage and outlive it.
    // The flag `true` selects whole-folder removal in removeOlderThan.
    EventsBundleDataDiskStorage storage{base, kTags, reporter, true, time};
};

TEST_F(DiskStorageTest, ConstructionCreatesEveryTagDirectory)
{
    for (const auto& [tag, track] : kTags)
        EXPECT_TRUE(fs::is_directory(base / tag)) << tag;
}

TEST_F(DiskStorageTest, UnknownTagFailsEveryOperation)
{
    // Rename appears twice so that both its source and its target tag are checked. No "a.pbd"
    // exists, so an invalid_argument also shows that the tag is checked before the file is looked
    // for.
    const std::vector<std::function<void()>> operations{
        [&] { storage.usedSpace("Other"); },
        [&] { storage.save("x", "Other", u"a.pbd"); },
        [&] { storage.remove("Other", u"a.pbd"); },
        [&] { storage.rename(u"a.pbd", "Other", "EventsBackup"); },
        [&] { storage.rename(u"a.pbd", "EventsBackup", "Other"); },
        [&] { storage.load("Other", u"a.pbd"); },
        [&] { storage.list("Other"); },
        [&] { storage.removeOlderThan(0, "Other"); },
        [&] { storage.removeEmptyDirectories("Other"); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i)
    {
        try
        {
            operations[i]();
            // Records the failure without leaving the loop, so the remaining operations are still
            // tried.
            ADD_FAILURE() << "operation " << i << " did not throw";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "EventsBundleDataDiskStorage: Invalid tag") << i;
        }
    }
}

TEST_F(DiskStorageTest, SaveCreatesLevelsReplacesAndLeavesNoTemporaryFile)
{
    const std::u16string name = u"pc17/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/pc17_x.pbd";
    // The explicit length keeps the leading zero byte, which would otherwise end the literal and
    // give an empty string. The line ending and the 0x1a byte would expose a text-mode read or
    // write on platforms that translate them.
    const std::string binary("\x00\x01\xff\r\n\x1a", 6);
    storage.save(binary, "UnprocessedEvents", name);
    const fs::path file =
        base / "UnprocessedEvents" / "pc17" / "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0" / "2024-03-05_14" / "pc17_x.pbd";
    EXPECT_EQ(readFile(file), binary);
    EXPECT_EQ(storage.load("UnprocessedEvents", name), binary);

    // Saving under an existing name is a replacement, not an error.
    storage.save("second", "UnprocessedEvents", name);
    EXPECT_EQ(storage.load("UnprocessedEvents", name), "second");

    // Agents' data is for the server alone.
    struct stat status
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 is read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Walks all tags, so a temporary file left by either save would appear as a second element
    // wherever it was put.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(base))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<fs::path>{file});
}

TEST_F(DiskStorageTest, EmptyEntryRoundTrips)
{
    storage.save("", "EventsBackup", u"a/empty.pbd");
    EXPECT_EQ(storage.load("EventsBackup", u"a/empty.pbd"), "");
    // An empty entry is still an entry: it is listed, and loading it gives an empty string,
    // whereas loading a missing one throws.
    EXPECT_EQ(storage.list("EventsBackup").size(), 1u);
}

TEST_F(DiskStorageTest, NamesThatLeaveTheTagDirectoryAreRefused)
{
    writeFile(dir.path() / "outside.pbd", "keep");
    // The check is on the parts of the name, not on where the path ends up: "a/./b.pbd" would
    // resolve inside the tag directory and is refused all the same. Empty names, absolute paths
    // and a trailing empty part as in "a//" are refused too.
    for (const std::u16string name :
         {u"", u"../outside.pbd", u"a/../../outside.pbd", u"/tmp/x.pbd", u"a/./b.pbd", u"a//", u"..", u"a/.."})
    {
        EXPECT_THROW(storage.save("evil", "EventsBackup", name), std::invalid_argument) << utils::toUtf8(name);
        EXPECT_THROW(storage.load("EventsBackup", name), std::invalid_argument);
        EXPECT_THROW(storage.remove("EventsBackup", name), std::invalid_argument);
        // A missing source gives filesystem_error, as a later test shows, so invalid_argument here
        // means the name was rejected before the file system was asked to move anything.
        EXPECT_THROW(storage.rename(name, "EventsBackup", "CorruptedPackages"), std::invalid_argument);
    }
    EXPECT_EQ(readFile(dir.path() / "outside.pbd"), "keep");
}

TEST_F(DiskStorageTest, LoadOfMissingEntryThrowsAndRemoveOfMissingEntryDoesNot)
{
    try
    {
        storage.load("UnprocessedEvents", u"no/such.pbd");
        ADD_FAILURE() << "load did not throw";
    }
    catch (const std::ios_base::failure& e)
    {
        // With start position 0, rfind can match only at the beginning, so this tests that the
        // message starts with the class name.
        EXPECT_EQ(std::string(e.what()).rfind("EventsBundleDataDiskStorage", 0), 0u) << e.what();
    }
    EXPECT_NO_THROW(storage.remove("UnprocessedEvents", u"no/such.pbd"));
}

TEST_F(DiskStorageTest, RenameKeepsNameAndContentAndRecordsTheVacatedDirectory)
{
    storage.save("bytes", "UnprocessedEvents", u"a/b/c.pbd");
    storage.rename(u"a/b/c.pbd", "UnprocessedEvents", "EventsBackup");
    EXPECT_EQ(storage.load("EventsBackup", u"a/b/c.pbd"), "bytes");
    EXPECT_FALSE(fs::exists(base / "UnprocessedEvents" / "a" / "b" / "c.pbd"));
    // What is recorded is the entry's direct parent, relative to the tag and with forward slashes;
    // "a" is not listed although it is now without files too.
    EXPECT_EQ(storage.vacatedDirectories("UnprocessedEvents"), std::vector<std::u16string>{u"a/b"});

    // Back again: the backup tag does not track, and its directories stay.
    storage.rename(u"a/b/c.pbd", "EventsBackup", "UnprocessedEvents");
    EXPECT_TRUE(storage.vacatedDirectories("EventsBackup").empty());
    EXPECT_TRUE(fs::is_directory(base / "EventsBackup" / "a" / "b"));
}

TEST_F(DiskStorageTest, FailedRenameLeavesTheEntryAndRecordsNothing)
{
    // The source does not exist, so the move itself fails. The directory may be recorded only
    // after a successful move, or the clean-up would be sent to places nothing has left.
    EXPECT_THROW(storage.rename(u"x/missing.pbd", "UnprocessedEvents", "EventsBackup"), fs::filesystem_error);
    EXPECT_TRUE(storage.vacatedDirectories("UnprocessedEvents").empty());
}

TEST_F(DiskStorageTest, EmptyDirectoryCleanupClimbsToTheTagDirectoryAndStopsAtFullOnes)
{
    storage.save("1", "UnprocessedEvents", u"pc17/uuid/2024-03-05_14/one.pbd");
    storage.save("2", "UnprocessedEvents", u"pc17/uuid/2024-03-05_15/two.pbd");
    storage.save("3", "UnprocessedEvents", u"pc18/uuid/2024-03-05_14/three.pbd");
    storage.remove("UnprocessedEvents", u"pc17/uuid/2024-03-05_14/one.pbd");
    storage.rename(u"pc18/uuid/2024-03-05_14/three.pbd", "UnprocessedEvents", "EventsBackup");

    // Under pc17 the climb ends at "uuid", which still holds the 15 o'clock directory. Under pc18
    // nothing else is left, so the hour, "uuid" and "pc18" all go.
    storage.removeEmptyDirectories("UnprocessedEvents");

    const fs::path tag = base / "UnprocessedEvents";
    EXPECT_FALSE(fs::exists(tag / "pc17" / "uuid" / "2024-03-05_14"));
    EXPECT_TRUE(fs::exists(tag / "pc17" / "uuid" / "2024-03-05_15" / "two.pbd"));
    EXPECT_FALSE(fs::exists(tag / "pc18"));
    EXPECT_TRUE(fs::is_directory(tag));
    // The clean-up uses up the records, so a later call does not visit these directories again.
    EXPECT_TRUE(storage.vacatedDirectories("UnprocessedEvents").empty());
    // Meeting a directory that still has content is the normal end of the climb and must not be
    // logged as a failure.
    EXPECT_FALSE(reporter.contains("Cannot remove"));

    // The last one leaves: everything below the tag goes, the tag directory stays.
    storage.remove("UnprocessedEvents", u"pc17/uuid/2024-03-05_15/two.pbd");
    storage.removeEmptyDirectories("UnprocessedEvents");
    EXPECT_TRUE(fs::is_empty(tag));
}

TEST_F(DiskStorageTest, ListReportsFilesAndRemovesEmptyDirectoriesAndCrashLeftovers)
{
    storage.save("12345", "UnprocessedEvents", u"pc1/h/a.pbd");
    storage.save("1", "UnprocessedEvents", u"pc2/b.pbd");
    const fs::path tag = base / "UnprocessedEvents";
    // No entry was ever saved or removed here, so nothing was recorded about this chain: list has
    // to find it by walking the tree, and remove it from the deepest level up.
    fs::create_directories(tag / "empty" / "deeper" / "deepest");
    // Imitates a save interrupted before its final rename: a hidden name with a random part and
    // the ".partial" ending.
    writeFile(tag / "pc1" / "h" / ".c.pbd.Ab12Cd.partial", "half");

    const auto entries = storage.list("UnprocessedEvents");
    EXPECT_EQ(sortedNames(entries), (std::vector<std::u16string>{u"pc1/h/a.pbd", u"pc2/b.pbd"}));
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.size, entry.name == u"pc2/b.pbd" ? 1u : 5u);
        // Times are in ticks of 100 ns, 10,000,000 to the second, so a zero remainder means the
        // time is cut to whole seconds.
        EXPECT_EQ(entry.lastModified % 10'000'000, 0);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Dividing by 1e7 turns ticks into seconds since the Unix epoch. The 60 second tolerance
        // absorbs the truncation and a slow run.
        EXPECT_NEAR(static_cast<double>(entry.lastModified) / 1e7,
                    std::chrono::duration_cast<std::chrono::seconds>(now).count(), 60.0);
    }
    EXPECT_FALSE(fs::exists(tag / "empty"));
    EXPECT_FALSE(fs::exists(tag / "pc1" / "h" / ".c.pbd.Ab12Cd.partial"));
    EXPECT_TRUE(fs::is_directory(tag));
}

TEST_F(DiskStorageTest, UsedSpaceSumsTheTagFiles)
{
    EXPECT_EQ(storage.usedSpace("UnprocessedEvents"), 0u);
    storage.save(std::string(1000, 'a'), "UnprocessedEvents", u"a/1.pbd");
    storage.save(std::string(24, 'b'), "UnprocessedEvents", u"b/c/2.pbd");
    // Same name as an entry of the other tag: the two are separate files, and each tag's sum
    // leaves the other's out.
    storage.save(std::string(7, 'c'), "EventsBackup", u"a/1.pbd");
    writeFile(base / "UnprocessedEvents" / "a" / ".3.pbd.Ab12Cd.partial", "interrupted");
    // 1000 + 24 = 1024; the 11 bytes of the partial file are not counted.
    EXPECT_EQ(storage.usedSpace("UnprocessedEvents"), 1024u);
    EXPECT_EQ(storage.usedSpace("EventsBackup"), 7u);
}

TEST_F(DiskStorageTest, RemoveOlderThanInDirectoryModeCountsWholeFolders)
{
    const fs::path tag = base / "EventsBackup";
    // Five files in one folder tell the two ways of counting apart: by files the result below
    // would be 6, by folders it is 2.
    for (int i = 0; i < 5; ++i)
        storage.save("x", "EventsBackup", u"pc/uuid/old/" + std::u16string(1, u'a' + i) + u".pbd");
    storage.save("x", "EventsBackup", u"pc/uuid/new/n.pbd");
    storage.save("x", "EventsBackup", u"pc/other-old/o.pbd");
    // Only the folder is aged, after its files are written; the files keep a fresh time, so it is
    // the folder's time that decides.
    makeOld(tag / "pc" / "uuid" / "old", std::chrono::hours(200));
    makeOld(tag / "pc" / "other-old", std::chrono::hours(200));

    // One hour is 3600 s of 10,000,000 ticks, or 36,000,000,000. The limit is thus 120 hours,
    // against folders 200 hours old.
    EXPECT_EQ(storage.removeOlderThan(120 * 36'000'000'000LL, "EventsBackup"), 2u);
    EXPECT_FALSE(fs::exists(tag / "pc" / "uuid" / "old"));
    EXPECT_FALSE(fs::exists(tag / "pc" / "other-old"));
    EXPECT_TRUE(fs::exists(tag / "pc" / "uuid" / "new" / "n.pbd"));
    EXPECT_TRUE(fs::is_directory(tag / "pc" / "uuid"));
}

TEST_F(DiskStorageTest, RemoveOlderThanNeverRemovesTheTagDirectory)
{
    const fs::path tag = base / "EventsBackup";
    writeFile(tag / "loose.pbd", "x");
    makeOld(tag / "loose.pbd", std::chrono::hours(200));
    // The tag directory is older than the one-hour limit as well, so its age alone would qualify
    // it for removal. The single removal counted below is the loose file.
    makeOld(tag, std::chrono::hours(200));
    EXPECT_EQ(storage.removeOlderThan(36'000'000'000LL, "EventsBackup"), 1u);
    EXPECT_TRUE(fs::is_directory(tag));
    EXPECT_FALSE(fs::exists(tag / "loose.pbd"));
}

TEST_F(DiskStorageTest, RemoveOlderThanOfMissingTagDirectoryIsZero)
{
    fs::remove_all(base / "EventsBackup");
    // With an age limit of 0 nothing would be too young, so the zero can come only from the
    // directory being absent.
    EXPECT_EQ(storage.removeOlderThan(0, "EventsBackup"), 0u);
}

TEST(DiskStorageFileModeTest, RemoveOlderThanCountsEachOldFile)
{
    vqtest::TempDir dir{"vq-bundles"};
    vqtest::RecordingReporter reporter;
    utils::SystemTimeSource time;
    EventsBundleDataDiskStorage storage(dir.path(), {{"Json", false}}, reporter, false, time);
    for (const char* name : {"a/1.json", "a/2.json", "b/3.json", "b/4.json"})
        storage.save("x", "Json", utils::toWide(name));
    makeOld(dir.path() / "Json" / "a" / "1.json", std::chrono::hours(3));
    makeOld(dir.path() / "Json" / "a" / "2.json", std::chrono::hours(3));
    makeOld(dir.path() / "Json" / "b" / "3.json", std::chrono::hours(3));

    // In this mode files are judged one by one: "b/3.json" goes at three hours against a limit of
    // two, while its fresh neighbour "b/4.json" stays.
    EXPECT_EQ(storage.removeOlderThan(2 * 36'000'000'000LL, "Json"), 3u);
    EXPECT_EQ(sortedNames(storage.list("Json")), std::vector<std::u16string>{u"b/4.json"});
}

// The ages are measured from the storage's time source, not from the files' own clock.
TEST(DiskStorageFileModeTest, RemoveOlderThanMeasuresAgesFromTheTimeSource)
{
    vqtest::TempDir dir{"vq-bundles"};
    vqtest::RecordingReporter reporter;
    // Ten hours ahead of the file system: a file written now is ten hours old to the storage.
    vqtest::FakeTimeSource time(utils::nowTicks() + utils::Ticks(10 * utils::kTicksPerHour));
    EventsBundleDataDiskStorage storage(dir.path(), {{"Json", false}}, reporter, false, time);
    storage.save("x", "Json", u"a/fresh.json");

    // The file seems ten hours old, so the 11 hour limit keeps it and the 9 hour limit removes it.
    // The larger limit must come first, since the second call deletes the file.
    EXPECT_EQ(storage.removeOlderThan(11 * 36'000'000'000LL, "Json"), 0u);
    EXPECT_EQ(storage.removeOlderThan(9 * 36'000'000'000LL, "Json"), 1u);
    EXPECT_TRUE(storage.list("Json").empty());
}

// Savers keep creating the same new directory while the clean-ups remove it whenever it is empty: no
// save may find its directory or its temporary file gone.
TEST_F(DiskStorageTest, SavesSurviveConcurrentEmptyDirectoryCleanup)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        while (!done)
        {
            storage.removeEmptyDirectories("UnprocessedEvents");
            storage.list("UnprocessedEvents");  // removes empty directories and crash leftovers too
        }
    });
    std::vector<std::thread> savers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
    {
        savers.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                // Names such as "pc/h/0_7.pbd" are unique per thread and round, so savers never
                // compete for a file, only for the shared directory "pc/h".
                const std::u16string name =
                    u"pc/h/" + utils::toWide(std::to_string(t) + "_" + std::to_string(i) + ".pbd");
                try
                {
                    storage.save("x", "UnprocessedEvents", name);
                    // Moving the entry away can empty "pc/h" at once, which gives the cleaner its
                    // chance to delete the directory under another saver.
                    storage.rename(name, "UnprocessedEvents", "EventsBackup");
                }
                catch (const std::exception& e)
                {
                    // The atomic increment returns 1 to exactly one thread, so one message is
                    // logged while the total is still counted. Catching here also matters because
                    // an exception leaving a thread ends the process.
                    if (++failures == 1)
                        ADD_FAILURE() << e.what();
                }
            }
        });
    }
    for (auto& saver : savers)
        saver.join();
    // Set after the savers are joined, so the cleaner runs for as long as they do.
    done = true;
    cleaner.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(storage.list("EventsBackup").size(), static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace events_bundle_data_disk_storage_test
