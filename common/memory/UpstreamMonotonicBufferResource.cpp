/*
 * Every block taken from the upstream is recorded in a multimap under its size and alignment, with
 * a flag for whether it is in use. Requests and releases flip that flag, and the destructor
 * returns all recorded blocks, even those still in use.
 */
#include "common/memory/UpstreamMonotonicBufferResource.h"

#include <boost/container_hash/hash.hpp>

namespace vqalloc
{

UpstreamMonotonicBufferResource::UpstreamMonotonicBufferResource(std::pmr::memory_resource* upstream)
    : upstream_(upstream)
{
}

UpstreamMonotonicBufferResource::~UpstreamMonotonicBufferResource()
{
    for (auto& [key, block] : blocks_)
    {
        block.upstream->deallocate(block.pointer, block.size, block.alignment);
    }
}

std::size_t UpstreamMonotonicBufferResource::KeyHash::operator()(const Key& key) const noexcept
{
    std::size_t seed = 0;
    boost::hash_combine(seed, key.size);
    boost::hash_combine(seed, key.alignment);
    return seed;
}

// Takes any idle block of the key, else adds one: with two 64-byte blocks live a third request
// grows the map, but after one is freed it reuses that block.
void* UpstreamMonotonicBufferResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    const Key key{bytes, alignment};
    auto [first, last] = blocks_.equal_range(key);
    for (auto it = first; it != last; ++it)
    {
        if (!it->second.inUse)
        {
            it->second.inUse = true;
            return it->second.pointer;
        }
    }

    void* p = upstream_->allocate(bytes, alignment);
    try
    {
        blocks_.emplace(key, Block{upstream_, bytes, alignment, p, true});
    }
    catch (...)
    {
        // A block that could not be recorded would never be found by the destructor, so it goes
        // back at once.
        upstream_->deallocate(p, bytes, alignment);
        throw;
    }
    return p;
}

void UpstreamMonotonicBufferResource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    auto [first, last] = blocks_.equal_range(Key{bytes, alignment});
    for (auto it = first; it != last; ++it)
    {
        if (it->second.pointer == p)
        {
            it->second.inUse = false;
            return;
        }
    }
}

bool UpstreamMonotonicBufferResource::do_is_equal(const std::pmr::memory_resource& other) const noexcept
{
    return this == &other;
}

}  // namespace vqalloc
