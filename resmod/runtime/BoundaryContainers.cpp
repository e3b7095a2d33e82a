#include "resmod/runtime/BoundaryContainers.h"

#include <cstring>

namespace resmod
{
namespace kmf = korvan_modules_framework;
namespace
{
template <typename T>
bool appendElements(BoundaryVector<T>& vector, const T* elements, std::uint64_t count) noexcept
{
    constexpr std::uint64_t kLimit = (std::uint64_t{1} << 63) / sizeof(T) - 1;
    if (count == 0)
        return true;
    if (count > kLimit - vector.count)
        return false;
    const std::uint64_t needed = vector.count + count;
    if (needed > vector.capacity)
    {
        if (vector.ops == nullptr || vector.ops->allocate == nullptr)
            return false;
        std::uint64_t capacity = vector.capacity + vector.capacity / 2;
        if (capacity < needed || capacity > kLimit)
            capacity = capacity < needed ? needed : kLimit;
        auto* grown = static_cast<T*>(vector.ops->allocate(capacity * sizeof(T)));
        if (grown == nullptr)
            return false;
        if (vector.count != 0)
            std::memcpy(grown, vector.data, vector.count * sizeof(T));
        if (vector.data != nullptr && vector.ops->free != nullptr)
            vector.ops->free(vector.data);
        vector.data = grown;
        vector.capacity = capacity;
    }
    std::memcpy(vector.data + vector.count, elements, count * sizeof(T));
    vector.count = needed;
    return true;
}

template <typename Char>
bool assignText(kmf::ModuleString<Char>& target, std::basic_string_view<Char> text) noexcept
{
    using String = kmf::ModuleString<Char>;
    constexpr std::uint64_t kLimit = (std::uint64_t{1} << 62) - 1;
    const std::uint64_t length = text.size();
    if (length > kLimit)
        return false;
    if (length > target.capacity)
    {
        if (target.allocator == nullptr || target.allocator->allocate == nullptr)
            return false;
        std::uint64_t capacity = target.capacity + target.capacity / 2;
        const std::uint64_t wanted = length | String::kInlineCapacity;
        if (capacity < wanted)
            capacity = wanted;
        if (capacity > kLimit)
            capacity = kLimit;
        auto* grown = static_cast<Char*>(target.allocator->allocate((capacity + 1) * sizeof(Char)));
        if (grown == nullptr)
            return false;
        if (target.capacity > String::kInlineCapacity && target.heapText != nullptr && target.allocator->free)
            target.allocator->free(target.heapText);
        target.heapText = grown;
        target.capacity = capacity;
    }
    Char* storage = target.capacity > String::kInlineCapacity ? target.heapText : target.inlineText;
    if (length != 0)
        std::memcpy(storage, text.data(), length * sizeof(Char));
    storage[length] = Char{};
    target.length = length;
    return true;
}
}  // namespace

bool appendToVector(BoundaryVector<std::uint8_t>& vector, const void* elements, std::uint64_t count) noexcept
{
    return appendElements(vector, static_cast<const std::uint8_t*>(elements), count);
}

bool appendToVector(BoundaryVector<std::uint32_t>& vector, const std::uint32_t* elements, std::uint64_t count) noexcept
{
    return appendElements(vector, elements, count);
}

bool assignBoundaryString(kmf::WideModuleString& target, std::u16string_view text) noexcept
{
    return assignText(target, text);
}

bool assignBoundaryString(kmf::NarrowModuleString& target, std::string_view text) noexcept
{
    return assignText(target, text);
}
}  // namespace resmod
