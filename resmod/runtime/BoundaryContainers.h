#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/modules/ModuleAbi.h"

// Containers that cross the module boundary: their storage is grown and freed only through the allocator that
// travels with them, so a caller frees what the module filled with its own routines.
namespace resmod
{
template <typename T>
struct BoundaryVector
{
    T* data = nullptr;
    std::uint64_t count = 0;
    std::uint64_t capacity = 0;
    const korvan_modules_framework::ModuleAllocator* ops = nullptr;
};

// Appends count elements; false (and the vector unchanged) when its storage cannot grow.
bool appendToVector(BoundaryVector<std::uint8_t>& vector, const void* elements, std::uint64_t count) noexcept;
bool appendToVector(BoundaryVector<std::uint32_t>& vector, const std::uint32_t* elements, std::uint64_t count) noexcept;
// Releases the storage through the vector's allocator.
template <typename T>
void releaseVector(BoundaryVector<T>& vector) noexcept
{
    if (vector.data != nullptr && vector.ops != nullptr && vector.ops->free != nullptr)
        vector.ops->free(vector.data);
    vector.data = nullptr;
    vector.count = vector.capacity = 0;
}

// Replaces the whole content of a caller's string; false (string unchanged) when it cannot grow.
bool assignBoundaryString(korvan_modules_framework::WideModuleString& target, std::u16string_view text) noexcept;
bool assignBoundaryString(korvan_modules_framework::NarrowModuleString& target, std::string_view text) noexcept;
}  // namespace resmod
