#pragma once

#include <cstddef>
#include <memory_resource>

namespace vqalloc
{

// A monotonic buffer whose large requests bypass the arena: they go straight upstream and go back
// as soon as they are freed, so that big short-lived blocks do not pin arena memory until release.
// Not thread-safe: one owner.
class ThresholdMonotonicBufferResource : public std::pmr::monotonic_buffer_resource
{
public:
    ThresholdMonotonicBufferResource(std::size_t initialSize, std::pmr::memory_resource* upstream,
                                     std::size_t threshold);

    std::size_t threshold() const noexcept { return threshold_; }

protected:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

private:
    std::size_t threshold_;
};

}  // namespace vqalloc
