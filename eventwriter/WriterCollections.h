#pragma once

// The memory of a writer worker: its arena's sizes and the collection types that allocate from it.
// Rows, map nodes and row strings come from the arena in blocks, so the hot path of one visit per
// event does not call the heap per row; everything goes back in one step with the worker.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>

#include "common/memory/LoggingMemoryResourceContainer.h"
#include "common/memory/ThresholdMonotonicBufferResource.h"

namespace vqalloc
{
class SharedBlockCache;
}  // namespace vqalloc

namespace eventwriter
{
class SqlWriterWorker;
}  // namespace eventwriter

namespace writermemory
{

// The first arena buffer of a worker.
inline constexpr std::size_t kArenaInitialSize = 2 * 1024 * 1024;
// Requests above this go straight to the counted heap and return there when freed.
inline constexpr std::size_t kArenaThreshold = 1024 * 1024;
// Row queues grow by blocks of this many elements.
inline constexpr std::size_t kQueueBlockElements = 64;
// Most bytes of arena buffers kept between workers.
inline constexpr std::size_t kKeptArenaBuffersCapacity = 256 * 1024 * 1024;

}  // namespace writermemory

namespace eventwriter
{

// The arena buffers the workers gave back, kept for the next workers: a worker lives for one processing
// cycle, and buffers taken from the heap afresh cost it a page fault for every page it writes. What no
// worker took again goes back to the heap within two calls of trim(), which the application makes with its
// periodic return of the freed heap. Counted as "KeptArenaBuffers" in the allocations log.
vqalloc::SharedBlockCache& keptArenaBuffers();

// The worker's first base: the arena over the heap counted under SqlWriterWorker.
using WorkerMemory =
    vqalloc::track::LoggingMemoryResourceContainer<vqalloc::ThresholdMonotonicBufferResource, SqlWriterWorker>;

// The worker's arena over the given (counted) upstream.
inline std::unique_ptr<vqalloc::ThresholdMonotonicBufferResource> makeWorkerArena(std::pmr::memory_resource* upstream)
{
    return std::make_unique<vqalloc::ThresholdMonotonicBufferResource>(writermemory::kArenaInitialSize, upstream,
                                                                       writermemory::kArenaThreshold);
}

// Creates the worker's arena (2 MiB first buffer, 1 MiB threshold) over its counted upstream. Works for
// any LoggingMemoryResourceContainer over ThresholdMonotonicBufferResource (tests use their own tag).
template <typename Container>
vqalloc::ThresholdMonotonicBufferResource& createWorkerArena(Container& memory)
{
    return memory.createMemoryResource(writermemory::kArenaInitialSize, &memory.countedUpstream(),
                                       writermemory::kArenaThreshold);
}

// An append-only row sequence in blocks of 64 elements.
template <typename T>
using WriterQueue = boost::container::deque<
    T, std::pmr::polymorphic_allocator<T>,
    boost::container::deque_options_t<boost::container::block_size<writermemory::kQueueBlockElements>>>;

template <typename K, typename V, typename Compare = std::less<K>>
using WriterMap = std::pmr::map<K, V, Compare>;

template <typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
using WriterHashMap = std::pmr::unordered_map<K, V, Hash, Equal>;

template <typename K, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
using WriterHashSet = std::pmr::unordered_set<K, Hash, Equal>;

// UTF-16 text inside rows (lengths are counted in UTF-16 units for the fixed-width columns).
using WriterU16String = std::pmr::u16string;
using WriterString = std::pmr::string;

// Hash collections of the worker start with 8 buckets and a maximum load factor of 1.
template <typename HashCollection>
HashCollection makeWriterHashCollection(std::pmr::memory_resource* resource)
{
    HashCollection collection(8, typename HashCollection::hasher(), typename HashCollection::key_equal(),
                              typename HashCollection::allocator_type(resource));
    collection.max_load_factor(1.0f);
    return collection;
}

}  // namespace eventwriter
