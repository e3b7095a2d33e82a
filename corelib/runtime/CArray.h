#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace corelib
{

// The runtime's growable array. Growth past the capacity adds the grow step, or with a step of 0 an eighth
// of the count bounded to 4..1024 elements; elements are moved into the new block. Failures are answered,
// never thrown: resize and append report false when memory runs out and leave the array as it was.
template <typename T, typename Arg = const T&>
class CArray
{
public:
    CArray() noexcept = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    virtual ~CArray() { resize(0); }

    // growStep -1 keeps the stored step.
    bool resize(std::int64_t n, std::int64_t growStep = -1)
    {
        if (growStep != -1)
            m_growStep = growStep;
        if (n < 0)
            return false;
        if (n == 0)
        {
            destroyRange(0, m_count);
            std::free(m_data);
            m_data = nullptr;
            m_count = m_capacity = 0;
            return true;
        }
        if (m_data == nullptr)
        {
            T* block = allocateBlock(n);
            if (block == nullptr)
                return false;
            m_data = block;
            m_capacity = n;
            constructRange(0, n);
            m_count = n;
            return true;
        }
        if (n > m_capacity)
        {
            std::int64_t increment = m_growStep;
            if (increment == 0)
            {
                increment = m_count / 8;
                increment = increment < 4 ? 4 : increment > 1024 ? 1024 : increment;
            }
            const std::int64_t capacity = n > m_capacity + increment ? n : m_capacity + increment;
            T* block = allocateBlock(capacity);
            if (block == nullptr)
                return false;
            for (std::int64_t i = 0; i < m_count; ++i)
            {
                ::new (static_cast<void*>(block + i)) T(std::move(m_data[i]));
                m_data[i].~T();
            }
            std::free(m_data);
            m_data = block;
            m_capacity = capacity;
        }
        if (n > m_count)
            constructRange(m_count, n);
        else
            destroyRange(n, m_count);
        m_count = n;
        return true;
    }

    bool append(Arg value)
    {
        if (!resize(m_count + 1))
            return false;
        m_data[m_count - 1] = std::move(value);
        return true;
    }

    T& operator[](std::int64_t index) noexcept { return m_data[index]; }
    const T& operator[](std::int64_t index) const noexcept { return m_data[index]; }
    std::int64_t count() const noexcept { return m_count; }
    std::int64_t capacity() const noexcept { return m_capacity; }
    T* data() noexcept { return m_data; }

private:
    static T* allocateBlock(std::int64_t n)
    {
        if (static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(T))
            return nullptr;
        return static_cast<T*>(std::malloc(static_cast<std::size_t>(n) * sizeof(T)));
    }

    void constructRange(std::int64_t from, std::int64_t to)
    {
        for (std::int64_t i = from; i < to; ++i)
            ::new (static_cast<void*>(m_data + i)) T();
    }

    void destroyRange(std::int64_t from, std::int64_t to) noexcept
    {
        for (std::int64_t i = from; i < to; ++i)
            m_data[i].~T();
    }

    T* m_data = nullptr;
    std::int64_t m_count = 0;
    std::int64_t m_capacity = 0;
    std::int64_t m_growStep = 0;
};

// The same array under the name the updater's lists use.
template <typename T, typename Arg = const T&>
class CArrayEx : public CArray<T, Arg>
{
};

}  // namespace corelib
