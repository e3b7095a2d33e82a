#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/InstalledModules.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using namespace updater;
using updatertest::entryNames;
using updatertest::writeText;

TEST(InstalledModulesTest, TheHighestSoundBuildIsInstalledAndBrokenOnesAreQuarantined)
{
    vqtest::TempDir temp("vq-upd-scan");
    const std::filesystem::path modules = temp / "modules";
    // The text of each file names the build its header records ("bad": unreadable).
    writeText(modules / "moda" / "10" / "moda.dll", "10");
    writeText(modules / "moda" / "12" / "moda.dll", "12");
    writeText(modules / "moda" / "13" / "moda.dll", "");
    writeText(modules / "modb" / "4" / "modb.dll", "4");
    writeText(modules / "modb" / "5" / "modb.dll", "9");
    writeText(modules / "modb" / "6" / "modb.dll", "bad");
    writeText(modules / "modc" / "2" / "other.txt", "x");
    writeText(modules / "other" / "1" / "other.dll", "1");
    writeText(temp / "elsewhere" / "20" / "modd.dll", "20");
    std::filesystem::create_directories(modules / "modd");
    std::filesystem::create_directory_symlink(temp / "elsewhere" / "20", modules / "modd" / "20");

    const ModuleBuildReader readBuild = [](const std::filesystem::path& file) -> std::optional<std::uint64_t> {
        const std::string text = updatertest::readText(file);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoull(text);
    };
    const std::vector<InstalledBuild> installed = scanInstalledModules(modules, buildOnlyHeaderReader(readBuild));
    std::map<std::string, std::uint64_t> builds;
    for (const InstalledBuild& build : installed)
        builds[build.module] = build.build;
    EXPECT_EQ(builds, (std::map<std::string, std::uint64_t>{{"moda", 12}, {"modb", 4}}));

    EXPECT_EQ(entryNames(modules / "moda" / "13"), (std::vector<std::string>{"empty_"}));
    EXPECT_EQ(entryNames(modules / "moda" / "12"), (std::vector<std::string>{"moda.dll"}));
    EXPECT_EQ(entryNames(modules / "moda" / "10"), (std::vector<std::string>{"moda.dll"}));
    EXPECT_EQ(entryNames(modules / "modb" / "6"), (std::vector<std::string>{"corrupted_"}));
    EXPECT_EQ(entryNames(modules / "modb" / "5"), (std::vector<std::string>{"mismatch_"}));
    EXPECT_EQ(entryNames(modules / "modc" / "2"), (std::vector<std::string>{"empty_"}));
    EXPECT_EQ(entryNames(modules / "other" / "1"), (std::vector<std::string>{"other.dll"}));
    // What a link points to is left alone.
    EXPECT_EQ(entryNames(temp / "elsewhere" / "20"), (std::vector<std::string>{"modd.dll"}));
}

TEST(InstalledModulesTest, AModuleOfferedOnlyToOtherGroupsIsObsoleteAndOneOfferedToThisHostInAnySectionIsKept)
{
    vqtest::TempDir temp("vq-upd-scan");
    const std::filesystem::path modules = temp / "modules";
    for (const std::string module : {"modbeta", "modboth", "modall", "modnone"})
        writeText(modules / module / "3" / (module + ".dll"), "3");
    const ModuleBuildReader readBuild = [](const std::filesystem::path& file) -> std::optional<std::uint64_t> {
        return std::stoull(updatertest::readText(file));
    };
    GroupCheck check;
    check.offers = {{"modbeta", "modbeta.dll", 4, "a", "", "beta"},
                    {"modboth", "MODBOTH.DLL", 4, "a", "", "beta"},
                    {"modboth2", "modboth.dll", 4, "a", "", "x,mine"},
                    {"modall", "modall.dll", 4, "a", "", ""}};
    check.inGroups = [](const std::string& groups) { return groups.find("mine") != std::string::npos; };

    const std::vector<InstalledBuild> installed =
        scanInstalledModules(modules, buildOnlyHeaderReader(readBuild), &check);
    std::vector<std::string> names;
    for (const InstalledBuild& build : installed)
        names.push_back(build.module);
    EXPECT_EQ(names, (std::vector<std::string>{"modall", "modboth", "modnone"}));
    EXPECT_EQ(entryNames(modules / "modbeta" / "3"), (std::vector<std::string>{"obsolete_"}));
    EXPECT_TRUE(isQuarantined(modules / "modbeta" / "3"));
    EXPECT_FALSE(isQuarantined(modules / "modall" / "3"));

    // Without a group check nothing is obsolete.
    writeText(modules / "modbeta" / "2" / "modbeta.dll", "2");
    const std::vector<InstalledBuild> unchecked = scanInstalledModules(modules, buildOnlyHeaderReader(readBuild));
    EXPECT_EQ(unchecked.size(), 4u);
    EXPECT_EQ(entryNames(modules / "modbeta" / "2"), (std::vector<std::string>{"modbeta.dll"}));
    EXPECT_EQ(entryNames(modules / "modbeta" / "3"), (std::vector<std::string>{"obsolete_"}));
}

}  // namespace
