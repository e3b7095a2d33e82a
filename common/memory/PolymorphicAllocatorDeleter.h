#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>

namespace vqalloc
{

// Size and alignment of the dynamic type of an object made in a memory resource.
struct AllocationLayout
{
    std::size_t size;
    std::size_t alignment;
};

// Objects of a polymorphic family are allocated with at least this alignment.
inline constexpr std::size_t kMinimumObjectAlignment = 8;

template <typename C>
inline constexpr AllocationLayout layoutOf{sizeof(C), std::max(kMinimumObjectAlignment, alignof(C))};

// Deleter of owning pointers to objects of the family T that were constructed in memory taken
// from a resource: runs the virtual destructor, then returns exactly the storage that was taken.
template <typename T>
class PolymorphicAllocatorDeleter
{
public:
    PolymorphicAllocatorDeleter() noexcept = default;
    PolymorphicAllocatorDeleter(std::pmr::memory_resource* resource, const AllocationLayout* layout) noexcept
        : resource_(resource), layout_(layout)
    {
    }

    // Lets a pointer to a derived family type convert to one of its base.
    template <typename U>
    PolymorphicAllocatorDeleter(const PolymorphicAllocatorDeleter<U>& other) noexcept
        : resource_(other.resource()), layout_(other.layout())
    {
    }

    void operator()(T* object) const noexcept
    {
        if (object == nullptr)
        {
            return;
        }
        // The most derived object's address: for a family whose root is the first base this is
        // the same pointer, but a secondary base must not hand back an inner address.
        void* storage = dynamic_cast<void*>(object);
        object->~T();
        resource_->deallocate(storage, layout_->size, layout_->alignment);
    }

    std::pmr::memory_resource* resource() const noexcept { return resource_; }
    const AllocationLayout* layout() const noexcept { return layout_; }

private:
    std::pmr::memory_resource* resource_ = nullptr;
    const AllocationLayout* layout_ = nullptr;
};

template <typename T>
using PolymorphicUniquePtr = std::unique_ptr<T, PolymorphicAllocatorDeleter<T>>;

// Constructs a C in memory from the resource and hands it out as an owning pointer to Base. When
// the construction throws, the storage goes back and the exception propagates.
template <typename Base, typename C, typename... Args>
PolymorphicUniquePtr<Base> makePolymorphic(std::pmr::memory_resource& resource, Args&&... args)
{
    constexpr const AllocationLayout& layout = layoutOf<C>;
    void* storage = resource.allocate(layout.size, layout.alignment);
    C* object = nullptr;
    try
    {
        object = ::new (storage) C(std::forward<Args>(args)...);
    }
    catch (...)
    {
        resource.deallocate(storage, layout.size, layout.alignment);
        throw;
    }
    return PolymorphicUniquePtr<Base>(object, PolymorphicAllocatorDeleter<Base>(&resource, &layout));
}

}  // namespace vqalloc
