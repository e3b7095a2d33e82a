#include "eventwriter/WriterCollections.h"

#include "common/memory/AllocationCounter.h"
#include "common/memory/SharedBlockCache.h"

namespace eventwriter
{

// The memory log's name for the kept buffers.
struct KeptArenaBuffers
{
};

vqalloc::SharedBlockCache& keptArenaBuffers()
{
    // Never destroyed: workers of threads that outlive the statics may still give their buffers back.
    static auto* const cache = new vqalloc::SharedBlockCache(
        std::pmr::new_delete_resource(), writermemory::kArenaThreshold, writermemory::kKeptArenaBuffersCapacity,
        &vqalloc::track::AllocationCounter::of<KeptArenaBuffers>());
    return *cache;
}

}  // namespace eventwriter
