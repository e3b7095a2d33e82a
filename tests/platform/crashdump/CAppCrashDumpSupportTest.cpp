/*
 * Checks the data a crash dump takes from the application: its name, a context text and a fixed
 * number of memory ranges. Ranges are added and removed on the process-wide object and read back
 * through the same iterator interface that walks them one at a time. As that object outlives a
 * test, the ranges and context set here are cleared at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crashdump/CAppCrashDumpSupport.h"

namespace
{

std::vector<std::pair<const void*, std::uint32_t>> crashRangesOf(const platform::CAppCrashDumpSupport& support,
                                                                 std::uint32_t flags = 0)
{
    std::vector<std::pair<const void*, std::uint32_t>> ranges;
    platform::CrashMemoryRangeIterator iterator;
    iterator.flags = flags;
    platform::CrashMemoryRange range;
    // The iterator carries the position between calls, and the loop ends when the call reports no
    // further range.
    while (support.nextMemoryRange(iterator, range))
        ranges.emplace_back(range.address, range.size);
    return ranges;
}

TEST(CAppCrashDumpSupport, ApplicationNameIsTheFileNameUpToItsFirstPoint)
{
    // The name is cut at the first point, so "a.b.exe" gives "a", not "a.b". If nothing stands
    // before the point, as in ".hidden" or an empty name, a fixed fallback is used.
    const std::pair<const char*, const char*> cases[] = {
        {"name.exe", "name"}, {"a.b.exe", "a"}, {"VqServer", "VqServer"}, {"", "korvan"}, {".hidden", "korvan"}};
    for (const auto& [file, expected] : cases)
    {
        char name[16];
        platform::CAppCrashDumpSupport::applicationNameOf(file, name, sizeof name);
        EXPECT_STREQ(name, expected) << file;
    }
    char small[4];
    platform::CAppCrashDumpSupport::applicationNameOf("longname", small, sizeof small);
    // Four bytes hold three characters and the terminator, so a long name is cut and still ends
    // properly.
    EXPECT_STREQ(small, "lon");
    // The running test program's own name, without a point in it.
    EXPECT_STREQ(platform::CAppCrashDumpSupport::instance().applicationName(), "test_platform_crashdump");
    EXPECT_STREQ(platform::CAppCrashDumpSupport::instance().headerText(), "*** Korvan crash dump ***");
}

TEST(CAppCrashDumpSupport, KeepsABoundedSetOfRangesAndACutContextText)
{
    auto& support = platform::CAppCrashDumpSupport::instance();
    // There is one block more than there are slots, to test the full table and later to refill a
    // freed slot.
    static char blocks[platform::CAppCrashDumpSupport::kMaxRanges + 1][8];
    // Refused: null, empty, too large, and a second entry for the same address.
    EXPECT_FALSE(support.addMemoryRange(nullptr, 8));
    EXPECT_FALSE(support.addMemoryRange(blocks[0], 0));
    EXPECT_FALSE(support.addMemoryRange(blocks[0], platform::CAppCrashDumpSupport::kMaxRangeBytes + 1));
    EXPECT_TRUE(support.addMemoryRange(blocks[0], 8));
    EXPECT_FALSE(support.addMemoryRange(blocks[0], 4));
    // Block 0 already has slot 0, so this fills the rest, each block in the slot of its own index.
    for (std::size_t i = 1; i < platform::CAppCrashDumpSupport::kMaxRanges; ++i)
        EXPECT_TRUE(support.addMemoryRange(blocks[i], static_cast<std::uint32_t>(i)));
    EXPECT_FALSE(support.addMemoryRange(blocks[platform::CAppCrashDumpSupport::kMaxRanges], 8));
    EXPECT_EQ(crashRangesOf(support).size(), platform::CAppCrashDumpSupport::kMaxRanges);
    EXPECT_TRUE(crashRangesOf(support, platform::kCrashRangesSkip).empty());

    // A removed range is passed over and its slot serves again.
    EXPECT_TRUE(support.removeMemoryRange(blocks[3]));
    EXPECT_FALSE(support.removeMemoryRange(blocks[3]));
    auto ranges = crashRangesOf(support);
    EXPECT_EQ(ranges.size(), platform::CAppCrashDumpSupport::kMaxRanges - 1);
    for (const auto& range : ranges)
        EXPECT_NE(range.first, blocks[3]);
    EXPECT_TRUE(support.addMemoryRange(blocks[platform::CAppCrashDumpSupport::kMaxRanges], 5));
    ranges = crashRangesOf(support);
    // The new block takes the freed slot 3 rather than a place at the end, so the order of the
    // ranges is not the order of adding.
    EXPECT_EQ(ranges[3], std::make_pair(static_cast<const void*>(blocks[platform::CAppCrashDumpSupport::kMaxRanges]),
                                        std::uint32_t{5}));
    // Blocks that are no longer listed, such as block 3, only make the call return false, so the
    // result is ignored.
    for (auto& block : blocks)
        support.removeMemoryRange(block);
    EXPECT_TRUE(crashRangesOf(support).empty());

    support.setContextText(std::string(300, 'c'));
    EXPECT_EQ(std::string(support.contextText()), std::string(255, 'c'));
    support.setContextText("short");
    EXPECT_STREQ(support.contextText(), "short");
    support.setContextText("");
}

}  // namespace
