#pragma once

#include <cstddef>

namespace platform
{

// Blocks of this size and larger are mapped on their own and go back to the system when freed.
inline constexpr std::size_t kLargeBlockSize = 128 * 1024;

// Sets the process's allocator so that large blocks (request bodies, bundles, their decoded forms) never
// stay in the heap once freed. The C library's own rule raises the size of a mapped block to that of each
// one freed, up to 32 MiB: after a few large bodies every later one comes from the heap, and the heap
// keeps the memory when they go, so a burst of large requests leaves the resident size high for the life
// of the process. An administrator's MALLOC_MMAP_THRESHOLD_ wins over this. Call it once, early.
void keepLargeBlocksOutOfTheHeap();

// Gives the free pages of every heap arena back to the system. Freed small blocks stay in their arenas, and
// an arena returns only what lies above its last block in use: after a crowd of connections leaves, the
// resident size would otherwise stay at its peak. Safe on any thread; costs a walk of the arenas.
void returnFreedHeap();

}  // namespace platform
