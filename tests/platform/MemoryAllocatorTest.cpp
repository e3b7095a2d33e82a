#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/MemoryAllocator.h"

namespace
{

// Whether a freshly allocated block of the size is mapped on its own (the allocator counts those), the
// block written to so that it is surely made.
bool mappedOnItsOwn(std::size_t size)
{
    const std::size_t before = ::mallinfo2().hblks;
    auto* block = static_cast<volatile char*>(std::malloc(size));
    if (!block)
        return false;
    block[0] = 1;
    block[size - 1] = 1;
    const bool mapped = ::mallinfo2().hblks == before + 1;
    std::free(const_cast<char*>(block));
    return mapped;
}

TEST(MemoryAllocatorTest, LargeBlocksStayMappedAfterOthersOfTheirSizeWereFreed)
{
    platform::keepLargeBlocksOutOfTheHeap();
    // Left to itself the C library would serve the second and later blocks from the heap, which keeps
    // their memory once they are freed.
    for (const std::size_t size : {platform::kLargeBlockSize, std::size_t{1} << 20, std::size_t{8} << 20})
    {
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(mappedOnItsOwn(size)) << size << ", round " << round;
    }
    EXPECT_FALSE(mappedOnItsOwn(4096)) << "small blocks stay in the heap";
}

}  // namespace
