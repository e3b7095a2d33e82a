/*
 * Checks how processor name, system caption and memory size are read and joined into one hardware
 * summary. The processor tests feed made-up CPU descriptions from a temporary directory. The
 * summary tests replace the sources with lambdas that record how they were called, so the order
 * and arguments of the calls can be checked. The last test compares the result with the running
 * machine's /proc/meminfo.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "common/system/HardwareSummary.h"
#include "common/system/PhysicalMemory.h"
#include "common/system/ProcessorName.h"
#include "tests/support/TempDir.h"

namespace
{

// The file name is fixed, so a second call in the same directory overwrites the first text, and
// each description must be read before the next is written. The temporary stream closes at the end
// of its statement, so the text is on disk on return.
std::filesystem::path writeCpuInfo(const vqtest::TempDir& dir, const std::string& text)
{
    const auto path = dir.path() / "cpuinfo";
    std::ofstream(path) << text;
    return path;
}

TEST(HardwareSummaryTest, ProcessorNameFromTheCpuDescription)
{
    vqtest::TempDir dir;
    // The first model name wins and its leading blanks are dropped. The clock is cut, not rounded:
    // 2394.998 gives 2394 MHz.
    const auto x86 = writeCpuInfo(dir, "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2394.998\n"
                                       "model name\t: \t  Intel(R) Xeon(R) CPU @ 2.40GHz\nprocessor\t: 1\n"
                                       "model name\t: other\n");
    std::u16string name;
    ASSERT_TRUE(machine_data::readProcessorName(name, 255, true, x86));
    EXPECT_EQ(name, u"Intel(R) Xeon(R) CPU @ 2.40GHz (2394 MHz)");
    ASSERT_TRUE(machine_data::readProcessorName(name, 255, false, x86));
    EXPECT_EQ(name, u"Intel(R) Xeon(R) CPU @ 2.40GHz");
    // The capacity seems to the caller one larger than the text: 6 leaves five characters, and the
    // clock suffix is lost as well.
    ASSERT_TRUE(machine_data::readProcessorName(name, 6, true, x86));
    EXPECT_EQ(name, u"Intel");

    // Without a model name the capitalised Processor line serves instead. There is no clock line
    // here, so no suffix is added although one was requested.
    const auto arm = writeCpuInfo(dir, "Processor\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 38.40\n");
    ASSERT_TRUE(machine_data::readProcessorName(name, 255, true, arm));
    EXPECT_EQ(name, u"ARMv7 Processor rev 4 (v7l)");

    const auto none = writeCpuInfo(dir, "processor\t: 0\nBogoMIPS\t: 38.40\n");
    EXPECT_FALSE(machine_data::readProcessorName(name, 255, true, none));
    // The name still held the ARM text, so a failed read must clear it.
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(machine_data::readProcessorName(name, 255, true, dir.path() / "missing"));
}

TEST(HardwareSummaryTest, AbsentWithoutCaptionAndNothingElseIsRead)
{
    bool askedMore = false;
    machine_data::HardwareSummarySources sources;
    sources.osCaption = [] { return std::nullopt; };
    // The assignment is also the return value, so this source would report success if it were
    // called.
    sources.processorName = [&](std::u16string&, std::size_t, bool) { return askedMore = true; };
    sources.physicalMemoryMiB = [&] {
        askedMore = true;
        return std::uint64_t{4096};
    };
    EXPECT_FALSE(machine_data::readHardwareSummary(sources));
    EXPECT_FALSE(askedMore);
}

TEST(HardwareSummaryTest, GathersTheThreeValues)
{
    machine_data::HardwareSummarySources sources;
    sources.osCaption = [] { return std::optional<std::string>("Debian GNU/Linux 12 (bookworm)"); };
    std::size_t capacity = 0;
    bool clock = false;
    sources.processorName = [&](std::u16string& name, std::size_t cap, bool withClock) {
        capacity = cap;
        clock = withClock;
        name = u"CPU \u00e9 (1000 MHz)";
        return true;
    };
    sources.physicalMemoryMiB = [] { return std::uint64_t{16384}; };
    const auto summary = machine_data::readHardwareSummary(sources);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->osCaption, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(summary->processorName, "CPU \xc3\xa9 (1000 MHz)");
    EXPECT_EQ(summary->memoryMiB, 16384u);
    EXPECT_EQ(capacity, 255u);
    EXPECT_TRUE(clock);

    // A source that fails after writing part of a name costs only the name: the summary still
    // exists, and "half" is not taken over.
    sources.processorName = [](std::u16string& name, std::size_t, bool) {
        name = u"half";
        return false;
    };
    const auto unnamed = machine_data::readHardwareSummary(sources);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->processorName, "");
}

TEST(HardwareSummaryTest, MemoryRoundingAndTheRunningMachine)
{
    // Whole MiB are counted and one is added: 0xFFFFF bytes give 0 + 1, 0x100000 give 1 + 1, and 8
    // GiB give 8192 + 1.
    EXPECT_EQ(machine_data::physicalMemoryMiB(0), 1u);
    EXPECT_EQ(machine_data::physicalMemoryMiB(0xFFFFF), 1u);
    EXPECT_EQ(machine_data::physicalMemoryMiB(0x100000), 2u);
    EXPECT_EQ(machine_data::physicalMemoryMiB(8ull << 30), 8193u);

    // The running machine, against the kernel's own figure.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    meminfo >> key >> kib;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(machine_data::readPhysicalMemoryMiB(), machine_data::physicalMemoryMiB(kib * 1024));
    const auto summary = machine_data::readHardwareSummary();
    // The summary is absent when the machine offers no system caption, so that case is not a
    // failure.
    if (summary)
    {
        EXPECT_EQ(summary->memoryMiB, machine_data::readPhysicalMemoryMiB());
    }
}

}  // namespace
