// The Tesk folder of a session on real folders, with the appearance times in a profile option store.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/ModuleUpdateNeed.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/OptionStore.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/TeskStore.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using namespace updater;
using updatertest::readText;
using updatertest::writeText;

// A fixed time in seconds, so that the limits can be tested to the second. It fits the store's
// unsigned 32-bit numbers, as does the day added to it below.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;

// Sorted because a directory is listed in no particular order; the expected lists are in plain
// character order, so "17.pic" comes before "3.pic".
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TeskStoreTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the cached files are dropped while the temporary
    // folder still exists.
    ~TeskStoreTest() override { ini::releaseAll(); }

    std::unique_ptr<OptionStore> openStore() const { return OptionStore::open(optionStoreAddress(temp / "download")); }

    vqtest::TempDir temp{"vq-upd-tesk"};
    // The members depend on the order they are declared in: this path is built from temp, and the
    // store below from this path.
    std::filesystem::path folder = temp / "download" / "tesk";
    TeskStore tesk{folder};
};

// An id folder stays while the store has seen the id listed within the last seven days; other entries are no id
// folders and stay, and a link is deleted as a link.
TEST_F(TeskStoreTest, IdFoldersGoSevenDaysAfterTheirIdWasLastListed)
{
    struct Case
    {
        std::string folder;
        // Empty for an id that the store has never seen listed; no number is written for it.
        std::optional<std::int64_t> lastListed;
        bool kept;
    };
    // The limit is kNow - 604800: 13 lies exactly on it and stays, 14 is one second older and
    // goes. A time in the future keeps its folder. 99999999999 is too large for 32 bits but still
    // all digits, so it counts as an id that was never listed.
    const std::vector<Case> cases = {
        {"11", kNow - 8 * kDay, false},       {"12", kNow - 6 * kDay, true}, {"13", kNow - 7 * kDay, true},
        {"14", kNow - 7 * kDay - 1, false},   {"15", std::nullopt, false},   {"16", kNow + kDay, true},
        {"99999999999", std::nullopt, false}, {"notes", std::nullopt, true}, {"11_rollback", std::nullopt, true},
    };
    auto store = openStore();
    ASSERT_TRUE(store);
    for (const Case& c : cases)
    {
        // The file inside makes sure that a folder can only go together with its contents.
        writeText(folder / c.folder / "1.pic", "picture");
        if (c.lastListed)
            ASSERT_TRUE(store->writeNumber("TeskLastAppeared_" + c.folder, static_cast<std::uint32_t>(*c.lastListed)));
    }
    writeText(temp / "outside" / "1.pic", "not the Tesk folder's");
    // The link's name is an id that was never listed, so it has to go, while the folder it leads
    // to must keep its file.
    std::filesystem::create_symlink(temp / "outside", folder / "17");

    EXPECT_EQ(tesk.removeStaleTeskFolders(store.get(), kNow), 0u);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder / c.folder), c.kept) << c.folder;
    // symlink_status looks at the link itself. A plain exists follows it and would also say no for
    // a link left behind whose target was lost.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "17")));
    EXPECT_EQ(readText(temp / "outside" / "1.pic"), "not the Tesk folder's");

    // A missing store is an error, not a store without times: otherwise 12 would look as if it had
    // never been listed and be deleted.
    EXPECT_EQ(tesk.removeStaleTeskFolders(nullptr, kNow), TeskStore::kNoOptionStore);
    EXPECT_TRUE(std::filesystem::exists(folder / "12"));
}

// An interrupted rollback leaves "<name>_rollback": the name comes back up to the last mark, never over an entry
// of that name.
TEST_F(TeskStoreTest, RollbackNamesGetTheirNamesBack)
{
    // Each file holds the name its folder started with, which shows later which folder was moved
    // where.
    for (const char* name : {"7_rollback", "8_rollback_rollback", "9_rollback", "9", "10", "_rollback"})
        writeText(folder / name / "1.pic", name);
    // 9_rollback finds 9 in its way, and "_rollback" has no name in front of the mark; both stay
    // as they are. The failure is reported, but 7 and 8 are renamed all the same.
    EXPECT_EQ(tesk.undoTeskRollback(), TeskStore::kRenameFailed);
    // 8_rollback still ends in the mark, since one call takes off only one from each name.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"10", "7", "8_rollback", "9", "9_rollback", "_rollback"}));
    EXPECT_EQ(readText(folder / "7" / "1.pic"), "7_rollback");
    EXPECT_EQ(readText(folder / "8_rollback" / "1.pic"), "8_rollback_rollback");
    EXPECT_EQ(readText(folder / "9" / "1.pic"), "9");

    // Once nothing is in the way, the next call renames what is left.
    std::filesystem::remove_all(folder / "9");
    std::filesystem::remove_all(folder / "_rollback");
    // This call takes the second mark off 8_rollback and moves 9_rollback to the name that is now
    // free.
    EXPECT_EQ(tesk.undoTeskRollback(), 0u);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"10", "7", "8", "9"}));
}

