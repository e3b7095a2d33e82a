#pragma once

#include <cstddef>
#include <memory_resource>
#include <unordered_map>

namespace vqalloc
{

// A cache of blocks keyed by (size, alignment): a freed block waits for the next request of the
// same key and only goes back upstream when the resource itself is destroyed. Suits owners that
// allocate and free objects of a few fixed kinds over and over. Not thread-safe: one owner.
class UpstreamMonotonicBufferResource : public std::pmr::memory_resource
{
public:
    explicit UpstreamMonotonicBufferResource(std::pmr::memory_resource* upstream = std::pmr::get_default_resource());
    ~UpstreamMonotonicBufferResource() override;

    UpstreamMonotonicBufferResource(const UpstreamMonotonicBufferResource&) = delete;
    UpstreamMonotonicBufferResource& operator=(const UpstreamMonotonicBufferResource&) = delete;

    std::pmr::memory_resource* upstream() const noexcept { return upstream_; }

    // Number of cached blocks, in use or not.
    std::size_t blockCount() const noexcept { return blocks_.size(); }

protected:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

private:
    struct Key
    {
        std::size_t size;
        std::size_t alignment;
        bool operator==(const Key&) const = default;
    };

    struct KeyHash
    {
        std::size_t operator()(const Key& key) const noexcept;
    };

    struct Block
    {
        std::pmr::memory_resource* upstream;
        std::size_t size;
        std::size_t alignment;
        void* pointer;
        bool inUse;
    };

    std::pmr::memory_resource* upstream_;
    std::unordered_multimap<Key, Block, KeyHash> blocks_;
};

}  // namespace vqalloc
