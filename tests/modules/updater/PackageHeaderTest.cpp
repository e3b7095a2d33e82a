#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/InstalledModules.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/PackageHeader.h"
#include "modules/updater/UpdaterEngineOptions.h"
#include "tests/modules/framework/ModuleFilesFixture.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using namespace updater;
using updatertest::entryNames;
using updatertest::writeText;
namespace kmf = korvan_modules_framework;

std::vector<std::string> fullNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Module files read through the framework core of this program, loaded from a trusted modules directory.
class PackageHeaderTest : public vqtest::ModuleFilesFixture
{
protected:
    void SetUp() override
    {
        trust({packModule("modcore", 3, "1.0.0")});
        framework = makeFramework({});
        ASSERT_TRUE(framework->loadModules());
        core = framework->acquireCore();
        ASSERT_TRUE(core);
    }

    void TearDown() override
    {
        framework->releaseCore(core);
        framework.reset();
        ModuleFilesFixture::TearDown();
    }

    // Packs a module file anywhere; extra holds further packer options.
    std::filesystem::path pack(const std::filesystem::path& file, std::uint32_t build, const std::string& extra = "")
    {
        run(packer() + " pack --build " + std::to_string(build) + " " + extra + " " + quoted(file.string()));
        return file;
    }

    std::filesystem::path place(const std::string& name) const { return m_temp.path() / "files" / name; }

    std::shared_ptr<kmf::KorvanModulesFramework> framework;
    kmf::CoreAccess core;
};

TEST_F(PackageHeaderTest, TheCoreTellsKindPlatformTypeVersionAndBuildOfModuleFilesItNeverRuns)
{
    const std::filesystem::path document = m_temp.path() / "doc.xml";
    std::ofstream(document) << "<a/>";
    // None of these is trusted: a header is read without running anything.
    pack(place("modtest.dll"), 7, "--version 7.0.1");
    pack(place("modedr.dll"), 12, "--resource 4=" + quoted(document.string()));
    pack(place("modcore.dll"), 2, "--version 2.0");
    pack(place("modtest_5.dll.nup"), 5, "--type modtest --platform 3");
    pack(place("withraw.dll.nup"), 9);
    writeText(place("withraw.dll.nup.raw"), "the base itself");

    struct Case
    {
        std::string file;
        std::int32_t kind;
        std::int32_t platform;
        std::string type;
        std::string version;
        std::uint64_t build;
        std::string recordFile;
    };
    const std::vector<Case> cases = {
        {"modtest.dll", 1, 1, "modtest", "7.0.1", 7, "modtest.dll"},
        {"modedr.dll", 2, 1, "modedr", "", 12, "modedr.dll"},
        {"modcore.dll", 3, 1, "modcore", "2.0", 2, "modcore.dll"},
        {"modtest_5.dll.nup", 1, 3, "modtest", "", 5, "modtest_5.dll.nup"},
        {"withraw.dll.nup", 1, 1, "withraw", "", 9, "withraw.dll.nup.raw"},
    };
    for (const Case& expected : cases)
    {
        SCOPED_TRACE(expected.file);
        ComponentList list;
        ASSERT_TRUE(readPackageHeader(list, core, place(expected.file)));
        ASSERT_EQ(list.size(), 1u);
        const ComponentInfo& record = list[0];
        EXPECT_EQ(record.packageKind, expected.kind);
        EXPECT_EQ(record.platform, expected.platform);
        EXPECT_EQ(record.type, expected.type);
        EXPECT_EQ(record.version, expected.version);
        EXPECT_EQ(record.build, expected.build);
        EXPECT_EQ(record.file, place(expected.recordFile).string());
        EXPECT_EQ(record.flags, component_flag::kFromHeader);
        EXPECT_EQ(record.category, component_category::kModule);
        EXPECT_EQ(record.level, 0);
        EXPECT_EQ(record.channel, 0);
    }
}

TEST_F(PackageHeaderTest, FilesWithoutASoundHeaderAreNotRead)
{
    const std::filesystem::path sound = pack(place("sound.dll"), 4);
    std::string bytes = updatertest::readText(sound);
    writeText(place("text.dll"), "installed build 6");
    writeText(place("short.dll"), bytes.substr(0, 99));
    std::string noMagic = bytes;
    noMagic[81] = 'X';
    writeText(place("nomagic.dll"), noMagic);
    // A record area said to reach far past the end of the file.
    std::string longArea = bytes;
    longArea[98] = '\x7F';
    writeText(place("longarea.dll"), longArea);
    std::filesystem::create_directories(place("folder.dll"));

    for (const std::string name : {"text.dll", "short.dll", "nomagic.dll", "longarea.dll", "folder.dll", "absent.dll"})
    {
        SCOPED_TRACE(name);
        ComponentList list;
        EXPECT_FALSE(readPackageHeader(list, core, place(name)));
        EXPECT_EQ(list.size(), 0u);
    }
    ComponentList list;
    EXPECT_FALSE(readPackageHeader(list, kmf::CoreAccess{}, sound));
    EXPECT_TRUE(readPackageHeader(list, core, sound));
}