// The entries are the Tesk sections of the installed version file for a wanted module type; their intervals come
// from the newest version file, and each id listed is stamped in the store. Pruning keeps the pictures numbered
// from an entry's minimum on.
TEST_F(TeskStoreTest, EntriesComeFromTheInstalledVersionFileAndPruningKeepsTheirNewestPictures)
{
    const std::filesystem::path modVer = temp / "mod.ver";
    const std::filesystem::path updVer = temp / "upd.ver";
    // Only tesk_a and tesk_b make entries. The second section with id 5 does not replace the
    // first, and the others fall out by type, missing id, CONTINUOUS_ name or category. The values
    // match in either case, as TESK and MODTEST show.
    writeText(modVer, "[tesk_a]\r\ncategory=tesk\r\nid=5\r\nbase=3\r\ninterval=60\r\ntype=modtest\r\nname=A\r\n"
                      "[tesk_again]\r\ncategory=tesk\r\nid=5\r\nbase=1\r\ntype=modtest\r\n"
                      "[tesk_b]\r\ncategory=TESK\r\nid=6\r\ntype=MODTEST\r\n"
                      "[tesk_other]\r\ncategory=tesk\r\nid=7\r\ntype=modother\r\n"
                      "[tesk_noid]\r\ncategory=tesk\r\ntype=modtest\r\n"
                      "[CONTINUOUS_tesk]\r\ncategory=tesk\r\nid=8\r\ntype=modtest\r\n"
                      "[modtest]\r\ncategory=dll\r\nplatform=x64\r\nid=9\r\ntype=modtest\r\n");
    // This file can only change an interval: 120 replaces the installed 60 for id 5, while id 10,
    // listed here alone, makes no entry.
    writeText(updVer, "[tesk_a]\r\ncategory=tesk\r\nid=5\r\ninterval=120\r\n"
                      "[tesk_c]\r\ncategory=tesk\r\nid=10\r\ninterval=30\r\ntype=modtest\r\n");
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(tesk.readTeskEntries(updVer, modVer, store.get(), {"modtest"}, kNow), 2u);
    const std::vector<TeskEntry> entries = tesk.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 5u);
    // Taken from base=3 of the first section with this id, not from the base=1 of the repeated
    // one.
    EXPECT_EQ(entries[0].minimum, 3);
    EXPECT_EQ(entries[0].interval, 120);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_EQ(entries[1].id, 6u);
    // No interval is given for id 6 in either file, which leaves -1.
    EXPECT_EQ(entries[1].interval, -1);
    EXPECT_EQ(store->readNumber("TeskLastAppeared_5"), static_cast<std::uint32_t>(kNow));
    EXPECT_EQ(store->readNumber("TeskLastAppeared_6"), static_cast<std::uint32_t>(kNow));
    // Ids that made no entry are not stamped either, so being named in a version file does not by
    // itself keep their folders.
    for (const char* id : {"7", "8", "9", "10"})
        EXPECT_FALSE(store->readNumber(std::string("TeskLastAppeared_") + id)) << id;

    // With a minimum of 3, the files 3.pic and 17.pic stay. 1.pic and 2.PIC go, the extension
    // matching in either case, and so do the .pic names without a usable number; notes.txt is no
    // picture and stays.
    for (const char* name : {"1.pic", "2.PIC", "3.pic", "17.pic", "x.pic", ".pic", "notes.txt", "-1.pic"})
        writeText(folder / "5" / name, name);
    // A folder with a picture's name and a number below the minimum stays, since pruning deletes
    // files only.
    std::filesystem::create_directories(folder / "5" / "0.pic");
    // Id 6 has an entry without a base, so even picture 0 is kept; folder 7 has no entry at all
    // and is left alone.
    writeText(folder / "6" / "0.pic", "no minimum");
    writeText(folder / "7" / "0.pic", "no entry");
    tesk.pruneTeskFiles();
    EXPECT_EQ(namesIn(folder / "5"), (std::vector<std::string>{"0.pic", "17.pic", "3.pic", "notes.txt"}));
    EXPECT_EQ(namesIn(folder / "6"), std::vector<std::string>{"0.pic"});
    EXPECT_EQ(namesIn(folder / "7"), std::vector<std::string>{"0.pic"});

    // A version file that lists nothing wanted leaves no entries.
    EXPECT_EQ(tesk.readTeskEntries(updVer, modVer, store.get(), {"modnone"}, kNow), 0u);
    EXPECT_TRUE(tesk.entries().empty());
}

