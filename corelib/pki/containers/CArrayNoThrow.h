#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace corelib
{

// A growable array that reports allocation failure by its results instead of throwing. Elements are
// relocated bytewise by realloc: every element type kept in one (plain values, pointers, counted pointers,
// byte arrays, small records) survives such a move.
template <typename T>
class CArrayNoThrow
{
public:
    CArrayNoThrow() noexcept = default;
    CArrayNoThrow(const CArrayNoThrow&) = delete;
    CArrayNoThrow& operator=(const CArrayNoThrow&) = delete;
    virtual ~CArrayNoThrow() { SetSize(0); }

    std::int64_t GetSize() const noexcept { return m_size; }
    std::int64_t GetCapacity() const noexcept { return m_capacity; }
    T* GetData() noexcept { return m_data; }
    const T* GetData() const noexcept { return m_data; }
    T& operator[](std::int64_t index) noexcept { return m_data[index]; }
    const T& operator[](std::int64_t index) const noexcept { return m_data[index]; }

    // A growth step other than -1 is kept, also when the call then fails; 0 grows by an eighth of the size,
    // within 4 to 1024 elements.
    bool SetSize(std::int64_t newSize, std::int64_t growthStep = -1) noexcept
    {
        if (newSize < 0)
            return false;
        if (growthStep != -1)
            m_growthStep = growthStep;
        if (newSize == 0)
        {
            destroyRange(0, m_size);
            std::free(static_cast<void*>(m_data));
            m_data = nullptr;
            m_size = 0;
            m_capacity = 0;
            return true;
        }
        if (m_data != nullptr && m_capacity < newSize)
        {
            std::int64_t step = m_growthStep;
            if (step <= 0)
            {
                step = m_size / 8;
                if (step < 4)
                    step = 4;
                if (step > 1024)
                    step = 1024;
            }
            std::uint64_t wanted = static_cast<std::uint64_t>(m_capacity) + static_cast<std::uint64_t>(step);
            if (static_cast<std::uint64_t>(newSize) >= wanted)
                wanted = static_cast<std::uint64_t>(newSize);
            else if (wanted < static_cast<std::uint64_t>(m_capacity))
                return false;
            if (wanted > static_cast<std::uint64_t>(INT64_MAX) / sizeof(T))
                return false;
            void* grown = std::realloc(static_cast<void*>(m_data), static_cast<std::size_t>(wanted) * sizeof(T));
            if (grown == nullptr)
                return false;
            m_data = static_cast<T*>(grown);
            m_capacity = static_cast<std::int64_t>(wanted);
            constructRange(m_size, newSize);
        }
        else if (m_data != nullptr)
        {
            if (newSize > m_size)
                constructRange(m_size, newSize);
            else
                destroyRange(newSize, m_size);
        }
        else
        {
            const std::int64_t capacity = m_growthStep > newSize ? m_growthStep : newSize;
            if (static_cast<std::uint64_t>(capacity) > static_cast<std::uint64_t>(INT64_MAX) / sizeof(T))
                return false;
            void* storage = std::malloc(static_cast<std::size_t>(capacity) * sizeof(T));
            if (storage == nullptr)
                return false;
            m_data = static_cast<T*>(storage);
            m_capacity = capacity;
            constructRange(0, newSize);
        }
        m_size = newSize;
        return true;
    }

    // Copies count elements from sourceOffset into target at targetOffset, growing the target when the copy
    // runs past its end; it cannot start at the target's end.
    bool CopyTo(std::int64_t sourceOffset, CArrayNoThrow& target, std::int64_t targetOffset,
                std::int64_t count) const noexcept
    {
        if (count == 0)
            return true;
        if (sourceOffset < 0 || count < 0 || targetOffset < 0 || m_size - sourceOffset - count < 0)
            return false;
        if (targetOffset >= target.m_size)
            return false;
        if (targetOffset + count > target.m_size && !target.SetSize(targetOffset + count))
            return false;
        for (std::int64_t i = 0; i < count; ++i)
            target.m_data[targetOffset + i] = m_data[sourceOffset + i];
        return true;
    }

    // Appends one element; false when the array cannot grow.
    bool Add(const T& element) noexcept
    {
        if (!SetSize(m_size + 1))
            return false;
        m_data[m_size - 1] = element;
        return true;
    }

    // Moves other's elements bytewise behind this array's and leaves other empty without destroying them;
    // false, and both unchanged, when this cannot grow. Other may live inside this array's own storage.
    bool AppendRelocated(CArrayNoThrow& other) noexcept
    {
        T* const moving = other.m_data;
        const std::int64_t count = other.m_size;
        const std::int64_t capacity = other.m_capacity;
        if (count == 0)
            return true;
        // Other is emptied before this storage moves, while its own address is still valid.
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        const std::int64_t total = m_size + count;
        if (total > m_capacity)
        {
            void* grown = nullptr;
            if (static_cast<std::uint64_t>(total) <= static_cast<std::uint64_t>(INT64_MAX) / sizeof(T))
                grown = std::realloc(static_cast<void*>(m_data), static_cast<std::size_t>(total) * sizeof(T));
            if (grown == nullptr)
            {
                other.m_data = moving;
                other.m_size = count;
                other.m_capacity = capacity;
                return false;
            }
            m_data = static_cast<T*>(grown);
            m_capacity = total;
        }
        std::memcpy(static_cast<void*>(m_data + m_size), static_cast<const void*>(moving),
                    static_cast<std::size_t>(count) * sizeof(T));
        m_size = total;
        std::free(static_cast<void*>(moving));
        return true;
    }

private:
    void constructRange(std::int64_t from, std::int64_t to) noexcept
    {
        for (std::int64_t i = from; i < to; ++i)
            new (static_cast<void*>(m_data + i)) T();
    }

    void destroyRange(std::int64_t from, std::int64_t to) noexcept
    {
        for (std::int64_t i = from; i < to; ++i)
            m_data[i].~T();
    }

    T* m_data = nullptr;
    std::int64_t m_size = 0;
    std::int64_t m_capacity = 0;
    std::int64_t m_growthStep = 0;
};

}  // namespace corelib
