/*
 * Shares ownership of an object through a separate counting block. MakeCounted builds both in one
 * allocation and hands the block's first count to a CountedPtr. From then on copies add a count,
 * moves carry theirs over, and reset or the destructor gives it back, the last one ending the
 * object and its block.
 */
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

#include "corelib/pki/containers/RefCountBase.h"

namespace corelib
{

// A pointer that shares a counted object; both members are null when it is empty.
template <typename T>
class CountedPtr
{
public:
    CountedPtr() noexcept = default;
    // Takes over a count the caller already holds and adds none: a new block starts at 1, which is
    // this pointer's share.
    CountedPtr(T* object, RefCountBase* block) noexcept : m_object(object), m_block(block) {}
    CountedPtr(const CountedPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block)
    {
        if (m_block != nullptr)
            m_block->addRef();
    }
    CountedPtr(CountedPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_block(std::exchange(other.m_block, nullptr))
    {
    }
    // A pointer to a derived object shares the same block.
    template <typename U>
    CountedPtr(const CountedPtr<U>& other) noexcept : m_object(other.get()), m_block(other.block())
    {
        if (m_block != nullptr)
            m_block->addRef();
    }
    ~CountedPtr() { reset(); }

    CountedPtr& operator=(const CountedPtr& other) noexcept
    {
        if (this == &other || m_block == other.m_block)
            return *this;
        reset();
        m_object = other.m_object;
        m_block = other.m_block;
        if (m_block != nullptr)
            m_block->addRef();
        return *this;
    }

    CountedPtr& operator=(CountedPtr&& other) noexcept
    {
        if (this == &other)
            return *this;
        reset();
        m_object = std::exchange(other.m_object, nullptr);
        m_block = std::exchange(other.m_block, nullptr);
        return *this;
    }

    void reset() noexcept
    {
        // Both members are cleared before the release, so a destructor that reaches back to this
        // pointer finds it empty, and a second reset does nothing.
        RefCountBase* block = std::exchange(m_block, nullptr);
        m_object = nullptr;
        if (block != nullptr)
            block->release();
    }

    T* get() const noexcept { return m_object; }
    RefCountBase* block() const noexcept { return m_block; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool IsEmpty() const noexcept { return m_object == nullptr; }

private:
    T* m_object = nullptr;
    RefCountBase* m_block = nullptr;
};

// Allocates the block and the object in one malloc block; empty on allocation failure.
template <typename T>
CountedPtr<T> MakeCounted() noexcept
{
    // The memory must come from malloc because DeleteThis returns it with std::free.
    void* memory = std::malloc(sizeof(RefCountObj<T>));
    if (memory == nullptr)
        return {};
    auto* block = new (memory) RefCountObj<T>();
    if (!block->construct())
    {
        // No object exists after a failed construct, so the block is freed directly without
        // Destroy.
        block->DeleteThis();
        return {};
    }
    return CountedPtr<T>(block->object(), block);
}

}  // namespace corelib
