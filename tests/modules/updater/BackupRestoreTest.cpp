// Builds kept in the backup folder put back into a real modules folder.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/BackupRestore.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using namespace updater;
using updatertest::readText;
using updatertest::writeText;

class BackupRestoreTest : public ::testing::Test
{
protected:
    std::uint32_t restoreNow(const std::string& group = "")
    {
        restored.clear();
        return restoreFromBackupFolder(backup, modules, group, readBuild, restored);
    }

    std::vector<std::string> restoredFiles() const
    {
        std::vector<std::string> files;
        for (const InstalledBuild& build : restored)
            files.push_back(build.module + " " + std::to_string(build.build) + " " +
                            std::filesystem::relative(build.file, modules).string());
        return files;
    }

    vqtest::TempDir temp{"vq-upd-restore"};
    std::filesystem::path modules = temp / "modules";
    std::filesystem::path backup = temp / "backup";
    std::vector<InstalledBuild> restored;
    // The files here are text: "build N" is the build the header would record.
    ModuleBuildReader readBuild = [](const std::filesystem::path& file) -> std::optional<std::uint64_t> {
        const std::string text = readText(file);
        const std::size_t at = text.find("build ");
        if (at == std::string::npos)
            return std::nullopt;
        return std::stoull(text.substr(at + 6));
    };
};

// A missing or empty build comes back with its companions; a present one, a file that records another build, an
// unreadable one and what is no module or build folder stay out. The group's folder goes afterwards.
TEST_F(BackupRestoreTest, MissingBuildsAreMovedBackAndTheSourceFolderRemoved)
{
    const std::filesystem::path source = backup / "Release";
    writeText(source / "modtest" / "5" / "modtest.dll", "kept build 5");
    writeText(source / "modtest" / "5" / "modtest.dll.cat", "catalog of 5");
    writeText(source / "modtest" / "4" / "modtest.dll", "kept build 4");
    writeText(source / "modraw" / "2" / "modraw.dll", "kept build 2");
    writeText(source / "modraw" / "2" / "modraw.dll.raw", "raw of 2");
    writeText(source / "modempty" / "3" / "modempty.dll", "kept build 3");
    writeText(modules / "modempty" / "3" / "modempty.dll", "");
    writeText(source / "modlive" / "8" / "modlive.dll", "kept build 8");
    writeText(modules / "modlive" / "8" / "modlive.dll", "installed build 8");
    writeText(source / "modwrong" / "6" / "modwrong.dll", "kept build 7");
    writeText(source / "modbroken" / "1" / "modbroken.dll", "unreadable");
    writeText(source / "other" / "1" / "other.dll", "kept build 1");
    writeText(source / "modtest" / "tmp" / "modtest.dll", "kept build 5");
    writeText(modules / "modtest" / "3" / "modtest.dll", "installed build 3");

    EXPECT_EQ(restoreNow(), 0u);
    EXPECT_EQ(readText(modules / "modtest" / "5" / "modtest.dll"), "kept build 5");
    EXPECT_EQ(readText(modules / "modtest" / "5" / "modtest.dll.cat"), "catalog of 5");
    EXPECT_EQ(readText(modules / "modtest" / "4" / "modtest.dll"), "kept build 4");
    EXPECT_EQ(readText(modules / "modraw" / "2" / "modraw.dll"), "kept build 2");
    EXPECT_EQ(readText(modules / "modraw" / "2" / "modraw.dll.raw"), "raw of 2");
    EXPECT_EQ(readText(modules / "modempty" / "3" / "modempty.dll"), "kept build 3");
    EXPECT_EQ(readText(modules / "modlive" / "8" / "modlive.dll"), "installed build 8");
    EXPECT_EQ(readText(modules / "modtest" / "3" / "modtest.dll"), "installed build 3");
    for (const char* absent : {"modwrong", "modbroken", "other", "modtest/tmp"})
        EXPECT_FALSE(std::filesystem::exists(modules / absent)) << absent;
    std::vector<std::string> files = restoredFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"modempty 3 modempty/3/modempty.dll", "modraw 2 modraw/2/modraw.dll.raw",
                                               "modtest 4 modtest/4/modtest.dll", "modtest 5 modtest/5/modtest.dll"}));
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_TRUE(std::filesystem::exists(backup));
}

