#pragma once

#include "common/memory/AllocationCounter.h"

#include <memory_resource>

namespace vqalloc::track
{

// A memory resource that takes its memory from the process's default resource and counts the
// bytes that objects of type T hold under T's allocation counter.
template <typename T>
class LoggingMemoryResource : public std::pmr::memory_resource
{
public:
    LoggingMemoryResource() : counter_(AllocationCounter::of<T>()) {}
    // Over the given heap (which must outlive it) rather than the process's default resource.
    explicit LoggingMemoryResource(std::pmr::memory_resource* heap) : counter_(AllocationCounter::of<T>()), heap_(heap)
    {
    }

    // The process-wide instance for T, created on first use. It is never destroyed: objects held
    // by other statics may still be released through it while the process exits.
    static LoggingMemoryResource& instance()
    {
        static auto* resource = new LoggingMemoryResource();
        return *resource;
    }

    AllocationCounter& counter() const noexcept { return counter_; }

protected:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        void* p = heap()->allocate(bytes, alignment);
        AllocationCounter::countAllocated(pending(), bytes);
        return p;
    }

    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        heap()->deallocate(p, bytes, alignment);
        AllocationCounter::countReleased(pending(), bytes);
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

private:
    std::pmr::memory_resource* heap() const noexcept { return heap_ ? heap_ : std::pmr::get_default_resource(); }

    AllocationCounter::Pending& pending()
    {
        // One slot per thread and tracked type, found once.
        thread_local AllocationCounter::Pending* slot = &counter_.threadPending();
        return *slot;
    }

    AllocationCounter& counter_;
    // Null: the process's default resource at each call.
    std::pmr::memory_resource* heap_ = nullptr;
};

// A standard allocator that draws from the tracked resource of Tag (by default the allocated type
// itself), so that std::allocate_shared counts the object together with its control block.
template <typename T, typename Tag = T>
class LoggingAllocator
{
public:
    using value_type = T;

    LoggingAllocator() noexcept = default;
    template <typename U>
    LoggingAllocator(const LoggingAllocator<U, Tag>&) noexcept
    {
    }

    template <typename U>
    struct rebind
    {
        using other = LoggingAllocator<U, Tag>;
    };

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(LoggingMemoryResource<Tag>::instance().allocate(n * sizeof(T), alignof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        LoggingMemoryResource<Tag>::instance().deallocate(p, n * sizeof(T), alignof(T));
    }

    template <typename U>
    bool operator==(const LoggingAllocator<U, Tag>&) const noexcept
    {
        return true;
    }
};

}  // namespace vqalloc::track
