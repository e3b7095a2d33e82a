#include "platform/MemoryAllocator.h"

#include <malloc.h>

#include <cstdlib>

namespace platform
{

void keepLargeBlocksOutOfTheHeap()
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_"))
        return;
    // A threshold set here also stops the C library from moving it (and the trim threshold) by itself.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockSize));
}

void returnFreedHeap()
{
    ::malloc_trim(0);
}

}  // namespace platform