// The group names the folder; one that is no plain name is refused, and without a folder there is nothing to do.
TEST_F(BackupRestoreTest, TheServerGroupNamesThePlainFolderOfTheBuilds)
{
    writeText(backup / "Prerelease" / "modtest" / "5" / "modtest.dll", "kept build 5");
    writeText(backup / "Release" / "modtest" / "6" / "modtest.dll", "kept build 6");
    writeText(temp / "elsewhere" / "modtest" / "7" / "modtest.dll", "kept build 7");
    // Without the modules folder there is no place to restore to.
    EXPECT_EQ(restoreNow("Prerelease"), 0u);
    EXPECT_TRUE(restored.empty());
    std::filesystem::create_directories(modules);
    EXPECT_EQ(restoreNow("Prerelease"), 0u);
    EXPECT_EQ(readText(modules / "modtest" / "5" / "modtest.dll"), "kept build 5");
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "6"));
    EXPECT_FALSE(std::filesystem::exists(backup / "Prerelease"));

    for (const char* group : {"..", "../elsewhere", "Release/..", "."})
    {
        EXPECT_EQ(restoreNow(group), restore::kBadGroup) << group;
        EXPECT_TRUE(restored.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
    EXPECT_EQ(restoreNow("Deferred"), 0u);
    EXPECT_TRUE(restored.empty());
    EXPECT_TRUE(std::filesystem::exists(backup / "Release" / "modtest" / "6" / "modtest.dll"));
}

// Links lead out of the folders: a linked group, module, build or file is never a source, and a linked module
// folder of the modules folder is never a target. A build that could not be moved keeps the source folder.
TEST_F(BackupRestoreTest, NoMoveGoesFromIntoOrThroughALink)
{
    writeText(temp / "elsewhere" / "modout" / "1" / "modout.dll", "kept build 1");
    writeText(temp / "elsewhere" / "2" / "modbuild.dll", "kept build 2");
    writeText(temp / "elsewhere" / "modfile.dll", "kept build 3");
    std::filesystem::create_directories(backup);
    std::filesystem::create_symlink(temp / "elsewhere", backup / "Linked");
    EXPECT_EQ(restoreNow("Linked"), 0u);
    EXPECT_TRUE(restored.empty());
    EXPECT_TRUE(std::filesystem::exists(temp / "elsewhere" / "modout" / "1" / "modout.dll"));

    const std::filesystem::path source = backup / "Release";
    std::filesystem::create_directories(source / "modbuild");
    std::filesystem::create_directories(source / "modfile" / "3");
    std::filesystem::create_symlink(temp / "elsewhere" / "modout", source / "modout");
    std::filesystem::create_symlink(temp / "elsewhere" / "2", source / "modbuild" / "2");
    std::filesystem::create_symlink(temp / "elsewhere" / "modfile.dll", source / "modfile" / "3" / "modfile.dll");
    writeText(source / "modtarget" / "4" / "modtarget.dll", "kept build 4");
    std::filesystem::create_directories(modules);
    std::filesystem::create_directories(temp / "target-elsewhere");
    std::filesystem::create_symlink(temp / "target-elsewhere", modules / "modtarget");

    EXPECT_EQ(restoreNow(), restore::kMoveFailed);
    EXPECT_TRUE(restored.empty());
    for (const char* absent : {"modout", "modbuild", "modfile"})
        EXPECT_FALSE(std::filesystem::exists(modules / absent)) << absent;
    EXPECT_TRUE(std::filesystem::is_empty(temp / "target-elsewhere"));
    EXPECT_EQ(readText(source / "modtarget" / "4" / "modtarget.dll"), "kept build 4");
    EXPECT_EQ(readText(temp / "elsewhere" / "modout" / "1" / "modout.dll"), "kept build 1");
    EXPECT_EQ(readText(temp / "elsewhere" / "2" / "modbuild.dll"), "kept build 2");
    EXPECT_EQ(readText(temp / "elsewhere" / "modfile.dll"), "kept build 3");
}

}  // namespace
