#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <vector>

namespace vqalloc
{
namespace track
{
class AllocationCounter;
}  // namespace track

// Keeps freed large blocks to hand out again for a request of the same size and alignment, across the
// threads that share it. Arenas that take their buffers from the heap for every batch get fresh mappings
// (a block this large is mapped on its own) and pay for each of their pages again: the fault, the zeroing,
// and the unmapping that interrupts every processor the process runs on; a kept block is already there.
// Holds at most `capacity` bytes (the oldest kept blocks go first), and trim() gives back what no request
// took since the call before, so an idle process returns the memory. Thread-safe.
class SharedBlockCache : public std::pmr::memory_resource
{
public:
    // Blocks below `minimumBlock` pass straight through to the upstream. The kept bytes are counted in
    // `keptCounter` when one is given (the memory log's line for the cache).
    SharedBlockCache(std::pmr::memory_resource* upstream, std::size_t minimumBlock, std::size_t capacity,
                     track::AllocationCounter* keptCounter = nullptr);
    ~SharedBlockCache() override;

    SharedBlockCache(const SharedBlockCache&) = delete;
    SharedBlockCache& operator=(const SharedBlockCache&) = delete;

    // Gives back the blocks kept since before the previous call and not taken again since.
    void trim() noexcept;
    // Gives back every kept block.
    void release() noexcept;
    // Bytes of the blocks kept for reuse (not those in use).
    std::size_t keptBytes() const noexcept;

protected:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

private:
    // Called with the lock held.
    void countKept(std::int64_t bytes) noexcept;

    struct Block
    {
        void* pointer;
        std::size_t bytes;
        std::size_t alignment;
        // The trim period in which it was kept.
        std::uint64_t period;
    };

    std::pmr::memory_resource* upstream_;
    const std::size_t minimumBlock_;
    const std::size_t capacity_;
    track::AllocationCounter* const keptCounter_;
    mutable std::mutex mutex_;
    // Oldest first.
    std::vector<Block> kept_;
    std::size_t keptBytes_ = 0;
    std::uint64_t period_ = 0;
};

}  // namespace vqalloc
