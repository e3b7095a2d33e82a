/*
 * Exercises a list of file deletions and moves that is kept on disk and carried out at the next
 * start. schedule appends to the list, and processAtStart works through it in order, empties it
 * and returns how many operations failed. File streams reach the same mechanism through a list
 * installed for the whole process.
 */
#include "corelib/runtime/PendingFileOperations.h"
#include "corelib/runtime/CFileStream.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace
{

TEST(RuntimePendingOperations, CarriedOutInOrderAtTheNextStart)
{
    vqtest::TempDir dir("vq-pending");
    corelib::PendingFileOperations pending(dir / "pending.list");
    vqtest::writeFile(dir / "old.log", "old");
    vqtest::writeFile(dir / "a\tb\nc", "odd name");
    vqtest::writeFile(dir / "staged.bin", "new build");
    // An empty target asks for deletion.
    EXPECT_EQ(pending.schedule((dir / "old.log").string(), ""), 0);
    // The tab and line break in this name must survive being written to the list and read back.
    EXPECT_EQ(pending.schedule((dir / "a\tb\nc").string(), ""), 0);
    // The second move starts from a file that exists only once the first is done, so the chain
    // works only in the order scheduled.
    EXPECT_EQ(pending.schedule((dir / "staged.bin").string(), (dir / "module.bin").string()), 0);
    EXPECT_EQ(pending.schedule((dir / "module.bin").string(), (dir / "final.bin").string()), 0);
    // Deleting a file that is already gone is accepted here and does not count as a failure at the
    // start.
    EXPECT_EQ(pending.schedule((dir / "never-there").string(), ""), 0);
    EXPECT_EQ(pending.schedule("", ""), corelib::kStatusInvalidArgument);
    struct stat info
    {
    };
    ASSERT_EQ(::stat((dir / "pending.list").c_str(), &info), 0);
    // Only the owner may read or change the list.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing happens before the start.
    EXPECT_TRUE(std::filesystem::exists(dir / "old.log"));

    // A second object on the same file plays the restarted program, so the operations have to come
    // from disk.
    corelib::PendingFileOperations atStart(dir / "pending.list");
    EXPECT_EQ(atStart.processAtStart(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "old.log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a\tb\nc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "module.bin"));
    EXPECT_EQ(vqtest::readFile(dir / "final.bin"), "new build");
    // The list is emptied, not removed.
    EXPECT_EQ(std::filesystem::file_size(dir / "pending.list"), 0u);
    EXPECT_EQ(atStart.processAtStart(), 0u);

    // A move onto a folder that is not there fails and is forgotten all the same.
    vqtest::writeFile(dir / "x", "x");
    EXPECT_EQ(pending.schedule((dir / "x").string(), (dir / "no" / "x").string()), 0);
    EXPECT_EQ(atStart.processAtStart(), 1u);
    EXPECT_EQ(atStart.processAtStart(), 0u);
}

// Needs a process with no list installed at the beginning, since the first removal must be
// refused.
TEST(RuntimePendingOperations, FileStreamsScheduleThroughTheProcessList)
{
    vqtest::TempDir dir("vq-pending");
    vqtest::writeFile(dir / "busy.dat", "content");
    corelib::CFileStream stream;
    ASSERT_EQ(stream.open((dir / "busy.dat").c_str(), nullptr, corelib::kStreamRead), 0);
    // Without a list the file is left alone.
    EXPECT_EQ(stream.remove(corelib::kStreamAtRestart), corelib::kStatusNotSupported);
    EXPECT_EQ(vqtest::readFile(dir / "busy.dat"), "content");

    auto list = std::make_shared<corelib::PendingFileOperations>(dir / "pending.list");
    corelib::PendingFileOperations::setProcessList(list);
    EXPECT_EQ(stream.rename((dir / "renamed.dat").c_str(), nullptr, corelib::kStreamAtRestart), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "busy.dat"));
    EXPECT_EQ(list->processAtStart(), 0u);
    EXPECT_EQ(vqtest::readFile(dir / "renamed.dat"), "content");
    // The stream follows its scheduled rename: this removal applies to renamed.dat, not to the
    // name it was opened with.
    EXPECT_EQ(stream.remove(corelib::kStreamAtRestart), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "renamed.dat"));
    EXPECT_EQ(list->processAtStart(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "renamed.dat"));
    // The list is process-wide and points into this test's temporary folder, so it is taken away
    // before later tests run.
    corelib::PendingFileOperations::setProcessList(nullptr);
}

}  // namespace