TEST_F(PackageHeaderTest, BaseNonNupsKeepsReadableBasesAndDeletesUnreadableOnesWithTheirCompanions)
{
    const std::filesystem::path updfiles = m_temp.path() / "updfiles";
    const std::filesystem::path bases = updfiles / "base_nonnups";
    pack(bases / "modtest_5.dll.nup", 5, "--type modtest");
    writeText(bases / "modtest_5.dll.nup.raw", "base of build 5");
    writeText(bases / "broken.dll.nup", "not a module file");
    writeText(bases / "broken.dll.nup.raw", "its companion");
    writeText(bases / "modtest_4.dll.raw", "a base the reverse channel rebuilt");
    std::filesystem::create_directories(bases / "folder.dll.nup");
    pack(m_temp.path() / "elsewhere.dll.nup", 8);
    std::filesystem::create_symlink(m_temp.path() / "elsewhere.dll.nup", bases / "linked.dll.nup");

    ComponentList list;
    list.append(ComponentInfo{});
    // Without a core nothing is told apart, so nothing goes.
    EXPECT_EQ(scanBaseNonNups(list, kmf::CoreAccess{}, updfiles), 1u);
    EXPECT_EQ(fullNames(bases).size(), 7u);

    EXPECT_EQ(scanBaseNonNups(list, core, updfiles), 2u);
    EXPECT_EQ(list[1].type, "modtest");
    EXPECT_EQ(list[1].build, 5u);
    EXPECT_EQ(list[1].file, (bases / "modtest_5.dll.nup.raw").string());
    EXPECT_EQ(fullNames(bases), (std::vector<std::string>{"folder.dll.nup", "linked.dll.nup", "modtest_4.dll.raw",
                                                          "modtest_5.dll.nup", "modtest_5.dll.nup.raw"}));
    EXPECT_TRUE(std::filesystem::exists(m_temp.path() / "elsewhere.dll.nup"));
}

TEST_F(PackageHeaderTest, TheInstalledScanReadsHeadersThroughTheCore)
{
    const std::filesystem::path modules = m_temp.path() / "installed";
    pack(modules / "modtest" / "6" / "modtest.dll", 6, "--platform 1");
    writeText(modules / "modtest" / "7" / "modtest.dll", "no header at all");
    pack(modules / "modtest" / "8" / "modtest.dll", 9);
    pack(modules / "modcore" / "3" / "modcore.dll", 3);

    std::vector<SetAsideBuild> setAside;
    const std::vector<InstalledBuild> installed =
        scanInstalledModules(modules, coreHeaderReader(core), nullptr, &setAside);
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].module, "modcore");
    EXPECT_EQ(installed[0].packageKind, 3);
    EXPECT_EQ(installed[1].module, "modtest");
    EXPECT_EQ(installed[1].build, 6u);
    EXPECT_EQ(installed[1].packageKind, 1);
    EXPECT_EQ(installed[1].platform, 1);
    EXPECT_EQ(entryNames(modules / "modtest" / "8"), (std::vector<std::string>{"mismatch_"}));
    EXPECT_EQ(entryNames(modules / "modtest" / "7"), (std::vector<std::string>{"corrupted_"}));
    ASSERT_EQ(setAside.size(), 2u);
    EXPECT_EQ(setAside[0].reason, quarantine::kMismatch);
    EXPECT_EQ(setAside[1].reason, quarantine::kCorrupted);
}

TEST_F(PackageHeaderTest, TheHostLendsTheCoreForAsLongAsTheUpdaterHoldsIt)
{
    UpdaterHostContext context{reporter};
    context.framework = framework.get();
    UpdaterEngineOptions options;
    options.callback = updaterHostCallback;
    options.userData = &context;
    framework->releaseCore(core);
    core = {};
    {
        const HostCore lent(options);
        ASSERT_TRUE(lent);
        EXPECT_EQ(lent.core().dispatch, framework->acquireCore().dispatch);
        framework->releaseCore(lent.core());
    }
    // Both loans were given back: the core can be replaced, which waits for every holder.
    EXPECT_TRUE(framework->unloadModules());
    const HostCore none(options);
    EXPECT_FALSE(none);
    UpdaterEngineOptions withoutHost;
    EXPECT_FALSE(HostCore(withoutHost));
}

}  // namespace
