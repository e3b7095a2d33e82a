/*
 * Checks, by crashing child processes, what dump a fatal signal leaves behind. The child registers
 * a folder and a name and then faults or aborts; the parent confirms which signal ended it and
 * reads the files in the folder. Registration and support settings are made in the child and
 * vanish with it, so the parent's process-wide state stays as it was. The last test runs without a
 * child and relies on that.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/crashdump/CAppCrashDumpSupport.h"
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
    // Both volatiles matter: the outer one makes the compiler read the pointer instead of assuming
    // it is null, and the inner one keeps the store from being dropped.
    volatile int* volatile target = nullptr;
    *target = 1;
    // Reached only if the store did not fault. It keeps the promise not to return, and ends with
    // SIGABRT, which a test waiting for SIGSEGV reports as a failure.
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
    // A bare 7 as the mode is expected to give a full dump, just as LocalDumpFull does.
    for (const Case& c : {Case{platform::LocalDumpMini, SIGSEGV, "Signal: 11 SIGSEGV", false},
                          Case{platform::LocalDumpFull, SIGABRT, "Signal: 6 SIGABRT", true},
                          Case{7, SIGABRT, "Signal: 6 SIGABRT", true}})
    {
        // Each case gets a new folder, so the count of one file below covers this crash alone.
        vqtest::TempDir folder("vq-local-dumps");
        // The block runs in the child. It must die from the original signal, so a handler that
        // wrote the dump and then exited normally would fail here.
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
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(name.rfind("VqServer.", 0), 0u) << name;
        EXPECT_EQ(files.front().extension(), ".dmp");
        EXPECT_EQ(std::filesystem::status(files.front()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const std::string text = contentOf(files.front());
        EXPECT_NE(text.find(c.signalText), std::string::npos) << text;
        EXPECT_NE(text.find("Stack:\n"), std::string::npos);
        EXPECT_NE(text.find("Memory map:\n"), std::string::npos);
        // The status section must be there in a full dump and absent from a mini one; comparing
        // the two truth values checks both directions.
        EXPECT_EQ(text.find("Status:\n") != std::string::npos, c.full);
    }
}

TEST(LocalDumpsDeathTest, ADumpCarriesTheHeaderContextAndExtraRanges)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    vqtest::TempDir folder("vq-local-dumps");
    static const unsigned char kMarked[40] = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                              0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10,
                                              0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a,
                                              0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0xff};
    // The forked child has the array at the same address as the parent, which is why the parent
    // can work out the expected range line from its own pointer.
    EXPECT_EXIT(
        {
            auto& support = platform::CAppCrashDumpSupport::instance();
            support.setContextText("build 7 on test");
            support.addMemoryRange(kMarked, sizeof kMarked);
            platform::registerLocalDumps(platform::LocalDumpMini, folder.path(), std::string("VqServer"));
            faultHere();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string text = contentOf(files.front());
    EXPECT_EQ(text.rfind("*** Korvan crash dump ***\nVQ local dump 1\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\nApplication: test_platform_crashdump\n"), std::string::npos);
    EXPECT_NE(text.find("\nContext: build 7 on test\n"), std::string::npos);
    char rangeLine[64];
    std::snprintf(rangeLine, sizeof rangeLine, "\nRange: 0x%016llx 40\n",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(kMarked)));
    // The range line begins with a line break, so the joined text also proves that the first range
    // follows its heading directly.
    const std::size_t range = text.find(std::string("Memory ranges:") + rangeLine);
    ASSERT_NE(range, std::string::npos) << rangeLine;
    // 32 bytes a line, then the rest.
    EXPECT_EQ(text.substr(range + 15 + std::strlen(rangeLine) - 1, 65 + 17),
              "deadbeef0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c\n1d1e1f20212223ff\n");
}

TEST(LocalDumpsDeathTest, NoneRemovesTheHandler)
{
    // The child must see the folder the parent made: forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    vqtest::TempDir folder("vq-local-dumps");
    // Exit code 3 tells a handler that is still registered apart from the expected end. After that
    // the fault must kill the child by the signal's default action, with the folder left empty.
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

// A support object of the program's own: only what the base leaves abstract, and whether to write at all.
class LocalDumpsOwnSupport final : public platform::CCrashDumpSupport
{
public:
    explicit LocalDumpsOwnSupport(bool writes) : m_writes(writes) {}
    const char* contextText() const noexcept override { return "own context"; }
    const char* headerText() const noexcept override { return "== own header =="; }
    const char* applicationName() const noexcept override { return "own-app"; }
    // Asked for the whole dump, not for a part of it: when false, no file may appear, though the
    // process still dies from the signal.
    bool writesDumps() const noexcept override { return m_writes; }

private:
    bool m_writes;
};

TEST(LocalDumpsDeathTest, AGivenSupportObjectWritesItsTextsAndCanDeclineTheDump)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const bool writes : {true, false})
    {
        vqtest::TempDir folder("vq-local-dumps");
        // The support object is static because the handler uses it after registration. The static
        // is set up inside the child, so each round builds it anew with its own value of writes;
        // in the parent it is never constructed.
        EXPECT_EXIT(
            {
                static const LocalDumpsOwnSupport support(writes);
                // The process's own object has a range; the given one, through the base, has none.
                static const char kBlock[16] = "not in the dump";
                platform::CAppCrashDumpSupport::instance().addMemoryRange(kBlock, sizeof kBlock);
                platform::registerLocalDumps(platform::LocalDumpMini, folder.path(), std::string("VqServer"), &support);
                faultHere();
            },
            ::testing::KilledBySignal(SIGSEGV), "");
        const auto files = filesIn(folder.path());
        if (!writes)
        {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        const std::string text = contentOf(files.front());
        // The application and context lines must follow the heading at once, so this fixes the
        // order of the dump's first lines as well as their texts.
        EXPECT_EQ(text.rfind("== own header ==\nVQ local dump 1\nApplication: own-app\nContext: own context\n", 0), 0u)
            << text.substr(0, 200);
        EXPECT_EQ(text.find("Memory ranges:"), std::string::npos);
    }
}

TEST(LocalDumps, EmptyFolderOrNameLeavesThingsAsTheyAre)
{
    // This runs in the test process itself, where nothing is registered yet because the other
    // tests register only in their children. A mode that asks for dumps is not enough: without a
    // folder or without a name no handler is installed.
    platform::registerLocalDumps(platform::LocalDumpMini, {}, std::string("VqServer"));
    EXPECT_FALSE(platform::localDumpsRegistered());
    platform::registerLocalDumps(platform::LocalDumpMini, "/tmp", std::string());
    EXPECT_FALSE(platform::localDumpsRegistered());
}

}  // namespace
