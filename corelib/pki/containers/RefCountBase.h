#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace corelib
{

// The counting block of a counted object. Whoever moves the count from 1 to 0 destroys the object, then the
// block, so counted objects may be shared and released on different threads.
class RefCountBase
{
public:
    RefCountBase() noexcept = default;
    RefCountBase(const RefCountBase&) = delete;
    RefCountBase& operator=(const RefCountBase&) = delete;

    virtual void Destroy() noexcept = 0;
    virtual void DeleteThis() noexcept = 0;
    virtual ~RefCountBase() = default;

    void addRef() noexcept { m_uses.fetch_add(1, std::memory_order_relaxed); }

    void release() noexcept
    {
        if (m_uses.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            Destroy();
            DeleteThis();
        }
    }

    std::int32_t useCount() const noexcept { return m_uses.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> m_uses{1};
};

// The block and the object in one allocation; the object is destroyed only once its constructor returned.
template <typename T>
class RefCountObj final : public RefCountBase
{
public:
    RefCountObj() noexcept = default;

    T* object() noexcept { return std::launder(reinterpret_cast<T*>(&m_storage)); }

    // Constructs the object in place; false when its constructor throws (nothing else of the library does).
    bool construct() noexcept
    {
        if constexpr (std::is_nothrow_default_constructible_v<T>)
        {
            new (&m_storage) T();
        }
        else
        {
            try
            {
                new (&m_storage) T();
            }
            catch (...)
            {
                return false;
            }
        }
        m_constructed = 1;
        return true;
    }

    void Destroy() noexcept override
    {
        if (m_constructed != 0)
            object()->~T();
        m_constructed = 0;
    }

    void DeleteThis() noexcept override
    {
        this->~RefCountObj();
        std::free(this);
    }

private:
    std::int32_t m_constructed = 0;
    alignas(T) unsigned char m_storage[sizeof(T)];
};

// Adopts an object allocated on its own with new.
template <typename T>
class RefCount_del final : public RefCountBase
{
public:
    explicit RefCount_del(T* object) noexcept : m_object(object) {}

    void Destroy() noexcept override
    {
        delete m_object;
        m_object = nullptr;
    }

    void DeleteThis() noexcept override
    {
        this->~RefCount_del();
        std::free(this);
    }

private:
    T* m_object;
};

}  // namespace corelib
