#pragma once

#include <memory_resource>

namespace vqalloc
{

// Owns one memory resource for the object that derives from it, so that the object's members can
// allocate from it. The resource is built before the deriving object's members and outlives them.
template <typename Resource>
class MemoryResourceContainer
{
public:
    MemoryResourceContainer(const MemoryResourceContainer&) = delete;
    MemoryResourceContainer& operator=(const MemoryResourceContainer&) = delete;

    std::pmr::memory_resource* getMemoryResource() noexcept { return &resource_; }
    Resource& memoryResource() noexcept { return resource_; }
    const Resource& memoryResource() const noexcept { return resource_; }

protected:
    MemoryResourceContainer() = default;
    ~MemoryResourceContainer() = default;

private:
    Resource resource_;
};

}  // namespace vqalloc
