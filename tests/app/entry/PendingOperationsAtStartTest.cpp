#include "app/entry/PendingOperationsAtStart.h"
#include "corelib/runtime/PendingFileOperations.h"

#include <gtest/gtest.h>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace
{

TEST(PendingOperationsAtStart, CarriedOutOnlyWhenTheServerStarts)
{
    vqtest::TempDir dir("vq-pending-start");
    vqtest::writeFile(dir / "old.log", "old");
    vqtest::writeFile(dir / "staged.bin", "new");
    vqtest::writeFile(dir / "stuck", "x");
    {
        corelib::PendingFileOperations earlierRun(dir.path() / "pending-file-operations");
        ASSERT_EQ(earlierRun.schedule((dir / "old.log").string(), ""), 0);
        ASSERT_EQ(earlierRun.schedule((dir / "staged.bin").string(), (dir / "module.bin").string()), 0);
        ASSERT_EQ(earlierRun.schedule((dir / "stuck").string(), (dir / "no" / "stuck").string()), 0);
    }
    // An administrative call leaves the list for the server, but later schedules go to the same list.
    EXPECT_EQ(entry::installPendingFileOperations(dir.path(), false), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "old.log"));
    ASSERT_NE(corelib::PendingFileOperations::processList(), nullptr);

    EXPECT_EQ(entry::installPendingFileOperations(dir.path(), true), 1u);  // the move into a missing folder
    EXPECT_FALSE(std::filesystem::exists(dir / "old.log"));
    EXPECT_EQ(vqtest::readFile(dir / "module.bin"), "new");
    EXPECT_EQ(entry::installPendingFileOperations(dir.path(), true), 0u);
    corelib::PendingFileOperations::setProcessList(nullptr);
}

}  // namespace
