#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "cloud/crashdump/CrashDumpSettings.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ProductIdentity.h"
#include "platform/crashdump/LocalDumps.h"
#include "support/TempDir.h"

namespace
{

std::unique_ptr<utils::ConfigurationManager> configurationWith(const vqtest::TempDir& dir, const std::string& ini)
{
    std::ofstream(dir / "VqServer.ini") << ini;
    return std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                         utils::ConfigurationManager::Role::Server);
}

TEST(CrashDumpSettings, EnumSettingByNameOrNumber)
{
    vqtest::TempDir dir("vq-crash-settings");
    struct Case
    {
        const char* line;
        int mode;
    };
    for (const Case& c : {Case{"", 1}, Case{"Dump=mini", 1}, Case{"Dump=MiNi", 1}, Case{"Dump=1", 1},
                          Case{"Dump=FULL", 2}, Case{"Dump=2", 2}, Case{"Dump=none", 0}, Case{"Dump=0", 0},
                          Case{"Dump=5", 1}, Case{"Dump=Medium", 1}, Case{"Dump=", 1}})
    {
        auto configuration = configurationWith(dir, std::string("[Server]\n") + c.line + "\n");
        EXPECT_EQ(crashdump::readEnumSetting(*configuration, "Server.Dump", crashdump::crashDumpModeTable()), c.mode)
            << c.line;
    }
}

TEST(CrashDumpSettings, DiagnosticsFolderFollowsTheIniDataDirectory)
{
    vqtest::TempDir dir("vq-crash-settings");
    auto configuration = configurationWith(dir, "[Server]\nAppDataDir=" + (dir / "data").string() + "\n");
    const std::filesystem::path folder = crashdump::computeDiagnosticsFolder(*configuration);
    EXPECT_EQ(folder.string(), (dir / "data" / "Diagnostics").string() + "/");

    // The first call fixes the folder for the process.
    const std::filesystem::path& fixed = crashdump::getDiagnosticsFolder(*configuration);
    auto other = configurationWith(dir, "[Server]\nAppDataDir=" + (dir / "elsewhere").string() + "\n");
    EXPECT_EQ(crashdump::getDiagnosticsFolder(*other), fixed);
    EXPECT_EQ(crashdump::computeDiagnosticsFolder(*other).string(), (dir / "elsewhere" / "Diagnostics").string() + "/");
}

TEST(CrashDumpSettingsDeathTest, ConfiguredProcessLeavesADumpInTheDiagnosticsFolder)
{
    // The child must see the folder the parent made: forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    vqtest::TempDir dir("vq-crash-settings");
    const std::string ini =
        "[Server]\nAppDataDir=" + (dir / "data").string() + "\nDump=Full\n[Common]\nCrashDumpIn=0\n";
    EXPECT_EXIT(
        {
            auto configuration = configurationWith(dir, ini);
            crashdump::configureCrashDumps(*configuration);
            crashdump::scheduleCrashTest(*configuration);
            for (;;)
                pause();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::filesystem::path diagnostics = dir / "data" / "Diagnostics";
    ASSERT_TRUE(std::filesystem::is_directory(diagnostics));
    std::size_t dumps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(diagnostics))
        dumps += entry.path().extension() == ".dmp";
    EXPECT_EQ(dumps, 1u);
}

TEST(CrashDumpSettings, NoCrashTestUnlessAskedFor)
{
    vqtest::TempDir dir("vq-crash-settings");
    EXPECT_FALSE(crashdump::scheduleCrashTest(*configurationWith(dir, "[Common]\nOther=1\n")));
    EXPECT_FALSE(crashdump::scheduleCrashTest(*configurationWith(dir, "[Common]\nCrashDumpIn=soon\n")));
}

TEST(CrashDumpSettingsDeathTest, TheServersDumpNamesItsBuild)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    vqtest::TempDir dir("vq-crash-settings");
    const std::string ini = "[Server]\nAppDataDir=" + (dir / "data").string() + "\nDump=Mini\n";
    EXPECT_EXIT(
        {
            auto configuration = configurationWith(dir, ini);
            crashdump::configureCrashDumps(*configuration);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data" / "Diagnostics"))
        dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    std::ifstream in(dumps.front());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("*** Korvan crash dump ***\n", 0), 0u);
    const std::string context =
        "\nContext: " + std::string(utils::productDisplayName()) + " " + std::string(utils::productVersion()) + "\n";
    EXPECT_NE(text.str().find(context), std::string::npos) << context;
}

TEST(CrashDumpSettingsDeathTest, NoneCreatesTheFolderButRegistersNothing)
{
    // The Diagnostics folder is fixed once per process: a child process of its own gets a fresh one.
    GTEST_FLAG_SET(death_test_style, "fast");
    vqtest::TempDir dir("vq-crash-settings");
    const std::string ini = "[Server]\nAppDataDir=" + (dir / "data").string() + "\nDump=None\n";
    EXPECT_EXIT(
        {
            auto configuration = configurationWith(dir, ini);
            platform::registerLocalDumps(platform::LocalDumpMini, dir.path(), std::string("VqServer"));
            crashdump::configureCrashDumps(*configuration);
            const bool folderMade = std::filesystem::is_directory(dir / "data" / "Diagnostics");
            std::exit(!platform::localDumpsRegistered() && folderMade ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
