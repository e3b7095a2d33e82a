/*
 * Splits requests by size: up to and including the threshold they come from the monotonic arena,
 * above it directly from the upstream, whose blocks the arena's own release does not cover.
 */
#include "common/memory/ThresholdMonotonicBufferResource.h"

namespace vqalloc
{

ThresholdMonotonicBufferResource::ThresholdMonotonicBufferResource(std::size_t initialSize,
                                                                   std::pmr::memory_resource* upstream,
                                                                   std::size_t threshold)
    : std::pmr::monotonic_buffer_resource(initialSize, upstream), threshold_(threshold)
{
}

void* ThresholdMonotonicBufferResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (bytes > threshold_)
    {
        return upstream_resource()->allocate(bytes, alignment);
    }
    return std::pmr::monotonic_buffer_resource::do_allocate(bytes, alignment);
}

void ThresholdMonotonicBufferResource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    // Must be the same test as in do_allocate, since the size alone tells where a block came from.
    // Smaller blocks stay in the arena until it is released.
    if (bytes > threshold_)
    {
        upstream_resource()->deallocate(p, bytes, alignment);
    }
}

bool ThresholdMonotonicBufferResource::do_is_equal(const std::pmr::memory_resource& other) const noexcept
{
    return this == &other;
}

}  // namespace vqalloc
