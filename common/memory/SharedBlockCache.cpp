/*
 * Keeps freed blocks in a list and reuses one when size and alignment match exactly. A release
 * appends to the list, first evicting from the front until the block fits; a request searches from
 * the back. Every change of the kept total goes through countKept under the mutex, so the optional
 * counter moves by the same amounts.
 */
#include "common/memory/SharedBlockCache.h"

#include <algorithm>
#include <iterator>

#include "common/memory/AllocationCounter.h"

namespace vqalloc
{

// A minimum of 0 is raised to 1, which keeps the division that sizes the list defined.
SharedBlockCache::SharedBlockCache(std::pmr::memory_resource* upstream, std::size_t minimumBlock, std::size_t capacity,
                                   track::AllocationCounter* keptCounter)
    : upstream_(upstream),
      minimumBlock_(std::max<std::size_t>(minimumBlock, 1)),
      capacity_(capacity),
      keptCounter_(keptCounter)
{
    // Every kept block is at least minimumBlock_ long, so the list never grows past this and keeping a
    // block never allocates (a release must not fail).
    kept_.reserve(capacity_ / minimumBlock_ + 1);
}

SharedBlockCache::~SharedBlockCache()
{
    release();
}

void SharedBlockCache::trim() noexcept
{
    std::lock_guard lock(mutex_);
    std::size_t still = 0;
    for (const Block& block : kept_)
    {
        // A block kept in period 0 survives the first trim, which starts period 1, and goes back
        // in the second unless a request took it in between.
        if (block.period == period_)
            kept_[still++] = block;
        else
        {
            countKept(-static_cast<std::int64_t>(block.bytes));
            upstream_->deallocate(block.pointer, block.bytes, block.alignment);
        }
    }
    kept_.resize(still);
    ++period_;
}

void SharedBlockCache::release() noexcept
{
    std::lock_guard lock(mutex_);
    for (const Block& block : kept_)
        upstream_->deallocate(block.pointer, block.bytes, block.alignment);
    kept_.clear();
    countKept(-static_cast<std::int64_t>(keptBytes_));
}

std::size_t SharedBlockCache::keptBytes() const noexcept
{
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

void* SharedBlockCache::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (bytes >= minimumBlock_)
    {
        std::lock_guard lock(mutex_);
        // The most recently freed block of the size is the likeliest to be in the processor's caches still.
        for (auto block = kept_.rbegin(); block != kept_.rend(); ++block)
            if (block->bytes == bytes && block->alignment == alignment)
            {
                void* pointer = block->pointer;
                countKept(-static_cast<std::int64_t>(bytes));
                // A reverse iterator's base() lies one element past it, so the base of the next
                // one is this very block.
                kept_.erase(std::next(block).base());
                return pointer;
            }
    }
    return upstream_->allocate(bytes, alignment);
}

void SharedBlockCache::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    // A block larger than the whole capacity could never fit; let through, it would drive the
    // eviction loop past the end of the list.
    if (bytes < minimumBlock_ || bytes > capacity_)
    {
        upstream_->deallocate(p, bytes, alignment);
        return;
    }
    std::lock_guard lock(mutex_);
    std::size_t oldest = 0;
    // With a capacity of 100 and two blocks of 40 kept, freeing 50 evicts just the first: 80 + 50
    // is too much, 40 + 50 fits.
    while (keptBytes_ + bytes > capacity_)
    {
        const Block& block = kept_[oldest++];
        countKept(-static_cast<std::int64_t>(block.bytes));
        upstream_->deallocate(block.pointer, block.bytes, block.alignment);
    }
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(oldest));
    kept_.push_back(Block{p, bytes, alignment, period_});
    countKept(static_cast<std::int64_t>(bytes));
}

void SharedBlockCache::countKept(std::int64_t bytes) noexcept
{
    keptBytes_ = static_cast<std::size_t>(static_cast<std::int64_t>(keptBytes_) + bytes);
    if (keptCounter_)
        keptCounter_->add(bytes);
}

bool SharedBlockCache::do_is_equal(const std::pmr::memory_resource& other) const noexcept
{
    return this == &other;
}

}  // namespace vqalloc
