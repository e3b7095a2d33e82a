#pragma once

#include <memory>
#include <memory_resource>
#include <utility>

#include "common/memory/LoggingMemoryResource.h"

namespace vqalloc::track
{

// Gives the deriving object (Tag) a resource of its own, typically an arena, whose memory comes from
// the heap counted under Tag's name. The deriving constructor creates the resource before its members
// so that they allocate from it; being a base, the resource goes back only after every member is gone.
template <typename Resource, typename Tag>
class LoggingMemoryResourceContainer
{
public:
    LoggingMemoryResourceContainer(const LoggingMemoryResourceContainer&) = delete;
    LoggingMemoryResourceContainer& operator=(const LoggingMemoryResourceContainer&) = delete;

    // The owned resource, or the process's default resource while none is created.
    std::pmr::memory_resource* getMemoryResource() const noexcept
    {
        return resource_ ? static_cast<std::pmr::memory_resource*>(resource_.get()) : std::pmr::get_default_resource();
    }

    // The counted heap below the resource.
    LoggingMemoryResource<Tag>& countedUpstream() noexcept { return upstream_; }

    // Builds the owned resource from the arguments (pass countedUpstream() as its upstream). Called
    // once, by the deriving constructor before its members allocate.
    template <typename... Args>
    Resource& createMemoryResource(Args&&... args)
    {
        resource_ = std::make_unique<Resource>(std::forward<Args>(args)...);
        return *resource_;
    }

protected:
    LoggingMemoryResourceContainer() = default;
    // Builds the owned resource at once, over the counted upstream, before any member of the deriving class.
    template <typename Make>
    explicit LoggingMemoryResourceContainer(Make&& make) : resource_(make(&upstream_))
    {
    }
    // The same over a heap of its own (which must outlive it) below the counting.
    template <typename Make>
    LoggingMemoryResourceContainer(Make&& make, std::pmr::memory_resource* heap)
        : upstream_(heap), resource_(make(&upstream_))
    {
    }
    ~LoggingMemoryResourceContainer() = default;

private:
    // Declared first: destroyed after the resource that returns its buffers to it.
    LoggingMemoryResource<Tag> upstream_;
    std::unique_ptr<Resource> resource_;
};

}  // namespace vqalloc::track
