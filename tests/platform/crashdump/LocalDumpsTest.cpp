#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/crashdump/LocalDumps.h"
#include "support/TempDir.h"

namespace
{

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

[[noreturn]] void faultHere()
{
    volatile int* volatile target = nullptr;
    *target = 1;
    std::abort();
}

TEST(LocalDumpsDeathTest, FatalSignalWritesADumpAndStillEndsTheProcess)
{
    // The child must see the folder the parent made: forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case
    {
        int mode;
        int signal;
        const char* signalText;
        bool full;
    };
    for (const Case& c : {Case{platform::LocalDumpMini, SIGSEGV, "Signal: 11 SIGSEGV", false},
                          Case{platform::LocalDumpFull, SIGABRT, "Signal: 6 SIGABRT", true},
                          Case{7, SIGABRT, "Signal: 6 SIGABRT", true}})
    {
        vqtest::TempDir folder("vq-local-dumps");
        EXPECT_EXIT(
            {
                platform::registerLocalDumps(c.mode, folder.path(), std::string("VqServer"));
                if (c.signal == SIGSEGV)
                    faultHere();
                std::abort();
            },
            ::testing::KilledBySignal(c.signal), "");
        const auto files = filesIn(folder.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files.front().filename().string();
        EXPECT_EQ(name.rfind("VqServer.", 0), 0u) << name;
        EXPECT_EQ(files.front().extension(), ".dmp");
        EXPECT_EQ(std::filesystem::status(files.front()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const std::string text = contentOf(files.front());
        EXPECT_NE(text.find(c.signalText), std::string::npos) << text;
        EXPECT_NE(text.find("Stack:\n"), std::string::npos);
        EXPECT_NE(text.find("Memory map:\n"), std::string::npos);
        EXPECT_EQ(text.find("Status:\n") != std::string::npos, c.full);
    }
}

TEST(LocalDumpsDeathTest, NoneRemovesTheHandler)
{
    // The child must see the folder the parent made: forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    vqtest::TempDir folder("vq-local-dumps");
    EXPECT_EXIT(
        {
            platform::registerLocalDumps(platform::LocalDumpMini, folder.path(), std::string("VqServer"));
            platform::registerLocalDumps(platform::LocalDumpNone, folder.path(), std::string("VqServer"));
            if (platform::localDumpsRegistered())
                std::exit(3);
            faultHere();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST(LocalDumps, EmptyFolderOrNameLeavesThingsAsTheyAre)
{
    platform::registerLocalDumps(platform::LocalDumpMini, {}, std::string("VqServer"));
    EXPECT_FALSE(platform::localDumpsRegistered());
    platform::registerLocalDumps(platform::LocalDumpMini, "/tmp", std::string());
    EXPECT_FALSE(platform::localDumpsRegistered());
}

}  // namespace