TEST_F(TeskStoreTest, RemovingAllFilesEmptiesOnlyTheTeskFolder)
{
    writeText(folder / "5" / "1.pic", "picture");
    writeText(folder / "loose.pic", "picture");
    writeText(temp / "outside" / "1.pic", "not the Tesk folder's");
    std::filesystem::create_symlink(temp / "outside", folder / "6");
    // Loose files and id folders go, and the link goes without its target. The Tesk folder itself
    // stays, empty, which is why a plain remove is enough further down.
    EXPECT_EQ(tesk.removeAllTeskFiles(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(readText(temp / "outside" / "1.pic"), "not the Tesk folder's");

    // A Tesk folder that is a link is not the session's own: nothing behind it is touched.
    std::filesystem::remove(folder);
    std::filesystem::create_symlink(temp / "outside", folder);
    // Finding a link is no error: all three calls report 0 and do nothing.
    EXPECT_EQ(tesk.removeAllTeskFiles(), 0u);
    auto store = openStore();
    EXPECT_EQ(tesk.removeStaleTeskFolders(store.get(), kNow), 0u);
    EXPECT_EQ(tesk.undoTeskRollback(), 0u);
    EXPECT_EQ(readText(temp / "outside" / "1.pic"), "not the Tesk folder's");
}

// The check follows the newest base package of kind 3 and the difference chains the version file offers for it.
TEST(ModuleUpdateNeedTest, AModuleNeedsAnUpdateWhenTheVersionFileOffersNoNewerBuildOfIt)
{
    vqtest::TempDir temp("vq-upd-need");
    // Builds a module record of the given type, build and package kind, for the running platform
    // unless the case names another.
    const auto base = [](const std::string& type, std::uint64_t build, std::int32_t kind,
                         std::int32_t platform = kThisPlatform) {
        ComponentInfo record;
        record.category = component_category::kModule;
        record.type = type;
        record.build = build;
        record.packageKind = kind;
        record.platform = platform;
        return record;
    };
    struct Case
    {
        std::string name;
        std::string versionFile;
        std::vector<ComponentInfo> bases;
        bool expected;
    };
    const std::string offer6 = "[m]\r\ncategory=dll\r\nplatform=x64\r\ntype=modcore\r\nbuild=6\r\nfile=a\r\n";
    // An update is needed when the build offered for the newest base of kind 3 is lower than that
    // base or absent. Build 6 serves a base of 5 or 6 but not one of 7. With modcore 5 and
    // modother 8 the latter decides, and it is not offered. In the chain case, the difference from
    // 6 to 8 lifts the offer above 7.
    const std::vector<Case> cases = {
        {"no base of the kind", offer6, {base("modcore", 9, 0)}, false},
        {"offered newer", offer6, {base("modcore", 5, 3)}, false},
        {"offered the same", offer6, {base("modcore", 6, 3)}, false},
        {"offered older", offer6, {base("modcore", 7, 3)}, true},
        {"newest base decides", offer6, {base("modcore", 5, 3), base("modother", 8, 3)}, true},
        {"other platforms do not count", offer6, {base("modcore", 5, 3), base("modcore", 8, 3, 0)}, false},
        {"not offered", offer6, {base("modedr", 1, 3)}, true},
        {"channels do not count",
         "[CONTINUOUS_m]\r\ncategory=dll\r\nplatform=x64\r\ntype=modcore\r\nbuild=9\r\nfile=a\r\n",
         {base("modcore", 5, 3)},
         true},
        {"a section without a category is a module",
         "[modcore]\r\ntype=modcore\r\nbuild=8\r\nfile=a\r\n",
         {base("modcore", 7, 3)},
         false},
        {"a chain counts",
         offer6 + "[m1]\r\ncategory=dll\r\nplatform=x64\r\ntype=modcore\r\nbuild=8\r\nlevel=1\r\nbase=6\r\nfile=b\r\n",
         {base("modcore", 7, 3)},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, so a cached copy of an earlier case cannot answer for
        // it.
        const std::filesystem::path file = temp / (c.name + ".ver");
        writeText(file, c.versionFile);
        ComponentList bases;
        for (const ComponentInfo& record : c.bases)
            bases.append(record);
        EXPECT_EQ(needsModuleUpdate(file, bases), c.expected);
    }
    // Drops the version files loaded by the cases, so that no copy of them outlives the temporary
    // folder.
    ini::releaseAll();
}

}  // namespace
